// The key chooser: picks the key for one of the four key slots.
#pragma once

#include <bitset>
#include <cstdint>

#include "widgets/Widgets.h"

namespace tappero {

class Program;

class KeyChooser : public ui::TForm {
public:
    explicit KeyChooser(Program& program);

    Program& program;

    ui::TGroupBox* sGroupBox2;  // two side mouse buttons
    ui::TGroupBox* sGroupBox1;  // twelve side-button keys
    ui::TGroupBox* sGroupBox3;  // manual capture
    ui::TEdit* sEdit1;
    ui::TButton* sButton1;  // Reset
    ui::TButton* sButton2;  // Cancel
    ui::TButton* sButton3;  // Accept
    ui::TImage* sImage1;
    ui::TImage* sImage2;
    ui::TImage* sImage3;

    // The code chosen last; kept from one showing to the next.
    int32_t SelectedKey = 0;
    // Codes held by the four key slots, greyed out while choosing; rebuilt at every showing.
    std::bitset<256> BusyKeys;

    // ---- handlers ----
    void FormShow();
    void FormClose();
    void FormMouseDown();
    void sEdit1KeyDown(uint16_t& key);
    // The fourteen key buttons, each with the code that it is named after.
    void KeyButtonClick(int32_t code);
    void sButton1Click();  // Reset
    void sButton2Click();  // Cancel
    void sButton3Click();  // Accept

    // Hands SelectedKey to the model; the main window's banner tick collects it.
    void PostSelectedKey();

private:
    void BindEvents();
};

}  // namespace tappero
