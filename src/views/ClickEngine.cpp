// The hold-to-click engine and the on/off switch. The automation is on exactly while sButton1 is
// disabled and tmr1, tmr5 and tmr8 run; no other variable holds that state.
#include <algorithm>

#include "views/MainWindow.h"

namespace tappero {

using platform::VK_LBUTTON;

int ClampWait(int32_t ms) { return std::clamp<int32_t>(ms, 0, 1000); }

void MainWindow::ChannelTick(int32_t key, ui::TCheckBox& enabled, uint32_t downFlag, uint32_t upFlag,
                                  int32_t wait) {
    auto& os = program.os;
    const int32_t state = os.keys.GetKeyState(key);
    if (state >= 0) return;
    if (!enabled.Checked()) return;
    if (!InputReachesGame()) return;
    os.input.MouseClick(downFlag, upFlag);
    // The follow-up watches the left button for a completed click; a click of our own must not
    // count as one, whichever channel made it.
    tmr8->SetTag(os.keys.GetKeyState(VK_LBUTTON));
    // Clamped: only a hand-edited file gives a wait outside the lists' 1..1000, and a negative
    // one must not become an endless wait.
    os.waiter.Sleep(ClampWait(wait));
}

void MainWindow::tmr1Timer() {
    const auto& s = program.settings;
    ChannelTick(s.Key, *sCheckBox1, platform::MOUSEEVENTF_LEFTDOWN, platform::MOUSEEVENTF_LEFTUP, s.Delay);
}

void MainWindow::tmr5Timer() {
    const auto& s = program.settings;
    ChannelTick(s.Key2, *sCheckBox2, platform::MOUSEEVENTF_RIGHTDOWN, platform::MOUSEEVENTF_RIGHTUP,
                s.Delay2);
}

void MainWindow::SwitchOn() {
    tmr1->SetEnabled(true);
    tmr5->SetEnabled(true);
    tmr8->SetEnabled(true);
    sButton1->SetEnabled(false);
    sButton2->SetEnabled(true);
    PlayCue(mp1);
}

void MainWindow::SwitchOff() {
    elevatedNoticeStands_ = false;
    tmr1->SetEnabled(false);
    tmr5->SetEnabled(false);
    tmr8->SetEnabled(false);
    sButton1->SetEnabled(true);
    sButton2->SetEnabled(false);
    PlayCue(mp2);
}

// The button's own click must not look like a completed click to the follow-up, so the left
// button's state is taken first.
void MainWindow::sButton1Click() {
    tmr8->SetTag(program.os.keys.GetKeyState(VK_LBUTTON));
    SwitchOn();
}

void MainWindow::sButton2Click() {
    tmr8->SetTag(program.os.keys.GetKeyState(VK_LBUTTON));
    SwitchOff();
}

// The hotkey acts once per press-and-release, at the first tick after the release: a press
// flips the key state's lowest bit, so the up-state then differs from the one last stored.
// A press during a click's wait is not lost, since the bit keeps the flip.
void MainWindow::tmr2Timer() {
    auto& keys = program.os.keys;
    const int32_t key = program.settings.globalkey;
    if (static_cast<int32_t>(keys.GetKeyState(key)) < 0) return;
    if (static_cast<int32_t>(keys.GetKeyState(key)) == tmr2->Tag()) return;
    tmr2->SetTag(keys.GetKeyState(key));
    if (sButton1->Enabled())
        SwitchOn();
    else
        SwitchOff();
}

// The notice takes no focus: the player stays in the game, and the banner keeps the way out
// (a click on it) until it is taken or the automation is switched off.
bool MainWindow::InputReachesGame() {
    if (elevatedGame.InputReachesForeground()) return true;
    if (elevatedGame.TakeNotice()) {
        program.os.desktop.ShowNotice("Tappero", std::string(kElevatedGameNotice) +
                                                     ".\r\nНажмите на строку состояния Tappero, чтобы "
                                                     "перезапустить его от имени администратора.");
        elevatedNoticeStands_ = true;
    }
    return false;
}

void MainWindow::sLabel5MouseDown() {
    if (elevatedNoticeStands_)
        OfferElevatedRestart();
    else
        FormMouseDown();
}

// The settings are on disk already (every change is saved at once), so the elevated copy starts
// from them; it waits for this process to end before its single-instance test. Declined, nothing
// changes and the program goes on as it was.
void MainWindow::OfferElevatedRestart() {
    elevatedNoticeStands_ = false;
    auto& os = program.os;
    if (!os.elevation) return;
    const int answer = os.desktop.MessageBox(
        std::string(kElevatedGameNotice) + ".\r\n\r\nПерезапустить Tappero от имени администратора?",
        "Tappero", platform::MB_YESNO | platform::MB_ICONWARNING);
    if (answer != platform::IDYES) return;
    if (!os.elevation->StartElevatedCopy(kReplacesArgument +
                                         std::to_string(os.elevation->CurrentProcessId())))
        return;
    program.Terminate();
}

}  // namespace tappero
