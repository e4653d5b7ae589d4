#include "Scheduling.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef SCHED_RESET_ON_FORK
#define SCHED_RESET_ON_FORK 0x40000000
#endif

namespace tappero::x11 {

namespace {

template <typename Ask>
bool AllGranted(const std::vector<int>& tids, Ask ask) {
    for (int tid : tids)
        if (!ask(tid)) return false;
    return true;
}

// Threads that got a step are put back when another thread of the same step did not: both run at
// one level or neither does.
void BackToNormal(SchedulingCalls& calls, const std::vector<int>& tids) {
    for (int tid : tids) calls.SetNormal(tid);
}

}  // namespace

SchedulingGrant SchedulingLadder::Raise(SchedulingCalls& calls, const std::vector<int>& tids) {
    SchedulingGrant grant;

    // 1. A real-time limit of the user's own (root passes whatever the limit says).
    const int limit = calls.RealtimePriorityLimit();
    const int fifoPriority = limit > 0 ? std::min(kPriority, limit) : kPriority;
    calls.GuardRealtime(kRealtimeHardUs / 2, kRealtimeHardUs, tids);
    int error = 0;
    if (AllGranted(tids, [&](int tid) { return (error = calls.SetFifo(tid, fifoPriority)) == 0; })) {
        grant.kind = SchedulingGrant::Kind::Fifo;
        grant.level = fifoPriority;
        return grant;
    }
    BackToNormal(calls, tids);
    grant.why = limit > 0 ? "SCHED_FIFO " + std::to_string(fifoPriority) + ": " + std::strerror(error)
                          : "no real-time limit for this user";

    // 2. RealtimeKit.
    std::string why;
    const std::optional<SchedulingCalls::ServiceLimits> service = calls.ServiceLimitsOrWhy(why);
    if (!service) grant.why += "; RealtimeKit: " + why;
    if (service && AskService(calls, *service, tids, grant)) return grant;

    // 3. A scheduling group of its own.
    why = calls.OwnSchedulingGroup();
    if (why.empty()) {
        grant.kind = SchedulingGrant::Kind::OwnGroup;
    } else {
        grant.why += "; own scheduling group: " + why;
    }
    return grant;
}

bool SchedulingLadder::AskService(SchedulingCalls& calls, const SchedulingCalls::ServiceLimits& limits,
                                  const std::vector<int>& tids, SchedulingGrant& grant) {
    std::string why;
    if (limits.maxPriority > 0 && limits.maxRealtimeUs > 0) {
        const int priority = std::min(kPriority, limits.maxPriority);
        // The service refuses a process whose hard limit is above its own maximum.
        const int64_t hardUs = std::min(kRealtimeHardUs, limits.maxRealtimeUs);
        calls.GuardRealtime(hardUs / 2, hardUs, tids);
        if (AllGranted(tids, [&](int tid) { return (why = calls.ServiceRealtime(tid, priority)).empty(); })) {
            grant.kind = SchedulingGrant::Kind::ServiceRealtime;
            grant.level = priority;
            grant.why.clear();
            return true;
        }
        BackToNormal(calls, tids);
        grant.why += "; RealtimeKit real time: " + why;
    }
    if (limits.minNice < 0) {
        const int nice = std::max(kNice, limits.minNice);
        if (AllGranted(tids, [&](int tid) { return (why = calls.ServiceHighPriority(tid, nice)).empty(); })) {
            grant.kind = SchedulingGrant::Kind::ServiceNice;
            grant.level = nice;
            return true;
        }
        BackToNormal(calls, tids);
        grant.why += "; RealtimeKit nice: " + why;
    }
    return false;
}

std::string SchedulingLadder::Describe(const SchedulingGrant& grant) {
    const std::string level = std::to_string(grant.level);
    switch (grant.kind) {
        case SchedulingGrant::Kind::Fifo: return "tappero: clicks run at real-time priority (SCHED_FIFO " + level + ")";
        case SchedulingGrant::Kind::ServiceRealtime:
            return "tappero: clicks run at real-time priority (SCHED_RR " + level + ", from RealtimeKit)";
        case SchedulingGrant::Kind::ServiceNice:
            return "tappero: clicks run at raised priority (nice " + level + ", from RealtimeKit; " + grant.why +
                   "): see README \"Busy machines\"";
        case SchedulingGrant::Kind::OwnGroup:
            return "tappero: clicks run at normal priority, in a scheduling group of their own (" + grant.why +
                   "): see README \"Busy machines\"";
        case SchedulingGrant::Kind::Normal: break;
    }
    return "tappero: clicks run at normal priority (" + grant.why + "): see README \"Busy machines\"";
}

// ---- the system's calls ----

namespace {

// The threads that SIGXCPU puts back to the normal policy; written before any of them is raised.
constexpr size_t kMaxGuarded = 8;
std::array<std::atomic<int>, kMaxGuarded> g_guarded{};
std::atomic<bool> g_toldDemoted{false};

// A raised thread ran RLIMIT_RTTIME's soft limit without blocking: something spins that should
// not. Every raised thread goes back to the normal policy (a lowering needs no privilege), which
// also ends the count towards the hard limit's SIGKILL; the clicks go on at normal priority.
// Only async-signal-safe calls here.
void OnRealtimeOverrun(int) {
    const int saved = errno;
    const sched_param normal{};
    for (const auto& tid : g_guarded)
        if (const int id = tid.load(std::memory_order_relaxed); id > 0)
            ::syscall(SYS_sched_setscheduler, id, SCHED_OTHER, &normal);
    if (!g_toldDemoted.exchange(true)) {
        static const char kText[] =
            "tappero: a click thread ran too long without a pause at real-time priority; clicks go on at "
            "normal priority\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    }
    errno = saved;
}

// Owns a message of sd-bus.
struct Message {
    sd_bus_message* m = nullptr;
    ~Message() { sd_bus_message_unref(m); }
};
struct BusError {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&e); }
    std::string Name(int r) const { return e.name ? e.name : std::strerror(-r); }
};

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";
// The service answers within milliseconds; a bus that holds the call longer is not waited for.
constexpr uint64_t kCallTimeoutUs = 1000000;

}  // namespace

int CurrentThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }

std::string ThreadPolicy(int tid) {
    const int policy = ::sched_getscheduler(tid);
    sched_param param{};
    ::sched_getparam(tid, &param);
    switch (policy & ~SCHED_RESET_ON_FORK) {
        case SCHED_FIFO: return "SCHED_FIFO " + std::to_string(param.sched_priority);
        case SCHED_RR: return "SCHED_RR " + std::to_string(param.sched_priority);
        case SCHED_OTHER: {
            errno = 0;
            const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
            return nice != 0 && errno == 0 ? "nice " + std::to_string(nice) : "SCHED_OTHER";
        }
        default: return "policy " + std::to_string(policy);
    }
}

SystemScheduling::~SystemScheduling() { sd_bus_flush_close_unref(bus_); }

int SystemScheduling::RealtimePriorityLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
    return limit.rlim_cur == RLIM_INFINITY ? 99 : static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 99));
}

void SystemScheduling::GuardRealtime(int64_t softUs, int64_t hardUs, const std::vector<int>& tids) {
    size_t i = 0;
    for (int tid : tids)
        if (i < kMaxGuarded) g_guarded[i++].store(tid, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_handler = &OnRealtimeOverrun;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXCPU, &action, nullptr);
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTTIME, &limit) != 0) return;
    // Only ever lowered: a lower limit that someone set stays.
    limit.rlim_max = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(hardUs));
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(softUs));
    ::setrlimit(RLIMIT_RTTIME, &limit);
}

int SystemScheduling::SetFifo(int tid, int priority) {
    const sched_param param{priority};
    return ::sched_setscheduler(tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0 ? 0 : errno;
}

void SystemScheduling::SetNormal(int tid) {
    const sched_param param{};
    ::sched_setscheduler(tid, SCHED_OTHER, &param);
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 0);
}

bool SystemScheduling::Connect(std::string& why) {
    if (bus_) return true;
    const int r = sd_bus_open_system(&bus_);
    if (r < 0) {
        bus_ = nullptr;
        why = std::string("no system bus (") + std::strerror(-r) + ")";
        return false;
    }
    return true;
}

std::optional<SchedulingCalls::ServiceLimits> SystemScheduling::ServiceLimitsOrWhy(std::string& why) {
    if (!Connect(why)) return std::nullopt;
    ServiceLimits limits;
    auto read = [&](const char* name, char type, void* out) {
        Message call, reply;
        BusError error;
        int r = sd_bus_message_new_method_call(bus_, &call.m, kService, kObject, "org.freedesktop.DBus.Properties",
                                               "Get");
        if (r >= 0) r = sd_bus_message_append(call.m, "ss", kService, name);
        if (r >= 0) r = sd_bus_call(bus_, call.m, kCallTimeoutUs, &error.e, &reply.m);
        if (r >= 0) r = sd_bus_message_enter_container(reply.m, 'v', std::string(1, type).c_str());
        if (r >= 0) r = sd_bus_message_read_basic(reply.m, type, out);
        if (r < 0) why = error.Name(r);
        return r >= 0;
    };
    int64_t maxUs = 0;
    int32_t priority = 0, nice = 0;
    if (!read("RTTimeUSecMax", 'x', &maxUs) || !read("MaxRealtimePriority", 'i', &priority) ||
        !read("MinNiceLevel", 'i', &nice))
        return std::nullopt;
    limits.maxRealtimeUs = maxUs;
    limits.maxPriority = priority;
    limits.minNice = nice;
    return limits;
}

namespace {

std::string CallService(sd_bus* bus, const char* method, const char* types, uint64_t tid, int32_t value) {
    if (!bus) return "no system bus";
    Message call, reply;
    BusError error;
    int r = sd_bus_message_new_method_call(bus, &call.m, kService, kObject, kService, method);
    if (r >= 0) {
        r = types[1] == 'u' ? sd_bus_message_append(call.m, types, tid, static_cast<uint32_t>(value))
                            : sd_bus_message_append(call.m, types, tid, value);
    }
    if (r >= 0) r = sd_bus_call(bus, call.m, kCallTimeoutUs, &error.e, &reply.m);
    return r >= 0 ? std::string() : error.Name(r);
}

}  // namespace

std::string SystemScheduling::ServiceRealtime(int tid, int priority) {
    return CallService(bus_, "MakeThreadRealtime", "tu", static_cast<uint64_t>(tid), priority);
}

std::string SystemScheduling::ServiceHighPriority(int tid, int nice) {
    return CallService(bus_, "MakeThreadHighPriority", "ti", static_cast<uint64_t>(tid), nice);
}

std::string SystemScheduling::OwnSchedulingGroup() {
    char enabled = '0';
    if (FILE* f = std::fopen("/proc/sys/kernel/sched_autogroup_enabled", "r")) {
        if (std::fread(&enabled, 1, 1, f) != 1) enabled = '0';
        std::fclose(f);
    }
    if (enabled != '1') return "this kernel does not group sessions";
    if (::getsid(0) == ::getpid()) return {};
    // A controlling terminal means a player who may end the program there with Ctrl+C: it stays in
    // the terminal's session.
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
        ::close(tty);
        return "started from a terminal";
    }
    if (::setsid() < 0) return std::string("setsid: ") + std::strerror(errno);
    return {};
}

}  // namespace tappero::x11
