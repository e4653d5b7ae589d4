// The state of every key and mouse button as the user's hands make it, seen globally (also
// while a game has the focus) and never disturbed by the input this program synthesizes.
//
// A dedicated input thread owns low-level keyboard and mouse hooks and a message loop of its
// own. Its callbacks only update a 256-entry table of atomics, bump a version counter and signal
// an event, so a blocking wait on the GUI thread never delays the user's input, and the tick
// scheduler can sleep until something changes.
//
// A release the hooks never see would keep a key held, and the program clicking, for good: one
// made on the secure desktop (Ctrl+Alt+Del, a UAC prompt, Win+L), or while Windows had dropped a
// hook that kept it waiting too long. So the table forgets every held key when the session is
// locked or unlocked and when another desktop takes the input, and the input thread checks once
// a second that the hooks still hear the input the system sees; when they do not, it installs
// them again and forgets the held keys. Forgetting is the safe side: a key that is really still
// held counts again at its next press.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <atomic>
#include <cstdint>

#include "UniqueHandle.h"
#include "platform/KeyTable.h"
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
    uint32_t Version() const { return table_.Version(); }
    // Auto-reset event signalled at every change of the table.
    HANDLE ChangedEvent() const { return changed_.Get(); }

    // One physical transition of a key or button. Repeats of a held key change nothing; the
    // left and right Shift, Ctrl and Alt also drive the generic 16, 17 and 18.
    void KeyEvent(int vk, bool down);

    // What the hooks feed in; public so that a test can play events through them.
    void KeyboardHookEvent(WPARAM message, const KBDLLHOOKSTRUCT& event);
    void MouseHookEvent(WPARAM message, const MSLLHOOKSTRUCT& event);

    // Every held key and button reads up from now on; the toggle bits stay. Input thread only.
    void ForgetHeldKeys();
    // The input thread's window for session notices (lock, unlock, connect, disconnect); a test
    // may send it WM_WTSSESSION_CHANGE.
    HWND NoticeWindow() const { return noticeWindow_; }
    // True when the system saw input (at `lastInputTick`, a GetTickCount value) over a second
    // after the hooks last heard of any: they have been dropped.
    static bool HooksMissedInput(DWORD lastInputTick, DWORD lastHookTick);
    // Asks the input thread to check its hooks as if the system's last input was at
    // `lastInputTick`; a test's way to play a dropped hook.
    void RequestHookCheck(DWORD lastInputTick);
    // How often the hooks were installed again after missing input.
    uint32_t Reinstalls() const { return reinstalls_.load(std::memory_order_acquire); }
    // Stamped by the hook procedures at every event they are called for.
    void HeardInput() { lastHookTick_.store(::GetTickCount(), std::memory_order_relaxed); }

private:
    static DWORD WINAPI ThreadMain(void* self);
    static LRESULT CALLBACK NoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Run();
    bool InstallHooks();
    void CheckHooks(DWORD lastInputTick);
    platform::KeyTable table_;
    UniqueKernelHandle changed_;
    UniqueKernelHandle ready_;
    UniqueKernelHandle thread_;
    DWORD threadId_ = 0;
    bool hooked_ = false;
    // Owned by the input thread.
    UniqueHook keyboardHook_, mouseHook_;
    HWND noticeWindow_ = nullptr;
    std::atomic<DWORD> lastHookTick_{0};
    std::atomic<uint32_t> reinstalls_{0};
};

}  // namespace tappero::win32
