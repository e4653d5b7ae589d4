// Where the physical key table comes from: XInput 2 on the X display (PhysicalKeys), or the
// kernel's evdev devices (EvdevKeys). Either keeps the table on an input thread of its own; the
// window host wakes on its changes, and the thread is raised with the one that clicks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "KeyCodes.h"
#include "UniqueFd.h"
#include "platform/KeyTable.h"
#include "platform/Platform.h"

namespace tappero::x11 {

class KeySource : public platform::KeyState {
public:
    int16_t GetKeyState(int vk) override { return table_.Read(vk); }
    std::string SystemKeyName(int vk) override { return LinuxKeyName(vk); }
    // Bumped at every change of the table.
    uint32_t Version() const { return table_.Version(); }
    // Readable after every change of the table (an eventfd: Clear it after waking).
    const WakeFd& Changed() const { return changed_; }
    // The input thread's kernel id (0 while none runs): it hears the hotkey, so it is raised with
    // the thread that clicks.
    int ThreadId() const { return threadId_.load(std::memory_order_acquire); }

protected:
    // Starts the input thread on `run`, which returns once stop_ is readable; returns when the
    // thread's id is known, so that it can be raised with the GUI thread.
    void StartThread(std::function<void()> run);
    // Ends the input thread; false when none ran.
    bool StopThread();
    bool Running() const { return thread_.joinable(); }
    // Wakes the host after a change of the table.
    void Note(bool changed) const {
        if (changed) changed_.Signal();
    }

    platform::KeyTable table_;
    WakeFd changed_;
    WakeFd stop_;

private:
    std::thread thread_;
    std::atomic<int> threadId_{0};
};

}  // namespace tappero::x11
