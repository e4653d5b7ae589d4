#include "KeySource.h"

#include <utility>

#include "Scheduling.h"

namespace tappero::x11 {

void KeySource::StartThread(std::function<void()> run) {
    thread_ = std::thread([this, run = std::move(run)] {
        threadId_.store(CurrentThreadId(), std::memory_order_release);
        run();
    });
    while (threadId_.load(std::memory_order_acquire) == 0) std::this_thread::yield();
}

bool KeySource::StopThread() {
    if (!thread_.joinable()) return false;
    stop_.Signal();
    thread_.join();
    stop_.Clear();
    threadId_.store(0, std::memory_order_release);
    return true;
}

}  // namespace tappero::x11
