#include "PhysicalKeys.h"

namespace tappero::win32 {

namespace {

// Only one table receives the hooks' events; hook procedures carry no context of their own.
std::atomic<PhysicalKeys*> g_keys{nullptr};

LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        if (PhysicalKeys* keys = g_keys.load(std::memory_order_acquire))
            keys->KeyboardHookEvent(wParam, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam));
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        if (PhysicalKeys* keys = g_keys.load(std::memory_order_acquire))
            keys->MouseHookEvent(wParam, *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam));
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// The generic code that a sided modifier also drives, and its other side; 0 for other keys.
struct Sides {
    int generic, other;
};
Sides SidesOf(int vk) {
    switch (vk) {
        case VK_LSHIFT: return {VK_SHIFT, VK_RSHIFT};
        case VK_RSHIFT: return {VK_SHIFT, VK_LSHIFT};
        case VK_LCONTROL: return {VK_CONTROL, VK_RCONTROL};
        case VK_RCONTROL: return {VK_CONTROL, VK_LCONTROL};
        case VK_LMENU: return {VK_MENU, VK_RMENU};
        case VK_RMENU: return {VK_MENU, VK_LMENU};
        default: return {0, 0};
    }
}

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

void PhysicalKeys::Run() {
    MSG msg;
    // Makes the thread's message queue, so that the quit request of Stop() cannot be lost.
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    UniqueHook keyboard(::SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, instance, 0));
    UniqueHook mouse(::SetWindowsHookExW(WH_MOUSE_LL, MouseProc, instance, 0));
    hooked_ = keyboard && mouse;
    ::SetEvent(ready_.Get());
    // The hooks are called through this loop.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
}

int16_t PhysicalKeys::GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    const uint8_t s = table_[vk].load(std::memory_order_acquire);
    const int16_t toggle = s & kToggle;
    return (s & kDown) ? static_cast<int16_t>(0xFF80 | toggle) : toggle;
}

bool PhysicalKeys::Set(int vk, bool down) {
    const uint8_t s = table_[vk].load(std::memory_order_relaxed);
    if (((s & kDown) != 0) == down) return false;
    // The toggle bit flips at every press, as GetKeyState's lowest bit does.
    table_[vk].store(down ? static_cast<uint8_t>((s ^ kToggle) | kDown) : static_cast<uint8_t>(s & ~kDown),
                     std::memory_order_release);
    return true;
}

void PhysicalKeys::KeyEvent(int vk, bool down) {
    // Code 0 means "no key" and must never read as held.
    if (vk <= 0 || vk > 255) return;
    bool changed = Set(vk, down);
    if (const Sides sides = SidesOf(vk); sides.generic != 0) {
        // The generic key is down while either side is, and counts a press only when it goes
        // down from up, as Windows' own key state does.
        const bool otherDown = (table_[sides.other].load(std::memory_order_relaxed) & kDown) != 0;
        changed = Set(sides.generic, down || otherDown) || changed;
    }
    if (!changed) return;
    version_.fetch_add(1, std::memory_order_acq_rel);
    ::SetEvent(changed_.Get());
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
