#include "UniqueFd.h"

#include <sys/eventfd.h>

#include <cstdint>

namespace tappero::x11 {

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeFd::Signal() const {
    const uint64_t one = 1;
    // A full counter still wakes the waiter; nothing to do when the write fails.
    [[maybe_unused]] const ssize_t written = ::write(fd_.Get(), &one, sizeof one);
}

void WakeFd::Clear() const {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd_.Get(), &count, sizeof count);
}

}  // namespace tappero::x11
