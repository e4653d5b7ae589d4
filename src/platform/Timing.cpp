#include "platform/Timing.h"

#include <algorithm>

namespace tappero::platform {

void TickCadence::RoundStarts(int64_t now) {
    if (now < next_) return;
    // The first grid point after now: ticks missed meanwhile are not made up for.
    next_ += ((now - next_) / period_ + 1) * period_;
}

int64_t Beat::Deadline(int64_t now, int64_t waitUs) {
    waitUs = std::max<int64_t>(waitUs, 0);
    int64_t deadline = now + waitUs;
    if (started_ && now >= last_ && now - last_ < kContinuesWithinUs)
        deadline = std::max(last_ + waitUs, now + waitUs - kAllowanceUs);
    started_ = true;
    last_ = deadline;
    return deadline;
}

void PreciseWait::Until(int64_t deadline) {
    int64_t now = clock_.Now();
    // Armed again when the timer came back early, which a system may do by a little.
    while (deadline - now > lead_) {
        const int64_t wake = deadline - lead_;
        clock_.CoarseWait(wake - now);
        now = clock_.Now();
        Learn(now - wake);
    }
    while (now < deadline) {
        clock_.Spin();
        now = clock_.Now();
    }
}

void PreciseWait::Learn(int64_t lateness) {
    lateness_[samples_ % lateness_.size()] = std::max<int64_t>(lateness, 0);
    ++samples_;
    const size_t n = std::min(samples_, lateness_.size());
    std::array<int64_t, 32> sorted = lateness_;
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
    // The 75th percentile: the timer is then late past the lead in a quarter of the waits, by
    // little, while the spin costs only the gap up to the usual lateness.
    lead_ = std::clamp(sorted[n * 3 / 4], kMinLeadUs, kMaxLeadUs);
}

void DisplayPause::Pause(int64_t now) {
    if (paused_) return;
    paused_ = true;
    since_ = now;
}

int64_t DisplayPause::Resume(int64_t now, int64_t periodUs) {
    if (!paused_) return 0;
    paused_ = false;
    return std::clamp<int64_t>((now - since_) / periodUs, 0, kMaxCatchUp);
}

}  // namespace tappero::platform
