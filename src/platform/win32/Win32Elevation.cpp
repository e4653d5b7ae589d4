#include "Win32Elevation.h"

#include <shellapi.h>

#include <vector>

#include "UniqueHandle.h"
#include "WideText.h"
#include "Win32Updater.h"

namespace tappero::win32 {

int IntegrityLevelOf(HANDLE process) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return -1;
    UniqueKernelHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenIntegrityLevel, nullptr, 0, &size);
    if (size == 0) return -1;
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.Get(), TokenIntegrityLevel, buffer.data(), size, &size)) return -1;
    const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
    const UCHAR count = *::GetSidSubAuthorityCount(label->Label.Sid);
    if (count == 0) return -1;
    return static_cast<int>(*::GetSidSubAuthority(label->Label.Sid, count - 1u));
}

platform::ForegroundProcess Win32Elevation::Foreground() {
    HWND window = ::GetForegroundWindow();
    if (window == lastWindow_ && window) return last_;
    lastWindow_ = window;
    DWORD id = 0;
    if (window) ::GetWindowThreadProcessId(window, &id);
    if (id == last_.id) return last_;
    last_ = {id, false};
    if (id == 0 || id == ::GetCurrentProcessId()) return last_;
    if (ownLevel_ < 0) ownLevel_ = IntegrityLevelOf(::GetCurrentProcess());
    // A process that will not even answer a limited query is one that Windows shields from us,
    // and our input with it.
    UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    const int level = process ? IntegrityLevelOf(process.Get()) : -1;
    last_.above = level < 0 || (ownLevel_ >= 0 && level > ownLevel_);
    return last_;
}

bool Win32Elevation::RunningElevated() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    UniqueKernelHandle token(raw);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return ::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &size) &&
           elevation.TokenIsElevated != 0;
}

bool Win32Elevation::StartElevatedCopy(const std::string& arguments) {
    const std::wstring path = RunningExecutablePath();
    if (path.empty()) return false;
    const std::wstring parameters = Widen(arguments);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC;
    info.hwnd = mainWindow_;
    info.lpVerb = L"runas";
    info.lpFile = path.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    // Declining the consent dialog fails with ERROR_CANCELLED: the running copy simply goes on.
    return ::ShellExecuteExW(&info) != FALSE;
}

void Win32Elevation::WaitForExit(uint32_t processId, int timeoutMs) {
    UniqueKernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (process) ::WaitForSingleObject(process.Get(), static_cast<DWORD>(timeoutMs));
}

}  // namespace tappero::win32
