// The windowing host of the program on Linux: an X11 window for each form, the timers' ticks and
// the event loop, all on the GUI thread.
//
// Fast ticks (the input timers) come on a grid of one millisecond (platform::TickCadence): the
// loop sleeps in ppoll until the next one, also waking for the display's events and for every
// change of the physical key table, which runs a round at once, between grid points if need be, and
// when that round changed something, a second one straight after (the hotkey switches on, then the
// held trigger clicks), so that a key is answered without waiting for a tick. A round that outlasts its tick
// (a click and its wait) leaves that tick overdue, and it runs the moment the round ends. A round that
// changed no widget state, made no call with an outside effect and saw no key change would do exactly the
// same again: after one, the ticks are parked until a key changes or the widgets do, so an idle
// program sleeps.
//
// Display ticks (the banner, the slide of the settings panel) come 60 times a second while a
// window shows, and catch up when one shows again (platform::DisplayPause). What the rounds change
// is drawn after them, and before any wait inside one, so that a click never waits for drawing.
#pragma once

// clang-format off
#include "X11.h"  // before any other header: see there
// clang-format on

#include <functional>
#include <memory>
#include <vector>

#include "FormWindow.h"
#include "Monitors.h"
#include "X11Platform.h"
#include "platform/Timing.h"
#include "views/Program.h"

namespace tappero::x11 {

class X11Host : public AppHost {
public:
    explicit X11Host(X11Platform& os);
    ~X11Host() override;
    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    void CreateView(ui::TForm& form) override;
    void AttachSkin(ui::TSkinManager& skin) override;
    void RunMessageLoop(ui::TForm& mainForm) override;

    Display* GetDisplay() const { return display_; }
    XIM InputMethod() const { return inputMethod_; }
    // The monitor at this point of the root window, with the scale of the windows on it.
    const Monitor& MonitorAt(int x, int y) const { return x11::MonitorAt(monitors_, x, y); }
    // Where a window with no place of its own yet is centred.
    const Monitor& PrimaryMonitor() const { return monitors_.front(); }
    const ui::SkinLook& Look() const;
    // The main window, to centre other windows over; null before it exists.
    FormWindow* MainWindow() const { return windows_.empty() ? nullptr : windows_.front().get(); }
    Atom deleteWindow = None;
    // A window of the program is destroyed (its DestroyNotify may come much later).
    void WindowGone(Window window) { os_.Own().Gone(window); }
    // Told on the GUI thread when the program's message loop starts (a second instance never gets
    // there).
    std::function<void()> beforeLoop;

    static constexpr int64_t kFastPeriodUs = 1000;
    static constexpr int64_t kDisplayPeriodUs = 16667;

private:
    // Runs the loop until `done` says so (the message loop: until PostQuit; a message box: until
    // it is answered).
    void RunUntil(const std::function<bool()>& done);
    void Dispatch(XEvent& event);
    void FastRound(int64_t now);
    void DisplayRound(int64_t ticks);
    void RunTimers(ui::Pace pace);
    void PaintAll();
    bool AnyWindowShown() const;
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

    X11Platform& os_;
    Display* display_;
    XIM inputMethod_ = nullptr;
    std::vector<Monitor> monitors_;
    // RandR's first event code; 0 without RandR.
    int randrEvents_ = 0;
    ui::TSkinManager* skin_ = nullptr;
    std::vector<ui::TForm*> forms_;
    std::vector<std::unique_ptr<FormWindow>> windows_;
    WakeFd wake_;
    bool quit_ = false;
    // A message box is open: only it takes the mouse and the keys.
    Window modal_ = None;
    std::function<void(XEvent&)> modalHandler_;

    platform::TickCadence cadence_{kFastPeriodUs, 0};
    platform::DisplayPause displayPause_;
    int64_t nextDisplay_ = 0;
    int64_t nextBlink_ = 0;
    bool parked_ = false;
    // The key table's version when the last fast round started: a change runs one at once.
    uint32_t roundVersion_ = 0;
    uint64_t parkedChanges_ = 0;
};

}  // namespace tappero::x11
