// The main window: the two click channels, the on/off buttons, the status banner, the settings
// panel, and the eight timers that together are the program's main loop.
#pragma once

#include <memory>
#include <string>

#include "model/IniFile.h"
#include "views/Program.h"
#include "model/ElevatedGame.h"
#include "widgets/Widgets.h"

namespace tappero {

class MainWindow : public ui::TForm {
public:
    explicit MainWindow(Program& program);

    Program& program;

    // ---- main page ----
    ui::TLabel* sLabel5;        // status banner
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
    ui::TPanel* sPanel3;        // key mailbox (off-screen), "nule" when idle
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

    ui::TTimer* tmr1;  // left channel
    ui::TTimer* tmr2;  // on/off hotkey
    ui::TTimer* tmr3;  // "Fast AWP" hotkey
    ui::TTimer* tmr4;  // banner and key hand-off
    ui::TTimer* tmr5;  // right channel
    ui::TTimer* tmr6;  // settings panel slide-in
    ui::TTimer* tmr7;  // settings panel slide-out
    ui::TTimer* tmr8;  // weapon-switch follow-up

    // Cue players On, Off, On2, Off2; null until opened.
    std::unique_ptr<platform::SoundPlayer> mp1, mp2, mp3, mp4;

    // Whether the clicks can reach the game at all.
    ElevatedGame elevatedGame;

    // ---- handlers ----
    void FormCreate();
    void FormMouseDown();
    void sLabel5MouseDown();
    void tmr1Timer();
    void tmr5Timer();
    void tmr2Timer();
    void tmr3Timer();
    void tmr4Timer();
    void tmr6Timer();
    void tmr7Timer();
    void tmr8Timer();
    void sButton1Click();
    void sButton2Click();
    void sButton3Click();
    void sButton4Click();
    void sButton5Click();
    void sButton6Click();
    void sButton7Click();
    void sButton8Click();
    void sButton9Click();
    void sComboBox1KeyPress(char16_t& key);
    void sComboBox3Change();
    void sComboBox5Change();
    void sCheckBox1MouseUp();
    void sCheckBox3MouseUp();
    void sCheckBox4MouseUp();
    void sImage2Click();
    void sImage3Click();
    void sImage3MouseEnter();
    void sImage3MouseLeave();
    void sPanel1Click();

    // Stop, then play one of the four cue players.
    void PlayCue(std::unique_ptr<platform::SoundPlayer>& player);

private:
    void BuildControls();
    void BindEvents();
    // Switch-on and switch-off steps shared by the buttons and the hotkey.
    void SwitchOn();
    void SwitchOff();
    // A click channel's tick: press and release while its key is held, then wait.
    void ChannelTick(int32_t key, ui::TCheckBox& enabled, uint32_t downFlag, uint32_t upFlag, int32_t wait);
    // Asked right before a click or a key would be sent: false when Windows would drop it, and
    // then the player is told (once per game process) without the game losing the focus.
    bool InputReachesGame();
    // Asks whether to start again as administrator, and does so.
    void OfferElevatedRestart();
    bool elevatedNoticeStands_ = false;
    // A step of tmr4: takes a key posted by the key chooser into the slot it was chosen for.
    void CollectChosenKey();
    // The four key buttons: name the slot, then open the key chooser.
    void RequestKey(const char* tag);
};

// The address that the credits panel opens.
inline constexpr const char* kCreditsUrl = "https://github.com/tappero/tappero";

// Settings operations; they reach the main window through the program.
void SaveSettings(Program& p);
void LoadSettings(Program& p);
void ApplySettingsToUi(Program& p);
// Computes DataDir and SettingsPath; an error when they are not full paths.
void ComputeDataPaths(Program& p);
// The settings file as it is now; empty when it is missing, unreadable or too large.
IniFile ReadSettingsFile(Program& p);
// Writes the four cue files into DataDir when any is missing or of the wrong size (then beeps),
// and opens mp1..mp4 on them.
void PrepareSoundCues(Program& p);
// The last step of FormCreate: auto-load, or show the load offer.
void SettingsStartupStep(Program& p);
// Waits are clamped to 0..1000 ms: only a hand-edited file can give other values.
int ClampWait(int32_t ms);

}  // namespace tappero
