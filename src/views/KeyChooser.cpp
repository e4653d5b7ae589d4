// What the key chooser does: it stands in for the main window, greys out the keys already in
// use, captures a key pressed in its edit box, and posts the chosen code back to the main window.
#include <string>

#include "model/AllInOne.h"
#include "model/IniFile.h"
#include "views/MainWindow.h"
#include "views/KeyChooser.h"

namespace tappero {

namespace {
constexpr int kOuterWidth = 332, kOuterHeight = 230;
const char* const kEditPrompt = "Клавиша: Key";

// The two side mouse buttons, then the twelve numbered side buttons of a gaming mouse.
constexpr int32_t kKeyButtonCodes[] = {5, 6, 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 107, 109};

std::string ButtonName(int32_t code) { return "sButton" + std::to_string(code); }
}  // namespace

std::bitset<256> BusyKeysOf(int32_t key, int32_t key2, int32_t globalkey, int32_t fastawpkey) {
    std::bitset<256> busy;
    busy.set(static_cast<uint8_t>(key));
    for (int32_t code : {key2, globalkey, fastawpkey})
        if (code >= 0 && code <= 255) busy.set(static_cast<size_t>(code));
    return busy;
}

int HalfRoundedToEven(int n) {
    const int down = (n >= 0 ? n : n - 1) / 2;  // n / 2 rounded down, negatives included
    if (n % 2 == 0) return down;
    return down % 2 == 0 ? down : down + 1;
}

void KeyChooser::BindEvents() {
    for (int32_t code : kKeyButtonCodes)
        FindComponent(ButtonName(code))->OnClick = [this, code](ui::TControl&) { KeyButtonClick(code); };
    sButton1->OnClick = [this](ui::TControl&) { sButton1Click(); };
    sButton2->OnClick = [this](ui::TControl&) { sButton2Click(); };
    sButton3->OnClick = [this](ui::TControl&) { sButton3Click(); };
    sEdit1->OnKeyDown = [this](ui::TControl&, uint16_t& key) { sEdit1KeyDown(key); };

    OnShow = [this] { FormShow(); };
    OnClose = [this] { FormClose(); };
    OnMouseDown = [this](ui::MouseButton, int, int) { FormMouseDown(); };
    for (ui::TGroupBox* box : {sGroupBox1, sGroupBox2, sGroupBox3})
        box->OnMouseDown = [this](ui::TControl&, ui::MouseButton, int, int) { FormMouseDown(); };
}

// Runs at every showing. The window is placed here each time; the windowing layer must not centre
// it again by its own arithmetic (on the first showing it may only keep it within the desktop).
void KeyChooser::FormShow() {
    MainWindow& main = *program.mainForm;
    main.Hide();

    SetHeight(kOuterHeight);
    SetWidth(kOuterWidth);
    SetTop(main.Top() - HalfRoundedToEven(kOuterHeight - main.Height()));
    SetLeft(main.Left() - HalfRoundedToEven(kOuterWidth - main.Width()));

    // While the load offer is shown, the file holds settings that this run has not taken; the
    // keys in use are then the program's own, and the file is left alone for a later load.
    const TClickSettings& s = program.settings;
    if (main.sImage2->Visible()) {
        BusyKeys = BusyKeysOf(s.Key, s.Key2, s.globalkey, s.fastawpkey);
    } else {
        const IniFile ini = ReadSettingsFile(program);
        BusyKeys = BusyKeysOf(ini.ReadInteger("Settings", "Key", 0), ini.ReadInteger("Settings", "Key2", 0),
                              ini.ReadInteger("Settings", "globalkey", 117),
                              ini.ReadInteger("Settings", "fastawpkey", 0));
    }

    // Found by name: besides the key buttons, code 1 reaches Reset, 2 Cancel and 3 Accept.
    for (int n = 0; n <= 255; ++n)
        if (ui::TControl* c = FindComponent(ButtonName(n))) c->SetEnabled(!BusyKeys.test(n));

    sEdit1->SetText(kEditPrompt);
    sButton3->SetEnabled(false);
    sButton3->SetCaption(kChooseKey);
}

// A close through the system: the window hides itself afterwards.
void KeyChooser::FormClose() { program.mainForm->Show(); }

void KeyChooser::FormMouseDown() {
    if (View()) View()->BeginMove();
}

// The key event goes on unhandled, so the edit box and the hotkeys see it as usual.
void KeyChooser::sEdit1KeyDown(uint16_t& key) {
    const bool busy = key <= 255 && BusyKeys.test(key);
    if (busy) {
        program.os.desktop.MessageBeep(platform::MB_OK);
        sButton3->SetEnabled(false);
        sButton3->SetCaption("Клавиша занята!");
    } else {
        sButton3->SetEnabled(true);
        sButton3->SetCaption("Принять");
        SelectedKey = key;
    }
    const std::string& text = sEdit1->Text();
    const size_t colon = text.find(": ");
    const std::string kept = colon == std::string::npos ? std::string() : text.substr(0, colon + 2);
    sEdit1->SetText(kept + KeyName(key));
}

void KeyChooser::KeyButtonClick(int32_t code) {
    SelectedKey = code;
    PostSelectedKey();
}

void KeyChooser::sButton1Click() {
    SelectedKey = 0;
    PostSelectedKey();
}

void KeyChooser::sButton2Click() {
    Hide();
    program.mainForm->Show();
    program.mainForm->sSkinManager1.SetActive(true);
}

void KeyChooser::sButton3Click() { PostSelectedKey(); }

// The chooser stays on screen: the main window's timer hides it when it collects the code.
void KeyChooser::PostSelectedKey() {
    MainWindow& main = *program.mainForm;
    main.sSkinManager1.SetActive(true);
    main.sPanel3->SetCaption(std::to_string(SelectedKey));
}

}  // namespace tappero
