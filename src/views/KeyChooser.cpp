// What the key chooser does: it stands in for the main window, greys out the keys already in
// use, captures a key pressed in its edit box, and posts the chosen code back to the main window.
#include "views/KeyChooser.h"

#include <string>

#include "model/KeyName.h"
#include "views/MainWindow.h"
#include "views/Program.h"

namespace tappero {

namespace {
constexpr int kOuterWidth = 332, kOuterHeight = 230;
const char* const kEditPrompt = "Клавиша: Key";

// The two side mouse buttons, then the twelve numbered side buttons of a gaming mouse.
constexpr int32_t kKeyButtonCodes[] = {5, 6, 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 107, 109};

std::string ButtonName(int32_t code) { return "sButton" + std::to_string(code); }
}  // namespace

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
    SetTop(ui::CentredOver(main.Top(), main.Height(), kOuterHeight));
    SetLeft(ui::CentredOver(main.Left(), main.Width(), kOuterWidth));

    BusyKeys = program.model.BusyKeys();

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
        program.model.os.desktop.MessageBeep(platform::MB_OK);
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
    sEdit1->SetText(kept + program.model.NameOfKey(key));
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
    program.model.PostKey(SelectedKey);
}

}  // namespace tappero
