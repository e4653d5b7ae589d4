// The skinned look as every platform draws it: what a control in each state asks of the canvas,
// recorded call by call, and a whole window drawn without a picture or a font it can count on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/fake/RecordingCanvas.h"
#include "widgets/SkinPainter.h"

namespace tappero::ui {
namespace {

struct Window : TForm {
    Window() : TForm("TTest", "Test", 120, 60) {}
};

// One control alone on a 120 x 60 client area, drawn in the given state; the calls after the
// window's background.
std::vector<std::string> Drawn(const std::function<TControl&(Window&, PaintState&)>& make) {
    Window form;
    PaintState st;
    st.skin = &SkinByName("Pulsar (internal)");
    make(form, st);
    const double w = form.Width(), h = form.Height();
    fake::RecordingCanvas cv({0, 0, w, h});
    PaintClient(cv, form, st, w, h);
    std::vector<std::string> calls(cv.calls.begin() + 1, cv.calls.end());
    return calls;
}

TEST(SkinPainter, EachControlInEachStateAsksTheCanvasForItsLook) {
    struct Case {
        const char* what;
        std::function<TControl&(Window&, PaintState&)> make;
        std::vector<std::string> expected;
    };
    auto button = [](Window& f) -> TButton& {
        auto& b = f.Add<TButton>(nullptr, "b", {10, 10, 60, 22});
        b.SetCaption("Save");
        return b;
    };
    auto check = [](Window& f) -> TCheckBox& {
        auto& c = f.Add<TCheckBox>(nullptr, "c", {10, 10, 80, 17});
        c.SetCaption("Fast");
        return c;
    };
    auto combo = [](Window& f) -> TComboBox& {
        auto& c = f.Add<TComboBox>(nullptr, "c", {10, 10, 80, 21});
        c.SetItems({"ab", "cd"});
        c.SetText("cd");
        return c;
    };
    const Case cases[] = {
        {"button",
         [&](Window& f, PaintState&) -> TControl& { return button(f); },
         {"Box 14,35 60x22 #FFFFFF>#D6E8FA r4 line 1 #5C88BE", "Fill 19,36 50x1 #FFFFFF",
          "Text \"Save\" 16,37 56x18 Tahoma 11 #102850 centre ... lines clip"}},
        {"button under the pointer, focused with cues",
         [&](Window& f, PaintState& st) -> TControl& {
             TButton& b = button(f);
             st.hot = st.focused = &b;
             st.showFocus = true;
             return b;
         },
         {"Box 14,35 60x22 #ECFCFF>#AAE2FA r4 line 1 #1E8CD2", "Fill 19,36 50x1 #F6FEFF",
          "Text \"Save\" 16,37 56x18 Tahoma 11 #0A2850 centre ... lines clip", "Fill 17,38 54x1 #1E78D2",
          "Fill 17,53 54x1 #1E78D2", "Fill 17,38 1x16 #1E78D2", "Fill 70,38 1x16 #1E78D2"}},
        {"button held down",
         [&](Window& f, PaintState& st) -> TControl& {
             TButton& b = button(f);
             st.pressed = &b;
             return b;
         },
         {"Box 14,35 60x22 #94C4EC>#C8E2F8 r4 line 1 #1E5AA0",
          "Text \"Save\" 16,38 56x18 Tahoma 11 #081E40 centre ... lines clip"}},
        {"button disabled",
         [&](Window& f, PaintState&) -> TControl& {
             TButton& b = button(f);
             b.SetEnabled(false);
             return b;
         },
         {"Box 14,35 60x22 #E4EAF2>#DCE4EE r4 line 1 #B4C0D0",
          "Text \"Save\" 16,37 56x18 Tahoma 11 #8C98AA centre ... lines clip"}},
        {"check box ticked, under the pointer",
         [&](Window& f, PaintState& st) -> TControl& {
             TCheckBox& c = check(f);
             c.SetChecked(true);
             st.hot = &c;
             return c;
         },
         {"Box 15,37 13x13 #F0FCFF>#C4ECFC r2 line 1 #1E8CD2", "Line 18.12,43.76 20.59,46.36 w2 #0E76C8",
          "Line 20.59,46.36 25.14,40.64 w2 #0E76C8",
          "Text \"Fast\" 32,35 62x17 Tahoma 11 #122C54 left clip"}},
        {"check box ticked, disabled",
         [&](Window& f, PaintState&) -> TControl& {
             TCheckBox& c = check(f);
             c.SetChecked(true);
             c.SetEnabled(false);
             return c;
         },
         {"Box 15,37 13x13 #FFFFFF>#E4F0FC r2 line 1 #5C88BE", "Line 18.12,43.76 20.59,46.36 w2 #8A98AC",
          "Line 20.59,46.36 25.14,40.64 w2 #8A98AC",
          "Text \"Fast\" 32,35 62x17 Tahoma 11 #8A98AC left clip"}},
        {"combo box focused, caret on",
         [&](Window& f, PaintState& st) -> TControl& {
             TComboBox& c = combo(f);
             c.SetCaretPos(1);
             st.focused = &c;
             st.caretOn = true;
             return c;
         },
         {"Box 14,35 80x21 #FFFFFF>#FFFFFF r2 line 1 #1E78D2",
          "Box 76,37 16x17 #E2F0FC>#AACEF0 r2 line 1 #5C88BE", "ArrowDown 84,46 4 #10346E",
          "Text \"cd\" 18,35 57x21 Tahoma 11 #000000 left clip", "Fill 24,39 1x13 #000000"}},
        {"group box with a caption",
         [&](Window& f, PaintState&) -> TControl& {
             auto& g = f.Add<TGroupBox>(nullptr, "g", {4, 4, 100, 40});
             g.SetCaption("Keys");
             return g;
         },
         {"Box 8,35.5 100x33.5 #ECF5FF>#D6E8FA r4 line 1 #78A0CE", "Box 42,29 32x15 #78A0CE>#94B6DB r4",
          "Text \"Keys\" 42,29 32x15 Tahoma 11 #000000 centre ... clip"}},
        {"label in a font of its own that does not stand out",
         [&](Window& f, PaintState&) -> TControl& {
             auto& l = f.Add<TLabel>(nullptr, "l", {0, 20, 120, 20});
             l.SetFont(Font{"Tahoma", 16, true, Rgb(200, 220, 240)});
             l.SetCaption("On");
             return l;
         },
         {"Lettering \"On\" 4,45 120x20 Tahoma 16 bold #C8DCF0 halo"}},
        {"the program's name: the headline at its designed size",
         [&](Window& f, PaintState&) -> TControl& {
             auto& i = f.Add<TImage>(nullptr, "i", {10, 10, 40, 20});
             i.SetPicture("header");
             return i;
         },
         {"Headline \"Tappero\" 14,35 217x64"}},
        {"a stretched picture filling its control",
         [&](Window& f, PaintState&) -> TControl& {
             auto& i = f.Add<TImage>(nullptr, "i", {10, 10, 40, 20});
             i.SetPicture("help");
             i.Stretch = true;
             return i;
         },
         {"Picture help 14,35 40x20 stretched"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Drawn(c.make), c.expected);
    }
}

// The window's frame asks for the program's icon and keeps the caption clear of the title bar's
// boxes.
TEST(SkinPainter, TheFrameLeavesTheIconToTheCanvasAndTheCaptionClearOfTheBoxes) {
    PaintState st;
    st.skin = &PlainSkin();
    fake::RecordingCanvas cv({0, 0, 223, 352});
    PaintFrame(cv, "Tappero v1.10", true, st, 223, 352);
    const std::vector<std::string>& calls = cv.calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Icon 6,4.5 16x16"), calls.end());
    const std::string caption = "Text \"Tappero v1.10\" 27,0 ";
    const auto text = std::find_if(calls.begin(), calls.end(),
                                   [&](const std::string& s) { return s.rfind(caption, 0) == 0; });
    ASSERT_NE(text, calls.end());
    const Area close = TitleBoxRect(TitleBox::Close, st.metrics, 223);
    const Area minimize = TitleBoxRect(TitleBox::Minimize, st.metrics, 223);
    EXPECT_LT(minimize.Right(), close.x);
    EXPECT_EQ(*text, caption + std::to_string(static_cast<int>(minimize.x - 4 - 27)) +
                         "x25 Tahoma 11 bold #000000 left ... clip");
}

TEST(SkinPainter, AProblemWithDrawingIsSaidOnceOnStandardError) {
    testing::internal::CaptureStderr();
    SayOnce("test picture", "the picture test cannot be decoded; it is left out");
    SayOnce("test picture", "the picture test cannot be decoded; it is left out");
    SayOnce("test font", "the font Test is not installed; Sans stands in for it");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Tappero: the picture test cannot be decoded; it is left out\n"
              "Tappero: the font Test is not installed; Sans stands in for it\n");
}

}  // namespace
}  // namespace tappero::ui
