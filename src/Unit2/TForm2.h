// The key chooser: picks the key for one of the four key slots.
#pragma once

#include <bitset>
#include <cstdint>

#include "Project1/Program.h"
#include "Widgets/Widgets.h"

namespace tappero {

class TForm2 : public ui::TForm {
public:
    explicit TForm2(Program& program);

    Program& program;

    ui::TGroupBox* sGroupBox2;  // two side mouse buttons
    ui::TGroupBox* sGroupBox1;  // twelve side-button keys
    ui::TGroupBox* sGroupBox3;  // manual capture
    ui::TEdit* sEdit1;
    ui::TButton* sButton1;  // Reset
    ui::TButton* sButton2;  // Cancel
    ui::TButton* sButton3;  // Accept
    ui::TPanel* sPanel1;    // slot tag mailbox (invisible)
    ui::TImage* sImage1;
    ui::TImage* sImage2;
    ui::TImage* sImage3;

    int32_t SelectedKey = 0;
    std::bitset<256> BusyKeys;
};

}  // namespace tappero
