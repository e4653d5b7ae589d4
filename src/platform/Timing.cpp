#include "platform/Timing.h"

#include <algorithm>

namespace tappero::platform {

void TickCadence::RoundStarts(int64_t now) {
    if (now < next_) return;
    // The first grid point after now: ticks missed meanwhile are not made up for.
    next_ += ((now - next_) / period_ + 1) * period_;
}

int64_t Beat::Deadline(int64_t resumed, int64_t now, int64_t waitUs) {
    waitUs = std::max<int64_t>(waitUs, 0);
    int64_t deadline = now + waitUs;
    if (started_ && resumed - last_ < kContinuesWithinUs)
        deadline = std::max(last_ + waitUs, resumed + waitUs - kAllowanceUs);
    started_ = true;
    // The wait ends at its deadline, or at once when that is already past.
    last_ = std::max(deadline, now);
    return deadline;
}

PreciseWait::PreciseWait(WaitClock& clock, int64_t maxLeadUs)
    : clock_(clock), maxLead_(std::max(maxLeadUs, kMinLeadUs)) {
    for (Lateness& timer : timers_) timer.lead = std::min(timer.lead, maxLead_);
}

void PreciseWait::Until(int64_t deadline) {
    int64_t now = clock_.Now();
    int timer = -1;
    for (;;) {
        if (timer < 0 && deadline - now > kMinLeadUs) timer = Pick();
        if (timer < 0) break;
        Lateness& lateness = timers_[static_cast<size_t>(timer)];
        // Armed again when the timer came back early, which a system may do by a little.
        if (deadline - now <= lateness.lead) break;
        const int64_t wake = deadline - lateness.lead;
        clock_.CoarseWait(timer, wake - now);
        now = clock_.Now();
        lateness.Add(now - wake, maxLead_);
    }
    while (now < deadline) {
        clock_.Spin();
        now = clock_.Now();
    }
}

void PreciseWait::Lateness::Add(int64_t lateness, int64_t maxLead) {
    samples[count % samples.size()] = std::max<int64_t>(lateness, 0);
    ++count;
    const size_t n = std::min(count, samples.size());
    std::array<int64_t, 32> sorted = samples;
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
    // The 75th percentile: the timer is then late past the lead in a quarter of the waits, by
    // little, while the spin costs only the gap up to the usual lateness.
    lead = std::clamp(sorted[n * 3 / 4], kMinLeadUs, maxLead);
}

int PreciseWait::Best() const {
    const Lateness& second = timers_[1];
    return second.count >= kLearnWaits && second.lead < timers_[0].lead ? 1 : 0;
}

int PreciseWait::Pick() {
    ++waits_;
    if (!clock_.TimerUsable(1)) return 0;
    // Each is tried a few times first, in turns.
    if (timers_[1].count < kLearnWaits) return timers_[0].count > timers_[1].count ? 1 : 0;
    const int best = Best(), other = 1 - best;
    // A timer that has been very late is not tried again: it would make that wait late.
    if (waits_ % kRetryEvery == 0 && timers_[static_cast<size_t>(other)].lead < maxLead_) return other;
    return best;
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
