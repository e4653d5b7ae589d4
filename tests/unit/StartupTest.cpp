#include "Fixture.h"

namespace tappero::test {
namespace {

TEST_F(Started, MainWindow_IsCreatedHiddenThenShown_WithItsCaptionAndSize) {
    EXPECT_EQ(host.createdClasses, (std::vector<std::string>{"TZelmarTappero1", "TForm2"}));
    EXPECT_TRUE(Main().Visible());
    EXPECT_FALSE(program.Form2->Visible());
    EXPECT_EQ(Main().Caption(), "Tappero v1.10");
    EXPECT_EQ(Main().Width(), 223);
    EXPECT_EQ(Main().Height(), 352);
}

}  // namespace
}  // namespace tappero::test
