// The "Fast AWP" follow-up: after every completed manual left click, while the automation is on,
// the keys "3" and then "1" with a short random pause between them, which in Counter-Strike
// selects the knife and then the sniper rifle again. The feature is the tick of sCheckBox3 and
// nothing else; it is not saved, so every run starts with it off.
#include "model/AllInOne.h"
#include "views/MainWindow.h"

namespace tappero {

using platform::VK_LBUTTON;

namespace {

constexpr uint8_t kKnifeKey = 51;  // "3"
constexpr uint8_t kRifleKey = 49;  // "1"
// The pause between the two keys: kMinPause plus 0..kPauseSpread-1 ms.
constexpr int kMinPause = 50;
constexpr int kPauseSpread = 250;

bool IsDown(platform::KeyState& keys, int32_t vk) { return static_cast<int32_t>(keys.GetKeyState(vk)) < 0; }

}  // namespace

// Runs only while the automation is on. A click is complete at the first tick that finds the
// left button up with a state unlike the one recorded last; the press-toggle bit makes a click
// that fell wholly between two ticks count too. The state is recorded on every tick, so clicks
// made while a click key is held are dropped rather than answered later, and the engine records
// it after each click of its own so those never count either.
void MainWindow::tmr8Timer() {
    auto& os = program.os;
    const auto& s = program.settings;
    if (!IsDown(os.keys, VK_LBUTTON) &&
        static_cast<int32_t>(os.keys.GetKeyState(VK_LBUTTON)) != tmr8->Tag() && sCheckBox3->Checked() &&
        !IsDown(os.keys, s.Key) && !IsDown(os.keys, s.Key2) && InputReachesGame()) {
        // Bringing the foreground window to the front again makes sure it takes the keys.
        os.desktop.SetForegroundWindow(os.desktop.GetForegroundWindow());
        SendKeyTap(os.input, kKnifeKey);
        os.waiter.Sleep(ClampWait(kMinPause + program.Random(kPauseSpread)));
        SendKeyTap(os.input, kRifleKey);
    }
    tmr8->SetTag(os.keys.GetKeyState(VK_LBUTTON));
}

// The feature's hotkey works whether the automation is on or off, once per press-and-release,
// at the first tick after the release. A key code of 0 never changes state, so it never toggles.
void MainWindow::tmr3Timer() {
    auto& keys = program.os.keys;
    const int32_t key = program.settings.fastawpkey;
    if (IsDown(keys, key)) return;
    if (static_cast<int32_t>(keys.GetKeyState(key)) == tmr3->Tag()) return;
    tmr3->SetTag(keys.GetKeyState(key));
    sCheckBox3->SetChecked(!sCheckBox3->Checked());
    PlayCue(sCheckBox3->Checked() ? mp3 : mp4);
}

// The check box has already toggled itself; the cue names the new state. Nothing is saved.
void MainWindow::sCheckBox3MouseUp() { PlayCue(sCheckBox3->Checked() ? mp3 : mp4); }

// The explanation box also sets the feature: Yes ticks it, No unticks it, anything else leaves
// it. It is modal but the timers go on meanwhile, so a hotkey toggle made while it is open is
// overridden by the answer. No cue here.
void MainWindow::sImage3Click() {
    const std::string text = std::string("Полезно для:\r\n") +
                             "Counter-Strike:Global Offensive\r\n"
                             "\r\n"
                             "Горячая клавиша:\r\n" +
                             KeyName(program.settings.fastawpkey) +
                             "\r\n"
                             "\r\n"
                             "Данная функция позволяет автоматически\r\n"
                             "быстро выбрать нож, а затем снова AWP.\r\n"
                             "Нажимаются кнопки \"1\", затем \"3\".";
    const int answer = program.os.desktop.MessageBox(text, "Информация",
                                                     platform::MB_YESNOCANCEL | platform::MB_ICONINFORMATION |
                                                         platform::MB_DEFBUTTON3 | platform::MB_TOPMOST);
    if (answer == platform::IDYES)
        sCheckBox3->SetChecked(true);
    else if (answer == platform::IDNO)
        sCheckBox3->SetChecked(false);
    SaveSettings(program);
}

void MainWindow::sImage3MouseEnter() { sImage3->SetPicture(sImage201->Picture()); }
void MainWindow::sImage3MouseLeave() { sImage3->SetPicture(sImage200->Picture()); }

}  // namespace tappero
