// Entry point of Tappero.exe: the Windows platform and host around the portable program.

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <commctrl.h>

#include "views/Program.h"
#include "MmcssTask.h"
#include "WideText.h"
#include "Win32Host.h"
#include "Win32Platform.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int) {
    using namespace tappero::win32;
    OptOutOfTimerThrottling();

    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);

    try {
        // The click rounds run on this thread: they wait for each click's deadline and send it.
        const MmcssTask boost;
        Win32Platform os;
        // The key table must follow the user's hands from the start: a hotkey pressed before
        // the first tick still flips its toggle bit.
        os.Keys().Start();
        Win32Host host(os, instance);
        return tappero::RunTappero(os.Get(), host, Narrow(arguments ? arguments : L""));
    } catch (...) {
        // The program's own errors are shown by its general error handler; what reaches here
        // is a failure of the start-up itself, and the exit code stays 0 as on every path.
        return 0;
    }
}
