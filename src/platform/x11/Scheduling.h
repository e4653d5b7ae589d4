// The scheduling of the threads that must meet deadlines: the GUI thread, which waits for the click
// deadlines and sends the clicks and keys, and the input thread, which hears the physical keys.
// A game keeps every core busy; at the normal policy these threads then wait for a time slice after
// each deadline, and the beat breaks. So they ask for the best scheduling the user's account is
// granted, in this order, the first that works for both winning:
//
//   1. SCHED_FIFO at a modest priority, where RLIMIT_RTPRIO allows it (root, or a user given
//      `rtprio` in limits.conf);
//   2. the desktop's RealtimeKit service on the system bus: real time (SCHED_RR), else a raised
//      nice level (what the service allows every desktop user);
//   3. a scheduling group of its own: on kernels that group the threads of a session together
//      (autogroup, on by default in desktop distributions' kernels), a program in its own session
//      gets its own share of the processor, however many busy threads the session that started it
//      has. Taken only by a program started without a terminal (from a desktop's menu, a launcher,
//      a script's background): one in a terminal stays in the terminal's session, so that Ctrl+C
//      there still ends it;
//   4. nothing: the program works as before, and says where to get more.
//
// A thread at a real-time policy must never be able to hang the desktop. Before the first request
// RLIMIT_RTTIME is set (a hard limit the service accepts): a thread that runs that long without
// blocking gets SIGXCPU at half of it, and the handler puts every raised thread back to the normal
// policy, says so once on standard error, and the program goes on. The work these threads do is
// bounded: the waits spin only the last few hundred microseconds before a deadline, and the GUI
// thread's other work (drawing a changed part of a window, a settings file of a few hundred bytes)
// takes milliseconds at most; the sound is decoded and played on a worker that keeps the normal
// policy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sd_bus;

namespace tappero::x11 {

// What the steps asked of the system. The real one (SystemScheduling) calls Linux and the service;
// the tests answer with a table.
class SchedulingCalls {
public:
    struct ServiceLimits {
        int64_t maxRealtimeUs = 0;  // the service refuses a process whose RLIMIT_RTTIME hard limit is above
        int maxPriority = 0;
        int minNice = 0;
    };

    // RLIMIT_RTPRIO's soft limit (0: none; RLIM_INFINITY reads as 99).
    virtual int RealtimePriorityLimit() = 0;
    // Lowers RLIMIT_RTTIME to these limits, and puts the SIGXCPU handler in place for these threads.
    // Called before any thread asks for a real-time policy.
    virtual void GuardRealtime(int64_t softUs, int64_t hardUs, const std::vector<int>& tids) = 0;
    // SCHED_FIFO at this priority, not inherited by children: 0, or the errno.
    virtual int SetFifo(int tid, int priority) = 0;
    // Back to SCHED_OTHER at nice 0.
    virtual void SetNormal(int tid) = 0;
    // The service's limits, or why they could not be read (one line: the D-Bus error).
    virtual std::optional<ServiceLimits> ServiceLimitsOrWhy(std::string& why) = 0;
    // The service's answers: empty when granted, else the D-Bus error name.
    virtual std::string ServiceRealtime(int tid, int priority) = 0;
    virtual std::string ServiceHighPriority(int tid, int nice) = 0;
    // Puts the process into a session, and with it a scheduling group, of its own: empty when it
    // is in one now, else why not.
    virtual std::string OwnSchedulingGroup() = 0;

protected:
    ~SchedulingCalls() = default;
};

struct SchedulingGrant {
    enum class Kind { Fifo, ServiceRealtime, ServiceNice, OwnGroup, Normal };
    Kind kind = Kind::Normal;
    // The real-time priority, or the nice level.
    int level = 0;
    // Why nothing more was granted, step by step (empty when real time was).
    std::string why;
};

class SchedulingLadder {
public:
    // The priority asked for: low among real-time threads, below the sound server's (20 where
    // RealtimeKit caps it, more otherwise) and the kernel's interrupt threads (50), above every
    // normal thread: the clicks preempt a game, never the system.
    static constexpr int kPriority = 15;
    // The nice level asked of the service when it grants no real time: its default floor.
    static constexpr int kNice = -15;
    // RLIMIT_RTTIME: RealtimeKit's default maximum; SIGXCPU at half of it.
    static constexpr int64_t kRealtimeHardUs = 200000;

    static SchedulingGrant Raise(SchedulingCalls& calls, const std::vector<int>& tids);
    // The line the program prints about it on standard error.
    static std::string Describe(const SchedulingGrant& grant);

private:
    // RealtimeKit's real time, else its nice level: true when one was granted.
    static bool AskService(SchedulingCalls& calls, const SchedulingCalls::ServiceLimits& limits,
                           const std::vector<int>& tids, SchedulingGrant& grant);
};

// The real calls: sched_setscheduler, setrlimit, and RealtimeKit through sd-bus with short time-outs.
class SystemScheduling : public SchedulingCalls {
public:
    SystemScheduling() = default;
    ~SystemScheduling();
    SystemScheduling(const SystemScheduling&) = delete;
    SystemScheduling& operator=(const SystemScheduling&) = delete;

    int RealtimePriorityLimit() override;
    void GuardRealtime(int64_t softUs, int64_t hardUs, const std::vector<int>& tids) override;
    int SetFifo(int tid, int priority) override;
    void SetNormal(int tid) override;
    std::optional<ServiceLimits> ServiceLimitsOrWhy(std::string& why) override;
    std::string ServiceRealtime(int tid, int priority) override;
    std::string ServiceHighPriority(int tid, int nice) override;
    std::string OwnSchedulingGroup() override;

private:
    bool Connect(std::string& why);
    ::sd_bus* bus_ = nullptr;
};

// The calling thread's kernel id.
int CurrentThreadId();

// The policy a thread runs at now: "SCHED_OTHER", "SCHED_FIFO", "SCHED_RR" (with the priority) or
// "nice N", for tests and figures.
std::string ThreadPolicy(int tid);

}  // namespace tappero::x11
