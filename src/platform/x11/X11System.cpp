// What SystemPlatform declares for every system, on Linux: POSIX files, environment variables,
// the monotonic clock's seed and the resources built into the program.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "EmbeddedResources.h"
#include "UniqueFd.h"
#include "platform/SystemPlatform.h"
#include "platform/TempFiles.h"

namespace tappero::platform {

// The file descriptors' owner and the resources.
using namespace x11;

namespace {

UniqueFd OpenForReading(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// The folder part of a path ("." when there is none).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A file made anew and held open. POSIX has no share modes: others are kept off by an exclusive
// advisory lock, which every well-behaved reader of it asks for.
class PosixHeldFile : public HeldFile {
public:
    explicit PosixHeldFile(UniqueFd fd) : fd_(std::move(fd)) {}
    bool Write(const std::string& bytes) override {
        return WriteAll(fd_.Get(), bytes) && ::fsync(fd_.Get()) == 0;
    }

private:
    UniqueFd fd_;
};


}  // namespace

// ---- Environment ----

// %NAME% is the variable's value; unknown names stay as written, and their closing '%' may open
// the next reference.
std::string SystemPlatform::Expand(const std::string& text) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t open = text.find('%', pos);
        const size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) return out + text.substr(pos);
        out.append(text, pos, open - pos);
        if (const char* value = std::getenv(text.substr(open + 1, close - open - 1).c_str())) {
            out += value;
            pos = close + 1;
        } else {
            out.append(text, open, close - open);
            pos = close;
        }
    }
}

// ---- FileSystem ----

bool SystemPlatform::FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool SystemPlatform::DirectoryExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SystemPlatform::CreateDirectory(const std::string& path) {
    Note();
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool SystemPlatform::DeleteFile(const std::string& path) {
    Note();
    struct stat info {};
    // Windows deletes files only; unlink would also take a symbolic link to a folder, which is fine,
    // but never a folder itself.
    return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::unlink(path.c_str()) == 0;
}

std::optional<std::string> SystemPlatform::ReadFile(const std::string& path, std::size_t maxBytes) {
    UniqueFd fd = OpenForReading(path);
    struct stat info {};
    if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) > maxBytes)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;  // the file shrank meanwhile
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<int64_t> SystemPlatform::FileSize(const std::string& path) {
    UniqueFd fd = OpenForReading(path);
    struct stat info {};
    if (!fd || ::fstat(fd.Get(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    return static_cast<int64_t>(info.st_size);
}

bool SystemPlatform::WriteFile(const std::string& path, const std::string& bytes) {
    Note();
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    return fd && WriteAll(fd.Get(), bytes);
}

// A temporary file in the same folder, flushed, then renamed over the target: rename replaces it
// in one step, so a reader sees the old file or the new one, never a part. The folder is flushed
// too, so that the rename itself survives a power cut.
bool SystemPlatform::ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
    Note();
    const std::string folder = FolderOf(path);
    std::string temp =
        PathIn(folder, std::string(platform::kTempFilePrefix) + std::string(platform::kTempFileTail, 'X'));
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return false;
    // Locked until it has taken the target's place: a start that clears leftovers knows a save
    // under way by the lock, and a file whose writer died by its absence.
    ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    // mkostemp makes the file private; the new file gets what the old one had, or the usual mode.
    struct stat old {};
    const mode_t umask = ::umask(0);
    ::umask(umask);
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~umask);
    bool ok = ::fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    fd.Reset();
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) ::fsync(dir.Get());
    return true;
}

std::unique_ptr<HeldFile> SystemPlatform::CreateNewFile(const std::string& path) {
    Note();
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
    return std::make_unique<PosixHeldFile>(std::move(fd));
}

// A file another process writes holds the saver's lock; one whose writer is gone does not.
std::vector<FolderFile> SystemPlatform::FilesStartingWith(const std::string& folder,
                                                                 const std::string& prefix) {
    std::vector<FolderFile> files;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return files;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        FolderFile file;
        file.name = name;
        file.ageMs =
            (now.tv_sec - info.st_mtim.tv_sec) * 1000 + (now.tv_nsec - info.st_mtim.tv_nsec) / 1000000;
        UniqueFd fd(
            ::openat(::dirfd(dir.get()), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        file.inUse = fd && ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        files.push_back(std::move(file));
    }
    return files;
}

// ---- Clock ----

uint64_t SystemPlatform::SeedFromClock() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// ---- Sound ----

std::optional<std::string> SystemPlatform::Resource(const std::string& type, const std::string& name) {
    return FindEmbeddedResource(type, name);
}

}  // namespace tappero::platform
