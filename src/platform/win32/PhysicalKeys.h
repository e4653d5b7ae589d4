// The state of every key and mouse button as the user's hands make it, seen globally (also
// while a game has the focus) and never disturbed by the input this program synthesizes.
//
// A dedicated input thread owns low-level keyboard and mouse hooks and a message loop of its
// own. Its callbacks only update a 256-entry table of atomics, bump a version counter and signal
// an event, so a blocking wait on the GUI thread never delays the user's input, and the tick
// scheduler can sleep until something changes.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <atomic>
#include <cstdint>

#include "UniqueHandle.h"
#include "platform/Platform.h"

namespace tappero::win32 {

// dwExtraInfo of every event we synthesize; the hooks skip events that carry it.
inline constexpr ULONG_PTR kOwnInputTag = 0x54617070;  // "Tapp"

class PhysicalKeys : public platform::KeyState {
public:
    PhysicalKeys();
    ~PhysicalKeys() override;
    PhysicalKeys(const PhysicalKeys&) = delete;
    PhysicalKeys& operator=(const PhysicalKeys&) = delete;

    // Starts the input thread and installs the hooks. False when the hooks cannot be installed
    // (the table then stays all up).
    bool Start();
    void Stop();

    // As GetKeyState: down reads (int16_t)(0xFF80 | toggle), up reads toggle.
    int16_t GetKeyState(int vk) override;

    // Bumped at every change of the table.
    uint32_t Version() const { return version_.load(std::memory_order_acquire); }
    // Auto-reset event signalled at every change of the table.
    HANDLE ChangedEvent() const { return changed_.Get(); }

    // One physical transition of a key or button. Repeats of a held key change nothing; the
    // left and right Shift, Ctrl and Alt also drive the generic 16, 17 and 18.
    void KeyEvent(int vk, bool down);

    // What the hooks feed in; public so that a test can play events through them.
    void KeyboardHookEvent(WPARAM message, const KBDLLHOOKSTRUCT& event);
    void MouseHookEvent(WPARAM message, const MSLLHOOKSTRUCT& event);

private:
    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    // Sets one entry; true when it changed.
    bool Set(int vk, bool down);

    static constexpr uint8_t kDown = 0x80;
    static constexpr uint8_t kToggle = 0x01;
    std::atomic<uint8_t> table_[256] = {};
    std::atomic<uint32_t> version_{0};
    UniqueKernelHandle changed_;
    UniqueKernelHandle ready_;
    UniqueKernelHandle thread_;
    DWORD threadId_ = 0;
    bool hooked_ = false;
};

}  // namespace tappero::win32
