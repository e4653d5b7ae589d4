#include "Win32Platform.h"

#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "MciPlayer.h"
#include "WideText.h"

namespace tappero::win32 {

namespace {

// The SID of the user this process runs as, as text ("S-1-5-21-..."); empty when unknown.
std::wstring UserSid() {
    HANDLE t = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &t)) return {};
    UniqueKernelHandle token(t);
    DWORD size = 0;
    ::GetTokenInformation(t, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(t, TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

// The Win32Platform whose retry timer runs on this thread (the GUI thread).
thread_local Win32Platform* t_retrying = nullptr;

}  // namespace

Win32Platform::Win32Platform() : SystemPlatform(keys_, MakeMciOutput, &updater_, &elevation_) {}

Win32Platform::~Win32Platform() {
    if (retryTimer_) ::KillTimer(nullptr, retryTimer_);
    if (t_retrying == this) t_retrying = nullptr;
}

// ---- InputSynth ----

// One SendInput call per press and release: the system inserts a batch whole, so no block can
// fall between the two and leave a button or key held. What it refuses is counted, and a
// release that did not go in after its press is sent again as soon as input goes through again.
void Win32Platform::SendPair(INPUT (&pair)[2]) {
    Note();
    SendHeldReleases();
    const UINT sent = sendInput(2, pair);
    if (sent >= 2) return;
    refused_ += 2 - sent;
    if (sent == 1) {
        heldReleases_.push_back(pair[1]);
        SendHeldReleases();
    }
}

void Win32Platform::SendHeldReleases() {
    if (!heldReleases_.empty()) {
        const UINT sent = sendInput(static_cast<UINT>(heldReleases_.size()), heldReleases_.data());
        heldReleases_.erase(heldReleases_.begin(),
                            heldReleases_.begin() + std::min<size_t>(sent, heldReleases_.size()));
    }
    if (!heldReleases_.empty() && !retryTimer_) {
        t_retrying = this;
        retryTimer_ = ::SetTimer(nullptr, 0, 50, &Win32Platform::RetryTimer);
    } else if (heldReleases_.empty() && retryTimer_) {
        ::KillTimer(nullptr, retryTimer_);
        retryTimer_ = 0;
    }
}

void CALLBACK Win32Platform::RetryTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (t_retrying) t_retrying->SendHeldReleases();
}

void Win32Platform::MouseClick(uint32_t downFlags, uint32_t upFlags) {
    INPUT pair[2] = {};
    for (INPUT& input : pair) {
        input.type = INPUT_MOUSE;
        input.mi.dwExtraInfo = kOwnInputTag;
    }
    pair[0].mi.dwFlags = downFlags;
    pair[1].mi.dwFlags = upFlags;
    SendPair(pair);
}

void Win32Platform::KeyTap(uint8_t vk, uint8_t scan, uint32_t flags) {
    INPUT pair[2] = {};
    for (INPUT& input : pair) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = scan;
        input.ki.dwFlags = flags;
        input.ki.dwExtraInfo = kOwnInputTag;
    }
    pair[1].ki.dwFlags |= platform::KEYEVENTF_KEYUP;
    SendPair(pair);
}

unsigned Win32Platform::MapVirtualKey(unsigned vk) { return ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC); }

// ---- Desktop ----

platform::WindowHandle Win32Platform::GetForegroundWindow() {
    return reinterpret_cast<platform::WindowHandle>(::GetForegroundWindow());
}

void Win32Platform::SetForegroundWindow(platform::WindowHandle window) {
    Note();
    ::SetForegroundWindow(reinterpret_cast<HWND>(window));
}

// A mutex in the session's namespace, named for the user, held until the process ends. Another
// user's object of that name (which only a deliberate squatter would make) cannot be opened and
// does not count: that user's own instance would be in another session.
bool Win32Platform::TakeInstanceLock(const std::string& name) {
    const std::wstring full = L"Local\\" + Widen(name) + L"-" + UserSid();
    instanceLock_.Reset(::CreateMutexW(nullptr, FALSE, full.c_str()));
    if (!instanceLock_) return true;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        instanceLock_.Reset();
        return false;
    }
    return true;
}

bool Win32Platform::FindWindowByClass(const std::string& className) {
    // FindWindowW also finds hidden top-level windows, in every process of the desktop.
    return ::FindWindowW(Widen(className).c_str(), nullptr) != nullptr;
}

int Win32Platform::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    Note();
    // A hidden owner would hide the box's place in the task bar, so only a shown main window
    // owns it.
    HWND owner =
        mainWindow_ && ::IsWindow(mainWindow_) && ::IsWindowVisible(mainWindow_) ? mainWindow_ : nullptr;
    if (onModal) onModal(true);
    const int answer = ::MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), flags);
    if (onModal) onModal(false);
    Note();
    return answer;
}

void Win32Platform::MessageBeep(unsigned type) {
    Note();
    ::MessageBeep(type);
}

bool Win32Platform::ShellOpen(const std::string& file, const std::string& parameters,
                              const std::string& directory, int showCommand) {
    Note();
    const std::wstring wfile = Widen(file), wparams = Widen(parameters), wdir = Widen(directory);
    // Success is a value above 32, for historical reasons.
    return reinterpret_cast<INT_PTR>(
               ::ShellExecuteW(nullptr, L"open", wfile.c_str(), wparams.empty() ? nullptr : wparams.c_str(),
                               wdir.empty() ? nullptr : wdir.c_str(), showCommand)) > 32;
}

void Win32Platform::PostQuit() {
    Note();
    ::PostQuitMessage(0);
}

void Win32Platform::ShowNotice(const std::string& title, const std::string& text) {
    Note();
    notice_.Show(mainWindow_, Widen(title), Widen(text));
}

namespace {

bool MadeByThisProcess(HWND window) {
    DWORD process = 0;
    return window && ::GetWindowThreadProcessId(window, &process) != 0 && process == ::GetCurrentProcessId();
}

}  // namespace

// A moving cursor costs one WindowFromPoint per click (a couple of microseconds); a resting one
// costs two reads. A window of ours that comes up under a resting cursor is shown active, so
// the foreground change asks again.
bool Win32Platform::ClickLandsInOwnWindow() {
    // A capture of ours (a button held down on a control) takes every click wherever the cursor is.
    if (::GetCapture()) return true;
    POINT at{};
    if (!::GetCursorPos(&at)) return false;  // another desktop: the click goes nowhere near us
    const HWND foreground = ::GetForegroundWindow();
    if (at.x != cursorAt_.x || at.y != cursorAt_.y || foreground != cursorForeground_) {
        cursorAt_ = at;
        cursorForeground_ = foreground;
        cursorOnOwn_ = MadeByThisProcess(::WindowFromPoint(at));
    }
    return cursorOnOwn_;
}

bool Win32Platform::KeysLandInOwnWindow() {
    return MadeByThisProcess(::GetForegroundWindow()) || ClickLandsInOwnWindow();
}

}  // namespace tappero::win32
