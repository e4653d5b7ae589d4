// The main window: shows the model (the two click channels, the switch, the status banner, the
// settings panel) and hands the user's actions to it. Its timers are the program's main loop:
// the fast ones run the model's input ticks, the display ones scroll the banner and slide the
// panel. The controls keep the names of the window's design; each holds only what is its own.
#pragma once

#include <string>

#include "model/Model.h"
#include "widgets/Widgets.h"

namespace tappero {

class Program;

class MainWindow : public ui::TForm {
public:
    explicit MainWindow(Program& program);

    Program& program;
    Model& model;

    // ---- main page ----
    ui::TLabel* sLabel5;        // status banner; a click on it may offer the elevated restart
    ui::TImage* sImage2;        // settings load offer
    ui::TLabel* sLabel2;        // "Click правой кнопки"
    ui::TLabel* sLabel1;        // "Click левой кнопки"
    ui::TImage* sImage1;        // header picture
    ui::TImage* sImage200;      // normal picture of the help icon (off-screen)
    ui::TImage* sImage201;      // hover picture of the help icon (off-screen)
    ui::TButton* sButton4;      // right-click key
    ui::TButton* sButton3;      // left-click key
    ui::TButton* sButton2;      // switch off
    ui::TButton* sButton1;      // switch on
    ui::TButton* sButton5;      // opens the settings panel
    ui::TCheckBox* sCheckBox2;  // right channel enabled
    ui::TCheckBox* sCheckBox1;  // left channel enabled
    ui::TComboBox* sComboBox4;  // right-click delay
    ui::TButton* sButton6;      // exit
    ui::TComboBox* sComboBox3;  // left-click delay
    ui::TPanel* sPanel1;        // credits
    ui::TPanel* sPanel2;        // settings panel

    // ---- settings panel (children of sPanel2) ----
    ui::TLabel* sLabel3;        // "Скин программы:"
    ui::TImage* sImage3;        // help icon of "Fast AWP"
    ui::TLabel* sLabel4;        // "Вкл/Выкл программы:"
    ui::TCheckBox* sCheckBox3;  // "Fast AWP"
    ui::TComboBox* sComboBox5;  // skin
    ui::TCheckBox* sCheckBox4;  // settings auto-load
    ui::TButton* sButton9;      // "Fast AWP" hotkey
    ui::TButton* sButton8;      // on/off hotkey
    ui::TButton* sButton7;      // "Сохранить и выйти"

    ui::TSkinManager sSkinManager1;

    ui::TTimer* tmr1;  // left channel (fast, while on)
    ui::TTimer* tmr2;  // on/off hotkey (fast)
    ui::TTimer* tmr3;  // "Fast AWP" hotkey (fast)
    ui::TTimer* tmr4;  // banner and the chosen key's collection (display)
    ui::TTimer* tmr5;  // right channel (fast, while on)
    ui::TTimer* tmr6;  // settings panel slide-in (display)
    ui::TTimer* tmr7;  // settings panel slide-out (display)
    ui::TTimer* tmr8;  // "Fast AWP" follow-up (fast, while on)

    // The creation step: the window's start size, then the model's start-up.
    void FormCreate();
    // Shows the model's state: captions, ticks, texts, enabled states, the skin, which timers run.
    void Refresh();

    // ---- the settings panel's slide ----
    void OpenSettingsPanel();
    void CloseSettingsPanel();
    void SlideIn();
    void SlideOut();
    // The settings were loaded: the window gives up the credits panel's 50 pixels.
    void DropCredits();

    // ---- the banner ----
    void BannerTick();

private:
    void BuildControls();
    void BindEvents();
    void BeginMove();
    // The four key buttons: name the slot, then open the key chooser.
    void RequestKey(KeySlot slot);
    void ShowFastAwpExplanation();
};

// A key button of the settings panel shows "Key" rather than the name of "no key".
std::string HotkeyCaption(const std::string& keyName);

}  // namespace tappero
