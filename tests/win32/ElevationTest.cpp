// The game-above-us query, the wait for a replaced copy and the notice balloon on the real API.
// Under Wine every process runs at one level, so the "above" answer itself can only be seen on
// Windows; what is checked here is that the queries are real and cheap, and that the notice
// leaves the focus where it was.
// clang-format off
#include "Win32.h"
// clang-format on

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "NoticeBalloon.h"
#include "UniqueHandle.h"
#include "Win32Elevation.h"

namespace tappero::win32 {
namespace {

UniqueWindow ShownWindow(const wchar_t* title) {
    HWND w = ::CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                               nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetForegroundWindow(w);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    return UniqueWindow(w);
}

TEST(Win32Elevation, OurOwnWindowInFront_IsOurProcess_AtOurLevel) {
    Win32Elevation elevation;
    UniqueWindow window = ShownWindow(L"game");
    ASSERT_EQ(::GetForegroundWindow(), window.Get());
    const platform::ForegroundProcess front = elevation.Foreground();
    EXPECT_EQ(front.id, ::GetCurrentProcessId());
    EXPECT_FALSE(front.above);
    EXPECT_EQ(elevation.Foreground(), front);  // asked again: the same, from what it kept
    EXPECT_GE(IntegrityLevelOf(::GetCurrentProcess()), 0);
}

// Starting a Windows process under Wine takes a second on a quiet machine and ten times that when a
// busy one is also starting others: the waits below only bound a hang.
constexpr DWORD kProcessStartMs = 60000;

TEST(Win32Elevation, WaitForExit_ReturnsWhenTheProcessEnds_AndAtOnceForNone) {
    Win32Elevation elevation;
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION started{};
    wchar_t command[] = L"cmd.exe /c exit 0";
    ASSERT_TRUE(::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                 nullptr, &startup, &started));
    UniqueKernelHandle process(started.hProcess), thread(started.hThread);
    elevation.WaitForExit(started.dwProcessId, kProcessStartMs);
    EXPECT_EQ(::WaitForSingleObject(process.Get(), 0), WAIT_OBJECT_0);

    const DWORD before = ::GetTickCount();
    elevation.WaitForExit(0xFFFFFFF0u, kProcessStartMs);  // no such process
    EXPECT_LT(::GetTickCount() - before, 1000u);
}

// Wine asks nobody for consent, so there the elevated copy simply starts: this test program
// again, only listing its tests, which leaves a file that shows it ran.
TEST(Win32Elevation, StartElevatedCopy_StartsThisExecutableAgain_WithTheArguments) {
    Win32Elevation elevation;
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring report = std::wstring(temp) + L"tappero-elevated-copy.xml";
    ::DeleteFileW(report.c_str());
    std::string arguments = "--gtest_list_tests --gtest_output=xml:";
    for (wchar_t c : report) arguments += static_cast<char>(c);  // %TEMP% is ASCII under test
    const bool started = elevation.StartElevatedCopy(arguments);
    std::printf("running elevated: %d, elevated copy started: %d\n", elevation.RunningElevated(), started);
    ASSERT_TRUE(started);
    DWORD waited = 0;
    while (::GetFileAttributesW(report.c_str()) == INVALID_FILE_ATTRIBUTES && waited < kProcessStartMs) {
        ::Sleep(100);
        waited += 100;
    }
    EXPECT_NE(::GetFileAttributesW(report.c_str()), INVALID_FILE_ATTRIBUTES);
    ::DeleteFileW(report.c_str());
}

TEST(NoticeBalloon, Shows_WithoutTakingTheFocusFromTheWindowInFront) {
    UniqueWindow game = ShownWindow(L"game");
    UniqueWindow anchor = ShownWindow(L"anchor");
    ::SetForegroundWindow(game.Get());
    ASSERT_EQ(::GetForegroundWindow(), game.Get());

    NoticeBalloon notice;
    notice.Show(anchor.Get(), L"Tappero", L"notice text");
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);

    EXPECT_EQ(::GetForegroundWindow(), game.Get());
    HWND balloon = ::FindWindowW(TOOLTIPS_CLASSW, nullptr);
    bool shown = false;
    for (; balloon; balloon = ::FindWindowExW(nullptr, balloon, TOOLTIPS_CLASSW, nullptr))
        shown = shown || ::IsWindowVisible(balloon);
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace tappero::win32
