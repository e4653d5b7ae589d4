// A stand-in for the game a player keeps focused while Tappero clicks into it. It logs every
// mouse button and key event it receives, one flushed line each, stamped with the performance
// counter in milliseconds so that the test can compare its times with those of other processes.
//
//   GameTarget.exe <log path> <left> <top> <width> <height>
//
// Line format: "<ms> <source> <event> <code> <injected>", where source is MSG (the window's own
// messages) or HOOK (low-level hooks on a thread of their own, which time clicks more reliably
// than the message queue does under load), event is LDOWN, LUP, RDOWN, RUP, KEYDOWN or KEYUP,
// code is the virtual-key code (0 for mouse events) and injected is 1 for synthesized input.
#include <windows.h>
// after windows.h
#include <mmsystem.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

FILE* g_log = nullptr;
CRITICAL_SECTION g_logLock;
LARGE_INTEGER g_frequency;

double NowMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(g_frequency.QuadPart);
}

// Both the window thread and the hook thread write, so each line is written and flushed whole.
void Log(double ms, const char* source, const char* event, unsigned code, bool injected) {
    EnterCriticalSection(&g_logLock);
    std::fprintf(g_log, "%.3f %s %s %u %d\n", ms, source, event, code, injected ? 1 : 0);
    std::fflush(g_log);
    LeaveCriticalSection(&g_logLock);
}

LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const double ms = NowMs();
        const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        const bool injected = (info->flags & LLMHF_INJECTED) != 0;
        switch (wParam) {
            case WM_LBUTTONDOWN: Log(ms, "HOOK", "LDOWN", 0, injected); break;
            case WM_LBUTTONUP: Log(ms, "HOOK", "LUP", 0, injected); break;
            case WM_RBUTTONDOWN: Log(ms, "HOOK", "RDOWN", 0, injected); break;
            case WM_RBUTTONUP: Log(ms, "HOOK", "RUP", 0, injected); break;
            default: break;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const double ms = NowMs();
        const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const bool injected = (info->flags & LLKHF_INJECTED) != 0;
        const bool up = wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
        Log(ms, "HOOK", up ? "KEYUP" : "KEYDOWN", info->vkCode, injected);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

DWORD WINAPI HookThread(LPVOID) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, MouseHook, instance, 0);
    HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHook, instance, 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (mouse) UnhookWindowsHookEx(mouse);
    if (keyboard) UnhookWindowsHookEx(keyboard);
    return 0;
}

// A window message does not say whether its input was synthesized, so MSG lines always say 0;
// the HOOK lines of the same events tell Tappero's clicks from the test's own.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const double ms = NowMs();
    switch (message) {
        case WM_LBUTTONDOWN: Log(ms, "MSG", "LDOWN", 0, false); return 0;
        case WM_LBUTTONUP: Log(ms, "MSG", "LUP", 0, false); return 0;
        case WM_RBUTTONDOWN: Log(ms, "MSG", "RDOWN", 0, false); return 0;
        case WM_RBUTTONUP: Log(ms, "MSG", "RUP", 0, false); return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: Log(ms, "MSG", "KEYDOWN", static_cast<unsigned>(wParam), false); return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP: Log(ms, "MSG", "KEYUP", static_cast<unsigned>(wParam), false); return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            HBRUSH brush = CreateSolidBrush(RGB(40, 90, 40));
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Plays a moment of silence, so that Wine's sound system is up before the test starts: the
// first sound of a Wine session can take about 2 s to start, and the program that plays it
// waits that long. A game has its sound running anyway.
void WarmUpSound() {
    constexpr DWORD kSamples = 441;  // 10 ms at 44.1 kHz, 8-bit mono
    static BYTE wave[44 + kSamples];
    auto put32 = [](BYTE* at, DWORD value) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
    };
    std::memcpy(wave, "RIFF", 4);
    put32(wave + 4, 36 + kSamples);
    std::memcpy(wave + 8, "WAVEfmt ", 8);
    put32(wave + 16, 16);
    put32(wave + 20, 1 | (1 << 16));  // PCM, one channel
    put32(wave + 24, 44100);
    put32(wave + 28, 44100);
    put32(wave + 32, 1 | (8 << 16));  // block align 1, 8 bits
    std::memcpy(wave + 36, "data", 4);
    put32(wave + 40, kSamples);
    std::memset(wave + 44, 0x80, kSamples);
    PlaySoundW(reinterpret_cast<LPCWSTR>(wave), nullptr, SND_MEMORY | SND_SYNC | SND_NODEFAULT);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 6) {
        MessageBoxW(nullptr, L"usage: GameTarget.exe <log> <left> <top> <width> <height>", L"GameTarget",
                    MB_OK);
        return 2;
    }
    g_log = _wfopen(argv[1], L"w");
    if (g_log == nullptr) return 3;
    InitializeCriticalSection(&g_logLock);
    QueryPerformanceFrequency(&g_frequency);
    const int left = _wtoi(argv[2]);
    const int top = _wtoi(argv[3]);
    const int width = _wtoi(argv[4]);
    const int height = _wtoi(argv[5]);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"TapperoE2eGameTarget";
    RegisterClassW(&windowClass);
    // A popup has no frame, so the client area is exactly where the test asked for it.
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Game target", WS_POPUP | WS_VISIBLE, left,
                                  top, width, height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 4;

    CreateThread(nullptr, 0, HookThread, nullptr, 0, nullptr);
    SetForegroundWindow(window);
    WarmUpSound();
    Log(NowMs(), "MSG", "READY", 0, false);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::fclose(g_log);
    return 0;
}
