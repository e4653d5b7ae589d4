#include "Win32Platform.h"

#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "MciPlayer.h"
#include "WideText.h"
#include "platform/TempFiles.h"

namespace tappero::win32 {

namespace {

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

UniqueFileHandle OpenForReading(const std::string& path) {
    return UniqueFileHandle(::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A file made with CREATE_NEW and held with read sharing only.
class Win32HeldFile : public platform::HeldFile {
public:
    explicit Win32HeldFile(UniqueFileHandle file) : file_(std::move(file)) {}
    bool Write(const std::string& bytes) override {
        return WriteAll(file_.Get(), bytes) && ::FlushFileBuffers(file_.Get());
    }

private:
    UniqueFileHandle file_;
};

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

// The folder part of a Windows path ("." when there is none).
std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    if (slash == 0 || (slash == 2 && path[1] == L':')) return path.substr(0, slash + 1);  // root
    return path.substr(0, slash);
}

// A name in a folder; a root ("C:\\") already ends in its separator.
std::wstring PathInFolder(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
    return folder + L"\\" + name;
}

// 100-nanosecond units, as FILETIME counts them.
int64_t Ticks(const FILETIME& time) {
    return static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

}  // namespace

Win32Platform::Win32Platform()
    : platform_{keys_, *this, *this, *this, *this, *this, *this, *this, &updater_, &elevation_} {}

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

// ---- Waiter ----

// Ends on the beat of the waits before it (see platform::Beat), precisely: a click made after the
// wait comes as close to Delay after the previous one as the system lets it, never closer.
void Win32Platform::Sleep(int ms) {
    Note();
    // Only a hand-edited settings file can ask for less than 0 or more than a second; a negative
    // value must not become an endless wait.
    ms = std::clamp(ms, 0, 1000);
    if (beforeWait) beforeWait();
    waitTimer_.WaitUntil(
        beat_.Deadline(std::max(roundStart_, waitEnd_), NowMicroseconds(), int64_t{ms} * 1000));
    waitEnd_ = NowMicroseconds();
}

// ---- Environment ----

std::string Win32Platform::Expand(const std::string& text) {
    const std::wstring source = Widen(text);
    std::vector<wchar_t> buffer(std::max<size_t>(source.size() + 1, 256));
    for (;;) {
        const DWORD needed =
            ::ExpandEnvironmentStringsW(source.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (needed == 0) return text;
        // The count includes the terminating null; the expansion may grow between calls when
        // another thread changes a variable, so ask again until it fits.
        if (needed <= buffer.size()) return Narrow(std::wstring(buffer.data(), needed - 1));
        buffer.resize(needed);
    }
}

// ---- FileSystem ----

bool Win32Platform::FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32Platform::DirectoryExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32Platform::CreateDirectory(const std::string& path) {
    Note();
    return ::CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
}

bool Win32Platform::DeleteFile(const std::string& path) {
    Note();
    return ::DeleteFileW(Widen(path).c_str()) != 0;
}

std::optional<std::string> Win32Platform::ReadFile(const std::string& path, std::size_t maxBytes) {
    UniqueFileHandle file = OpenForReading(path);
    if (!file) return std::nullopt;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.Get(), &size) || static_cast<uint64_t>(size.QuadPart) > maxBytes ||
        size.QuadPart > 0x7FFFFFFF)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read,
                        nullptr))
            return std::nullopt;
        if (read == 0) break;  // the file shrank meanwhile
        done += read;
    }
    bytes.resize(done);
    return bytes;
}

std::optional<int64_t> Win32Platform::FileSize(const std::string& path) {
    UniqueFileHandle file = OpenForReading(path);
    LARGE_INTEGER size;
    if (!file || !::GetFileSizeEx(file.Get(), &size)) return std::nullopt;
    return size.QuadPart;
}

bool Win32Platform::WriteFile(const std::string& path, const std::string& bytes) {
    Note();
    UniqueFileHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && WriteAll(file.Get(), bytes);
}

bool Win32Platform::ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
    Note();
    const std::wstring target = Widen(path);
    // In the target's own folder, so that the final move is a rename on one volume; under a name
    // of the saver's own form, which a later start knows as a leftover when this save is cut off.
    // Held without sharing while it is written: a start that clears leftovers cannot open it.
    std::wstring temp;
    UniqueFileHandle file;
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    uint64_t draw = static_cast<uint64_t>(counter.QuadPart) ^ (uint64_t{::GetCurrentProcessId()} << 32);
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        // splitmix64: every attempt another name, spread over the whole range.
        draw += 0x9E3779B97F4A7C15ull;
        uint64_t z = draw;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        temp = PathInFolder(FolderOf(target), Widen(platform::TempFileName(z ^ (z >> 31))));
        file.Reset(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (!file) return false;
    bool ok = WriteAll(file.Get(), bytes) && ::FlushFileBuffers(file.Get());
    file.Reset();
    ok =
        ok && ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) ::DeleteFileW(temp.c_str());
    return ok;
}

std::unique_ptr<platform::HeldFile> Win32Platform::CreateNewFile(const std::string& path) {
    Note();
    // Read sharing only: while held, nobody can write, rename or delete it.
    UniqueFileHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return nullptr;
    return std::make_unique<Win32HeldFile>(std::move(file));
}

// The saver holds its file without sharing while it writes it: a file that cannot be opened for
// that reason is a save under way. Links and folders are passed over.
std::vector<platform::FolderFile> Win32Platform::FilesStartingWith(const std::string& folder,
                                                                   const std::string& prefix) {
    std::vector<platform::FolderFile> files;
    const std::wstring wideFolder = Widen(folder);
    WIN32_FIND_DATAW found{};
    const UniqueFind search(::FindFirstFileExW(PathInFolder(wideFolder, Widen(prefix) + L"*").c_str(),
                                               FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!search) return files;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        platform::FolderFile file;
        file.name = Narrow(found.cFileName);
        file.ageMs = (Ticks(now) - Ticks(found.ftLastWriteTime)) / 10000;
        UniqueFileHandle open(::CreateFileW(PathInFolder(wideFolder, found.cFileName).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        file.inUse = !open && ::GetLastError() == ERROR_SHARING_VIOLATION;
        files.push_back(std::move(file));
    } while (::FindNextFileW(search.Get(), &found));
    return files;
}

// ---- Clock ----

uint64_t Win32Platform::SeedFromClock() {
    LARGE_INTEGER now;
    if (::QueryPerformanceCounter(&now)) return static_cast<uint64_t>(now.QuadPart);
    return ::GetTickCount64();
}

// ---- Sound ----

std::unique_ptr<platform::SoundPlayer> Win32Platform::Open(const std::string& path) {
    return OpenMciPlayer(path, [this] { Note(); });
}

std::optional<std::string> Win32Platform::Resource(const std::string& type, const std::string& name) {
    HMODULE module = ::GetModuleHandleW(nullptr);
    // FindResourceW compares string names case-insensitively.
    HRSRC info = ::FindResourceW(module, Widen(name).c_str(), Widen(type).c_str());
    if (!info) return std::nullopt;
    HGLOBAL loaded = ::LoadResource(module, info);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return std::nullopt;
    return std::string(static_cast<const char*>(data), ::SizeofResource(module, info));
}

}  // namespace tappero::win32
