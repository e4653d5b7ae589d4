// The user's hands for the end-to-end tests and the bench: physical input through Xvfb's own
// keyboard and mouse devices, read as commands from standard input, one a line:
//     key <keysym name> down|up
//     button <n> down|up
// After each it prints the times on the monotonic clock just before it was sent and when the server
// had taken it: "done <sent> <taken>".
#include "../Hands.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

namespace {
double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
}  // namespace

int main() {
    tappero::testing::Hands hands;
    if (!hands.ok()) {
        std::fprintf(stderr, "hands: Xvfb's keyboard and mouse devices were not found\n");
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string what, which, state;
        in >> what >> which >> state;
        const bool down = state == "down";
        const double sent = Now();
        if (what == "key") {
            const KeySym keysym = XStringToKeysym(which.c_str());
            if (keysym == NoSymbol) {
                std::printf("error unknown key %s\n", which.c_str());
                std::fflush(stdout);
                continue;
            }
            hands.Key(keysym, down);
        } else if (what == "button") {
            hands.Button(static_cast<unsigned>(std::stoul(which)), down);
        } else {
            std::printf("error %s\n", line.c_str());
            std::fflush(stdout);
            continue;
        }
        std::printf("done %.6f %.6f\n", sent, Now());
        std::fflush(stdout);
    }
    return 0;
}
