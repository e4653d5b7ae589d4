// The key buttons of the main window and the collection of a key chosen in the key chooser. Two
// one-slot mailboxes carry the exchange: the chooser's hidden sPanel1 holds the slot's tag, and
// this window's off-screen sPanel3 holds the chosen code, or "nule" while nothing waits.
#include "model/IniFile.h"
#include "views/MainWindow.h"
#include "views/KeyChooser.h"

namespace tappero {

namespace {
const char* const kIdle = "nule";
}  // namespace

void MainWindow::RequestKey(const char* tag) {
    program.Form2->sPanel1->SetCaption(tag);
    program.Form2->Show();
}

void MainWindow::sButton3Click() { RequestKey("keyd"); }
void MainWindow::sButton4Click() { RequestKey("keyd2"); }
void MainWindow::sButton8Click() { RequestKey("globalkey"); }
void MainWindow::sButton9Click() { RequestKey("fastawpkey"); }

// Storing the key, refreshing the captions and saving all happen here, on this window's side: the
// chooser never touches the settings. When two codes were posted before a tick, the later one is
// what the mailbox holds.
void MainWindow::CollectChosenKey() {
    if (sPanel3->Caption() == kIdle) return;
    KeyChooser& chooser = *program.Form2;
    chooser.Hide();

    auto posted = [this] {
        int32_t code = 0;
        if (!TryStrToInt(sPanel3->Caption(), code))
            throw Error("'" + sPanel3->Caption() + "' is not a valid integer value");
        return code;
    };
    TClickSettings& s = program.settings;
    if (chooser.sPanel1->Caption() == "keyd") s.Key = posted();
    if (chooser.sPanel1->Caption() == "keyd2") s.Key2 = posted();
    if (chooser.sPanel1->Caption() == "fastawpkey") s.fastawpkey = posted();
    if (chooser.sPanel1->Caption() == "globalkey") s.globalkey = posted();

    Show();
    sPanel3->SetCaption(kIdle);
    ApplySettingsToUi(program);
    SaveSettings(program);
}

}  // namespace tappero
