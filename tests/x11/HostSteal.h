// The share of the machine's CPU time that the host of its virtual machine kept for others over a
// test's timed part (/proc/stat's steal), as the Python harness judges it. A virtual CPU that the
// host does not run meets no deadline whatever the program does, so above kStolenLimitPercent the
// timed expectations are not judged and the test says so; what is not timed still is.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

namespace tappero::x11 {

class HostSteal {
public:
    static constexpr double kStolenLimitPercent = 10.0;

    HostSteal() { Read(total0_, steal0_); }

    double Percent() const {
        long long total = 0, steal = 0;
        Read(total, steal);
        return total > total0_ ? 100.0 * double(steal - steal0_) / double(total - total0_) : 0.0;
    }

    // True when the timing can be judged; otherwise prints why not.
    bool Judged() const {
        const double percent = Percent();
        if (percent <= kStolenLimitPercent) return true;
        std::printf("timing not judged: the host kept %.0f %% of the CPU\n", percent);
        return false;
    }

private:
    static void Read(long long& total, long long& steal) {
        std::ifstream stat("/proc/stat");
        std::string cpu;
        long long field[8] = {};
        stat >> cpu;
        for (long long& f : field) stat >> f;
        total = 0;
        for (long long f : field) total += f;
        steal = field[7];
    }

    long long total0_ = 0, steal0_ = 0;
};

}  // namespace tappero::x11
