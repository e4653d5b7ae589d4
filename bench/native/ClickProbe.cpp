// The Linux platform's share of the bench figures: a window on the native host whose input timer
// does what a held trigger asks for (a click, then a wait of Delay) and whose hotkey switches it
// on and off, through the same key table, clicks, waits and tick rounds as the program.
//     tappero_click_probe [--key VK] [--delay MS] [--on]
// F6 switches it on and off (at its release); a display timer redraws a label 60 times a second,
// as the program's status banner does.
// clang-format off
#include "X11Host.h"  // Xlib after the widgets: see X11.h
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "X11Platform.h"

namespace {

using namespace tappero;

class ProbeForm : public ui::TForm {
public:
    ProbeForm(platform::Platform& os, int key, int delay, bool on)
        : ui::TForm("TTapperoClickProbe", "ClickProbe", 300, 120),
          os_(os),
          key_(key),
          delay_(delay),
          on_(on) {
        IsMainWindow = true;
        SetCaption("Tappero click probe");
        banner_ = &Add<ui::TLabel>(nullptr, "banner", {10, 10, 280, 20});
        AddTimer("input", ui::Pace::Fast, true).OnTimer = [this] { Input(); };
        AddTimer("banner", ui::Pace::Display, true).OnTimer = [this] {
            banner_->SetCaption(std::string(static_cast<size_t>(++frame_ % 30), ' ') + (on_ ? "ON" : "OFF"));
        };
    }

    // The hotkey's toggle bit as it stands at the start.
    void Start() { hotkeyToggle_ = os_.keys.GetKeyState(0x75) & 1; }

private:
    void Input() {
        // F6 switches at its release; the toggle bit tells of a press that came and went within a
        // wait.
        const int16_t hotkey = os_.keys.GetKeyState(0x75);
        if ((hotkey & 1) != hotkeyToggle_ && hotkey >= 0) {
            hotkeyToggle_ = hotkey & 1;
            on_ = !on_;
        }
        if (!on_ || os_.keys.GetKeyState(key_) >= 0) return;
        os_.input.MouseClick(platform::MOUSEEVENTF_LEFTDOWN, platform::MOUSEEVENTF_LEFTUP);
        os_.waiter.Sleep(delay_);
    }

    platform::Platform& os_;
    int key_, delay_;
    bool on_;
    int hotkeyToggle_ = 0;
    int frame_ = 0;
    ui::TLabel* banner_;
};

}  // namespace

int main(int argc, char** argv) {
    int key = 'F', delay = 10;
    bool on = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--key") && i + 1 < argc)
            key = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--delay") && i + 1 < argc)
            delay = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--on"))
            on = true;
    }
    try {
        x11::X11Platform os;
        os.Start();
        x11::X11Host host(os);
        ui::TSkinManager skin;
        ProbeForm form(os.Get(), key, delay, on);
        form.Start();
        host.CreateView(form);
        host.AttachSkin(skin);
        host.RunMessageLoop(form);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "click probe: %s\n", e.what());
        return 1;
    }
    return 0;
}
