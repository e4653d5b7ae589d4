#include "model/KeyName.h"
#include "views/KeyChooser.h"
#include "views/Program.h"

namespace tappero {

namespace {
constexpr ui::Color kWhite = 0xFFFFFF;
constexpr ui::Color kEditBackColor = 0xF1EEE4;

struct KeyButton {
    int code;
    const char* caption;
    ui::Rect bounds;
};

// The twelve numbered side buttons of a gaming mouse send these keyboard keys; each button is
// named after the code it stands for, which is how showing the window finds them.
const KeyButton kSideButtonKeys[] = {
    {49, "1", {9, 23, 37, 25}},   {50, "2", {48, 23, 37, 25}},    {51, "3", {87, 23, 37, 25}},
    {52, "4", {9, 55, 37, 25}},   {53, "5", {48, 55, 37, 25}},    {54, "6", {87, 55, 37, 25}},
    {55, "7", {9, 87, 37, 25}},   {56, "8", {48, 87, 37, 25}},    {57, "9", {87, 87, 37, 25}},
    {48, "10", {9, 119, 37, 25}}, {107, "11", {48, 119, 37, 25}}, {109, "12", {87, 119, 37, 25}},
};
}  // namespace

KeyChooser::KeyChooser(Program& program_) : ui::TForm("TForm2", "Form2", 597, 200), program(program_) {
    SetCaption(kChooseKey);
    BorderIcons = false;

    auto groupBox = [this](const char* name, const char* caption, ui::Rect bounds) {
        auto& box = Add<ui::TGroupBox>(nullptr, name, bounds);
        box.SetCaption(caption);
        box.SetFontColor(kWhite);
        return &box;
    };
    auto button = [this](ui::TControl* parent, const std::string& name, const char* caption,
                         ui::Rect bounds) {
        auto& b = Add<ui::TButton>(parent, name, bounds);
        b.SetCaption(caption);
        b.SetFontColor(ui::clBlack);
        return &b;
    };

    sGroupBox2 = groupBox("sGroupBox2", "Две боковые кнопки мыши", {8, 8, 169, 57});
    button(sGroupBox2, "sButton5", program.model.NameOfKey(5).c_str(), {8, 24, 75, 25});
    button(sGroupBox2, "sButton6", program.model.NameOfKey(6).c_str(), {88, 24, 75, 25});

    sGroupBox1 = groupBox("sGroupBox1", "Боковые кнопки мыши", {184, 8, 134, 153});
    for (const KeyButton& k : kSideButtonKeys)
        button(sGroupBox1, "sButton" + std::to_string(k.code), k.caption, k.bounds);

    sGroupBox3 = groupBox("sGroupBox3", "Вручную", {8, 72, 169, 89});
    sEdit1 = &Add<ui::TEdit>(sGroupBox3, "sEdit1", {8, 24, 153, 21});
    sEdit1->SetText("Клавиша: Key");
    sEdit1->ReadOnly = true;
    sEdit1->SetBackColor(kEditBackColor);
    sEdit1->SetFontColor(ui::clBlack);
    sButton3 = button(sGroupBox3, "sButton3", kChooseKey, {8, 56, 153, 21});
    sButton3->SetEnabled(false);

    sButton1 = button(nullptr, "sButton1", "Сброс", {8, 168, 75, 25});
    sButton1->SetHint("Если что-то пойдёт не так");
    sButton2 = button(nullptr, "sButton2", "Отмена", {240, 168, 75, 25});

    // The group boxes' captions are drawn as pictures laid over them: one picture holds both
    // side-button captions, and each box shows its own half.
    sImage1 = &Add<ui::TImage>(sGroupBox2, "sImage1", {14, 2, 285, 13});
    sImage1->SetPicture("side_buttons_caption");
    sImage2 = &Add<ui::TImage>(sGroupBox1, "sImage2", {-162, 2, 285, 13});
    sImage2->SetPicture("side_buttons_caption");
    sImage3 = &Add<ui::TImage>(sGroupBox3, "sImage3", {60, 3, 46, 12});
    sImage3->SetPicture("manual_caption");

    BindEvents();
}

}  // namespace tappero
