// Entry point of the native Linux program: the X11 platform and host around the portable program.
// clang-format off
#include "X11Host.h"  // Xlib after the widgets: see X11.h
// clang-format on

#include <cstdio>
#include <string>

#include "X11Platform.h"
#include "platform/Error.h"
#include "views/Program.h"

int main(int argc, char** argv) {
    using namespace tappero::x11;
    std::string arguments;
    for (int i = 1; i < argc; ++i) arguments += (i > 1 ? " " : "") + std::string(argv[i]);
    try {
        X11Platform os;
        // The key table follows the user's hands from the start: a hotkey pressed before the first
        // tick still flips its toggle bit.
        os.Start();
        X11Host host(os);
        // Said once, on the standard error: the player who reads it learns how to get more.
        host.beforeLoop = [&os] { std::fprintf(stderr, "%s\n", os.RaiseDeadlineThreads().c_str()); };
        return tappero::RunTappero(os.Get(), host, arguments);
    } catch (const tappero::Error& e) {
        std::fprintf(stderr, "tappero: %s\n", e.what());
        return 1;
    }
}
