// Entry point of the native Linux program: the X11 platform and host around the portable program.
// clang-format off
#include "X11Host.h"  // Xlib after the widgets: see X11.h
// clang-format on

#include <cstdio>
#include <string>

#include "TapperoVersion.h"
#include "X11Platform.h"
#include "platform/Error.h"
#include "views/Program.h"

namespace {

const char kHelp[] =
    "Usage: tappero [--input=x11|evdev]\n"
    "       tappero --help | --version\n"
    "An autoclicker for first-person-shooter players: while a chosen key is held, it clicks the\n"
    "mouse button again and again. Without an option it opens its window.\n"
    "\n"
    "      --input=x11    hear the keys and click through the X server (XInput 2, XTest): X11\n"
    "                     games, and at a Wayland desktop the games that run in Xwayland\n"
    "      --input=evdev  read the keyboards and mice from /dev/input and click through a\n"
    "                     uinput device of its own: every game at any desktop, native Wayland\n"
    "                     games included; needs Tappero's udev rule (see the README)\n"
    "                     By default: evdev at a Wayland desktop where it works, else x11.\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/tappero/Settings.ini (by default ~/.config/tappero/Settings.ini).\n";

// Answers the options that need no window and tells whether the program should open its own. Read
// before any display is opened, so that they work over ssh and in scripts with no display at all.
// The program takes no other argument, so that a mistyped option is never silently ignored.
bool ReadOptions(int argc, char** argv, int& exitCode, tappero::x11::InputChoice& input) {
    if (argc < 2) return true;
    const std::string option = argv[1];
    const bool known = option == "--version" || option == "--help" || option == "-h";
    if (known && argc == 2) {
        if (option == "--version")
            std::printf("Tappero %s\n", TAPPERO_VERSION_TEXT);
        else
            std::fputs(kHelp, stdout);
        // A full or closed standard output is a failure, not a silent success.
        exitCode = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        return false;
    }
    if (option.starts_with("--input=") && argc == 2) {
        const std::string value = option.substr(8);
        if (value == "x11" || value == "evdev") {
            input = value == "x11" ? tappero::x11::InputChoice::X11 : tappero::x11::InputChoice::Evdev;
            return true;
        }
        std::fprintf(
            stderr,
            "tappero: --input takes x11 or evdev, not '%s'\nTry 'tappero --help' for more information.\n",
            value.c_str());
        exitCode = 2;
        return false;
    }
    const std::string wrong = known || option.starts_with("--input=") ? argv[2] : option;
    std::fprintf(stderr, "tappero: %s '%s'\nTry 'tappero --help' for more information.\n",
                 wrong.starts_with("-") ? "unknown option" : "unexpected argument", wrong.c_str());
    exitCode = 2;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tappero::x11;
    InputChoice input = InputChoice::Automatic;
    if (int exitCode = 0; !ReadOptions(argc, argv, exitCode, input)) return exitCode;
    try {
        X11Platform os;
        // The key table follows the user's hands from the start: a hotkey pressed before the first
        // tick still flips its toggle bit.
        os.Start("", input);
        // Said once, on the standard error, as soon as it is known: which input is in use, or why
        // a Wayland desktop's games stay out of reach (told in a notice beside the window too).
        if (!os.InputLine().empty()) std::fprintf(stderr, "%s\n", os.InputLine().c_str());
        X11Host host(os);
        // Said once, on the standard error: the player who reads it learns how to get more.
        host.beforeLoop = [&os] {
            std::fprintf(stderr, "%s\n", os.RaiseDeadlineThreads().c_str());
            if (!os.InputNotice().empty()) os.ShowNotice("Tappero", os.InputNotice());
        };
        return tappero::RunTappero(os.Get(), host);
    } catch (const tappero::Error& e) {
        std::fprintf(stderr, "tappero: %s\n", e.what());
        return 1;
    }
}
