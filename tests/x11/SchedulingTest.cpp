// The scheduling ladder: the order of its steps and what it says, with the system's answers from a
// table; and, on the real system, what SIGXCPU does to a raised thread that spins too long.
#include "Scheduling.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace tappero::x11 {
namespace {

// Answers every call from its fields and writes each call down.
class ScriptedCalls : public SchedulingCalls {
public:
    int rtprio = 0;
    int fifoError = EPERM;
    // The second thread's answer, where it differs from the first's.
    int fifoErrorSecond = -1;
    std::optional<ServiceLimits> service;
    std::string serviceWhy = "org.freedesktop.DBus.Error.ServiceUnknown";
    std::string realtimeAnswer = "org.freedesktop.DBus.Error.AccessDenied";
    std::string niceAnswer = "org.freedesktop.DBus.Error.AccessDenied";
    std::string ownGroupAnswer = "started from a terminal";
    std::vector<std::string> log;

    int RealtimePriorityLimit() override { return rtprio; }
    void GuardRealtime(int64_t softUs, int64_t hardUs, const std::vector<int>& tids) override {
        log.push_back("guard " + std::to_string(softUs) + "/" + std::to_string(hardUs) + " x" +
                      std::to_string(tids.size()));
    }
    int SetFifo(int tid, int priority) override {
        log.push_back("fifo " + std::to_string(tid) + " " + std::to_string(priority));
        return tid == 2 && fifoErrorSecond >= 0 ? fifoErrorSecond : fifoError;
    }
    void SetNormal(int tid) override { log.push_back("normal " + std::to_string(tid)); }
    std::optional<ServiceLimits> ServiceLimitsOrWhy(std::string& why) override {
        log.push_back("service?");
        if (!service) why = serviceWhy;
        return service;
    }
    std::string ServiceRealtime(int tid, int priority) override {
        log.push_back("rtkit rt " + std::to_string(tid) + " " + std::to_string(priority));
        return realtimeAnswer;
    }
    std::string ServiceHighPriority(int tid, int nice) override {
        log.push_back("rtkit nice " + std::to_string(tid) + " " + std::to_string(nice));
        return niceAnswer;
    }
    std::string OwnSchedulingGroup() override {
        log.push_back("own group");
        return ownGroupAnswer;
    }
};

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

TEST(SchedulingLadder, TakesTheFirstStepThatWorks_GuardedBeforeAnyRealTime_AndSaysWhatItGot) {
    const SchedulingCalls::ServiceLimits desktop{200000, 20, -15};
    struct Case {
        const char* name;
        void (*setup)(ScriptedCalls&, const SchedulingCalls::ServiceLimits&);
        const char* calls;
        const char* line;
    };
    const Case cases[] = {
        {"root, or rtprio unlimited: FIFO 15 at once", [](ScriptedCalls& c, const auto&) { c.fifoError = 0; },
         "guard 100000/200000 x2, fifo 1 15, fifo 2 15",
         "tappero: clicks run at real-time priority (SCHED_FIFO 15)"},
        {"limits.conf rtprio 10: FIFO at the limit",
         [](ScriptedCalls& c, const auto&) {
             c.rtprio = 10;
             c.fifoError = 0;
         },
         "guard 100000/200000 x2, fifo 1 10, fifo 2 10",
         "tappero: clicks run at real-time priority (SCHED_FIFO 10)"},
        {"no limit, no system bus",
         [](ScriptedCalls& c, const auto&) { c.serviceWhy = "no system bus (No such file or directory)"; },
         "guard 100000/200000 x2, fifo 1 15, normal 1, normal 2, service?, own group",
         "tappero: clicks run at normal priority (no real-time limit for this user; RealtimeKit: no system bus "
         "(No such file or directory); own scheduling group: started from a terminal): see README \"Busy "
         "machines\""},
        {"no limit, no system bus, started without a terminal: a scheduling group of its own",
         [](ScriptedCalls& c, const auto&) {
             c.serviceWhy = "no system bus (No such file or directory)";
             c.ownGroupAnswer = "";
         },
         "guard 100000/200000 x2, fifo 1 15, normal 1, normal 2, service?, own group",
         "tappero: clicks run at normal priority, in a scheduling group of their own (no real-time limit for this "
         "user; RealtimeKit: no system bus (No such file or directory)): see README \"Busy machines\""},
        {"no limit, RealtimeKit grants real time",
         [](ScriptedCalls& c, const auto& limits) {
             c.service = limits;
             c.realtimeAnswer = "";
         },
         "guard 100000/200000 x2, fifo 1 15, normal 1, normal 2, service?, guard 100000/200000 x2, rtkit rt 1 15, "
         "rtkit rt 2 15",
         "tappero: clicks run at real-time priority (SCHED_RR 15, from RealtimeKit)"},
        {"a service that allows less real time and a lower priority",
         [](ScriptedCalls& c, const auto&) {
             c.service = SchedulingCalls::ServiceLimits{50000, 5, -10};
             c.realtimeAnswer = "";
         },
         "guard 100000/200000 x2, fifo 1 15, normal 1, normal 2, service?, guard 25000/50000 x2, rtkit rt 1 5, "
         "rtkit rt 2 5",
         "tappero: clicks run at real-time priority (SCHED_RR 5, from RealtimeKit)"},
        {"RealtimeKit refuses real time, grants nice",
         [](ScriptedCalls& c, const auto& limits) {
             c.service = limits;
             c.niceAnswer = "";
         },
         "guard 100000/200000 x2, fifo 1 15, normal 1, normal 2, service?, guard 100000/200000 x2, rtkit rt 1 15, "
         "normal 1, normal 2, rtkit nice 1 -15, rtkit nice 2 -15",
         "tappero: clicks run at raised priority (nice -15, from RealtimeKit; no real-time limit for this user; "
         "RealtimeKit real time: org.freedesktop.DBus.Error.AccessDenied): see README \"Busy machines\""},
        {"RealtimeKit refuses both",
         [](ScriptedCalls& c, const auto& limits) { c.service = limits; },
         "guard 100000/200000 x2, fifo 1 15, normal 1, normal 2, service?, guard 100000/200000 x2, rtkit rt 1 15, "
         "normal 1, normal 2, rtkit nice 1 -15, normal 1, normal 2, own group",
         "tappero: clicks run at normal priority (no real-time limit for this user; RealtimeKit real time: "
         "org.freedesktop.DBus.Error.AccessDenied; RealtimeKit nice: org.freedesktop.DBus.Error.AccessDenied; own "
         "scheduling group: started from a terminal): see README \"Busy machines\""},
        {"rtprio given but the kernel refuses the second thread (a container): both back, on down the ladder",
         [](ScriptedCalls& c, const auto&) {
             c.rtprio = 20;
             c.fifoError = 0;
             c.fifoErrorSecond = EPERM;
             c.serviceWhy = "org.freedesktop.DBus.Error.NoReply";
         },
         "guard 100000/200000 x2, fifo 1 15, fifo 2 15, normal 1, normal 2, service?, own group",
         "tappero: clicks run at normal priority (SCHED_FIFO 15: Operation not permitted; RealtimeKit: "
         "org.freedesktop.DBus.Error.NoReply; own scheduling group: started from a terminal): see README \"Busy "
         "machines\""},
    };
    for (const Case& c : cases) {
        ScriptedCalls calls;
        c.setup(calls, desktop);
        const std::string line = SchedulingLadder::Describe(SchedulingLadder::Raise(calls, {1, 2}));
        EXPECT_EQ(Join(calls.log), c.calls) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
    }
}

// A raised thread that spins past RLIMIT_RTTIME's soft limit is put back to the normal policy by
// SIGXCPU and goes on; the process lives, and says so once. In a child process, since the limit can
// only be lowered and real time needs root (CI runs as root).
TEST(SystemScheduling, ARaisedThreadThatSpinsTooLong_DropsToNormalAndGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for SCHED_FIFO";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        SystemScheduling system;
        std::atomic<int> tid{0};
        // Blocks, not spins, until raised: a spin at real time would use up the limit before the
        // main thread, at the normal policy on a busy machine, could say go.
        std::promise<void> go;
        std::shared_future<void> raised = go.get_future().share();
        std::string before, after;
        std::thread spinner([&] {
            tid = CurrentThreadId();
            raised.wait();
            before = ThreadPolicy(CurrentThreadId());
            // Spins well past the soft limit (50 ms), not as far as the hard one (SIGKILL at 2 s).
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
            while (std::chrono::steady_clock::now() < end) {
            }
            after = ThreadPolicy(CurrentThreadId());
        });
        while (tid == 0) std::this_thread::yield();
        system.GuardRealtime(50000, 2000000, {tid});
        if (system.SetFifo(tid, 15) != 0) ::_exit(3);
        go.set_value();
        spinner.join();
        std::fprintf(stderr, "before=%s after=%s\n", before.c_str(), after.c_str());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status) << ": " << out;
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("before=SCHED_FIFO 15 after=SCHED_OTHER"), std::string::npos) << out;
    const std::string told = "clicks go on at normal priority";
    ASSERT_NE(out.find(told), std::string::npos) << out;
    EXPECT_EQ(out.find(told), out.rfind(told)) << "said once: " << out;
}

}  // namespace
}  // namespace tappero::x11
