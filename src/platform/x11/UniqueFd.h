// Owners of the POSIX and Xlib handles of the Linux platform: move-only, closed once.
#pragma once

#include <X11/Xlib.h>
#include <unistd.h>

#include <utility>

namespace tappero::x11 {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// One connection to the X server. Xlib connections are used by one thread each.
class UniqueDisplay {
public:
    UniqueDisplay() = default;
    explicit UniqueDisplay(Display* display) : display_(display) {}
    ~UniqueDisplay() { Reset(); }
    UniqueDisplay(UniqueDisplay&& other) noexcept : display_(std::exchange(other.display_, nullptr)) {}
    UniqueDisplay& operator=(UniqueDisplay&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.display_, nullptr));
        return *this;
    }
    Display* Get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }
    void Reset(Display* display = nullptr) {
        if (display_) XCloseDisplay(display_);
        display_ = display;
    }

private:
    Display* display_ = nullptr;
};

// An eventfd that wakes a poll(): Signal from any thread, Clear on the waiting one.
class WakeFd {
public:
    WakeFd();
    int Get() const { return fd_.Get(); }
    void Signal() const;
    void Clear() const;

private:
    UniqueFd fd_;
};

}  // namespace tappero::x11
