// What SystemPlatform declares for every system, on Windows: files, environment variables, the
// seed clock and the executable's resources, on the wide-character API.
// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <algorithm>
#include <vector>

#include "UniqueHandle.h"
#include "WideText.h"
#include "platform/SystemPlatform.h"
#include "platform/TempFiles.h"

namespace tappero::platform {

// The wide-character conversions and the handle owners.
using namespace win32;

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

// ---- Environment ----

std::string SystemPlatform::Expand(const std::string& text) {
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

bool SystemPlatform::FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SystemPlatform::DirectoryExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SystemPlatform::CreateDirectory(const std::string& path) {
    Note();
    return ::CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
}

bool SystemPlatform::DeleteFile(const std::string& path) {
    Note();
    return ::DeleteFileW(Widen(path).c_str()) != 0;
}

std::optional<std::string> SystemPlatform::ReadFile(const std::string& path, std::size_t maxBytes) {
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

std::optional<int64_t> SystemPlatform::FileSize(const std::string& path) {
    UniqueFileHandle file = OpenForReading(path);
    LARGE_INTEGER size;
    if (!file || !::GetFileSizeEx(file.Get(), &size)) return std::nullopt;
    return size.QuadPart;
}

bool SystemPlatform::WriteFile(const std::string& path, const std::string& bytes) {
    Note();
    UniqueFileHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && WriteAll(file.Get(), bytes);
}

bool SystemPlatform::ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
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
        temp = PathInFolder(FolderOf(target), Widen(TempFileName(z ^ (z >> 31))));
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

std::unique_ptr<HeldFile> SystemPlatform::CreateNewFile(const std::string& path) {
    Note();
    // Read sharing only: while held, nobody can write, rename or delete it.
    UniqueFileHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return nullptr;
    return std::make_unique<Win32HeldFile>(std::move(file));
}

// The saver holds its file without sharing while it writes it: a file that cannot be opened for
// that reason is a save under way. Links and folders are passed over.
std::vector<FolderFile> SystemPlatform::FilesStartingWith(const std::string& folder,
                                                                   const std::string& prefix) {
    std::vector<FolderFile> files;
    const std::wstring wideFolder = Widen(folder);
    WIN32_FIND_DATAW found{};
    const UniqueFind search(::FindFirstFileExW(PathInFolder(wideFolder, Widen(prefix) + L"*").c_str(),
                                               FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!search) return files;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        FolderFile file;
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

uint64_t SystemPlatform::SeedFromClock() {
    LARGE_INTEGER now;
    if (::QueryPerformanceCounter(&now)) return static_cast<uint64_t>(now.QuadPart);
    return ::GetTickCount64();
}

// ---- Sound ----

std::optional<std::string> SystemPlatform::Resource(const std::string& type, const std::string& name) {
    HMODULE module = ::GetModuleHandleW(nullptr);
    // FindResourceW compares string names case-insensitively.
    HRSRC info = ::FindResourceW(module, Widen(name).c_str(), Widen(type).c_str());
    if (!info) return std::nullopt;
    HGLOBAL loaded = ::LoadResource(module, info);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return std::nullopt;
    return std::string(static_cast<const char*>(data), ::SizeofResource(module, info));
}

}  // namespace tappero::platform
