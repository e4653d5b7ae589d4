#include "PhysicalKeys.h"

#include <wtsapi32.h>

namespace tappero::win32 {

namespace {

// Only one table receives the hooks' events; hook procedures carry no context of their own.
std::atomic<PhysicalKeys*> g_keys{nullptr};

// The input thread's own messages: a hook check asked for by a test, and the timer of the
// regular one.
constexpr UINT kCheckHooksMessage = WM_APP + 1;
constexpr UINT kCheckEveryMs = 1000;
constexpr const wchar_t* kNoticeClass = L"TapperoInputNotices";

LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        if (PhysicalKeys* keys = g_keys.load(std::memory_order_acquire)) {
            keys->HeardInput();
            keys->KeyboardHookEvent(wParam, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam));
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        if (PhysicalKeys* keys = g_keys.load(std::memory_order_acquire)) {
            keys->HeardInput();
            keys->MouseHookEvent(wParam, *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam));
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Another desktop takes the input: the secure one of Ctrl+Alt+Del and UAC prompts, or back.
void CALLBACK DesktopSwitched(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    if (PhysicalKeys* keys = g_keys.load(std::memory_order_acquire)) keys->ForgetHeldKeys();
}

struct WinEventHookTraits {
    using Handle = HWINEVENTHOOK;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::UnhookWinEvent(h); }
};

}  // namespace

PhysicalKeys::PhysicalKeys()
    : changed_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      ready_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

PhysicalKeys::~PhysicalKeys() { Stop(); }

bool PhysicalKeys::Start() {
    if (thread_) return hooked_;
    g_keys.store(this, std::memory_order_release);
    thread_.Reset(::CreateThread(nullptr, 0, &PhysicalKeys::ThreadMain, this, 0, &threadId_));
    if (!thread_) return false;
    // Windows drops a low-level hook whose callback keeps it waiting too long; the callbacks
    // are tiny, but the thread must also get the processor at once when input arrives.
    ::SetThreadPriority(thread_.Get(), THREAD_PRIORITY_TIME_CRITICAL);
    ::WaitForSingleObject(ready_.Get(), INFINITE);
    return hooked_;
}

void PhysicalKeys::Stop() {
    if (!thread_) return;
    ::PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    ::WaitForSingleObject(thread_.Get(), INFINITE);
    thread_.Reset();
    PhysicalKeys* self = this;
    g_keys.compare_exchange_strong(self, nullptr);
}

DWORD WINAPI PhysicalKeys::ThreadMain(void* self) {
    static_cast<PhysicalKeys*>(self)->Run();
    return 0;
}

bool PhysicalKeys::InstallHooks() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    keyboardHook_.Reset();
    mouseHook_.Reset();
    keyboardHook_.Reset(::SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, instance, 0));
    mouseHook_.Reset(::SetWindowsHookExW(WH_MOUSE_LL, MouseProc, instance, 0));
    HeardInput();
    return keyboardHook_ && mouseHook_;
}

bool PhysicalKeys::HooksMissedInput(DWORD lastInputTick, DWORD lastHookTick) {
    // Tick counts wrap after 49 days; the difference does not.
    return static_cast<int32_t>(lastInputTick - lastHookTick) > static_cast<int32_t>(kCheckEveryMs);
}

void PhysicalKeys::CheckHooks(DWORD lastInputTick) {
    if (!HooksMissedInput(lastInputTick, lastHookTick_.load(std::memory_order_relaxed))) return;
    InstallHooks();
    ForgetHeldKeys();
    reinstalls_.fetch_add(1, std::memory_order_acq_rel);
}

void PhysicalKeys::RequestHookCheck(DWORD lastInputTick) {
    ::PostThreadMessageW(threadId_, kCheckHooksMessage, lastInputTick, 0);
}

LRESULT CALLBACK PhysicalKeys::NoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Lock, unlock, logon, logoff, connect, disconnect: whatever the hands did meanwhile went
    // elsewhere.
    if (message == WM_WTSSESSION_CHANGE) {
        if (PhysicalKeys* keys = g_keys.load(std::memory_order_acquire)) keys->ForgetHeldKeys();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void PhysicalKeys::Run() {
    MSG msg;
    // Makes the thread's message queue, so that the quit request of Stop() cannot be lost.
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    hooked_ = InstallHooks();

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &PhysicalKeys::NoticeProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kNoticeClass;
    ::RegisterClassW(&windowClass);  // fails harmlessly when an earlier table registered it
    UniqueWindow notices(
        ::CreateWindowExW(0, kNoticeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr));
    noticeWindow_ = notices.Get();
    const bool sessionNotices =
        notices && ::WTSRegisterSessionNotification(notices.Get(), NOTIFY_FOR_THIS_SESSION);
    UniqueHandle<WinEventHookTraits> desktopSwitch(
        ::SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr, DesktopSwitched, 0,
                          0, WINEVENT_OUTOFCONTEXT));
    const UINT_PTR checkTimer = ::SetTimer(nullptr, 0, kCheckEveryMs, nullptr);
    ::SetEvent(ready_.Get());

    // The hooks, the notices and the checks are all called through this loop.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == WM_TIMER && msg.wParam == checkTimer) {
            LASTINPUTINFO last{sizeof(last), 0};
            if (::GetLastInputInfo(&last)) CheckHooks(last.dwTime);
        } else if (msg.hwnd == nullptr && msg.message == kCheckHooksMessage) {
            CheckHooks(static_cast<DWORD>(msg.wParam));
        } else {
            ::DispatchMessageW(&msg);
        }
    }
    if (checkTimer) ::KillTimer(nullptr, checkTimer);
    if (sessionNotices) ::WTSUnRegisterSessionNotification(notices.Get());
    noticeWindow_ = nullptr;
    keyboardHook_.Reset();
    mouseHook_.Reset();
}

int16_t PhysicalKeys::GetKeyState(int vk) { return table_.Read(vk); }

void PhysicalKeys::KeyEvent(int vk, bool down) {
    if (table_.KeyEvent(vk, down)) ::SetEvent(changed_.Get());
}

void PhysicalKeys::ForgetHeldKeys() {
    if (table_.ForgetHeldKeys()) ::SetEvent(changed_.Get());
}

void PhysicalKeys::KeyboardHookEvent(WPARAM message, const KBDLLHOOKSTRUCT& event) {
    if ((event.flags & LLKHF_INJECTED) || event.dwExtraInfo == kOwnInputTag) return;
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: KeyEvent(static_cast<int>(event.vkCode), true); break;
        case WM_KEYUP:
        case WM_SYSKEYUP: KeyEvent(static_cast<int>(event.vkCode), false); break;
        default: break;
    }
}

void PhysicalKeys::MouseHookEvent(WPARAM message, const MSLLHOOKSTRUCT& event) {
    if (message == WM_MOUSEMOVE) return;  // by far the most frequent event; nothing to record
    if ((event.flags & LLMHF_INJECTED) || event.dwExtraInfo == kOwnInputTag) return;
    // The hook reports the physical buttons. With the buttons swapped in the control panel the
    // physical left button acts as the right one, and key codes follow what windows receive.
    const bool swapped = ::GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const int physicalLeft = swapped ? VK_RBUTTON : VK_LBUTTON;
    const int physicalRight = swapped ? VK_LBUTTON : VK_RBUTTON;
    const int xbutton = HIWORD(event.mouseData) == XBUTTON2 ? VK_XBUTTON2 : VK_XBUTTON1;
    switch (message) {
        case WM_LBUTTONDOWN: KeyEvent(physicalLeft, true); break;
        case WM_LBUTTONUP: KeyEvent(physicalLeft, false); break;
        case WM_RBUTTONDOWN: KeyEvent(physicalRight, true); break;
        case WM_RBUTTONUP: KeyEvent(physicalRight, false); break;
        case WM_MBUTTONDOWN: KeyEvent(VK_MBUTTON, true); break;
        case WM_MBUTTONUP: KeyEvent(VK_MBUTTON, false); break;
        case WM_XBUTTONDOWN: KeyEvent(xbutton, true); break;
        case WM_XBUTTONUP: KeyEvent(xbutton, false); break;
        default: break;
    }
}

}  // namespace tappero::win32
