// What Wine itself costs, for the benchmark to set beside Tappero's figures: the floors that no
// program can go below on this system. Every answer is one line of JSON on stdout.
//
//   WineFloor.exe timer <ms> <seconds>   a shown window whose window timer ticks every <ms> and does
//                                        nothing else: the idle cost of any program that draws at
//                                        that pace (the benchmark measures it from outside)
//   WineFloor.exe strip <ms> <seconds>   the same, and at each tick a 217 x 25 strip with a line of text
//                                        2 pixels further left is drawn in memory and put on the window,
//                                        as a scrolling status banner is: the least such a banner costs
//   WineFloor.exe waits                  how late a high-resolution waitable timer wakes
//   WineFloor.exe sendinput <ms> <s>     left clicks every <ms> (a plain Sleep) for <s> seconds, with a
//                                        low-level mouse hook in this process, as Tappero has one:
//                                        what one synthesized mouse event costs (and, measured from
//                                        outside, what such clicks cost the process and the system)
//   WineFloor.exe beat <ms> <seconds>    left clicks at the cursor on an exact beat (a busy wait),
//                                        with such a hook: the best intervals a program can give
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

LARGE_INTEGER g_frequency;

double NowUs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(g_frequency.QuadPart);
}

void Emit(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// "name":{"median":..,"p99":..} in milliseconds.
void EmitStats(const char* name, std::vector<double> us) {
    std::sort(us.begin(), us.end());
    const auto at = [&](double f) {
        return us[std::min(us.size() - 1, static_cast<size_t>(f * (us.size() - 1)))];
    };
    char line[200];
    std::snprintf(line, sizeof line, "{\"%s\":{\"median\":%.3f,\"p99\":%.3f,\"n\":%zu}}", name,
                  at(0.5) / 1000, at(0.99) / 1000, us.size());
    Emit(line);
}

// The strip mode's banner: its picture in memory, and where its text stands.
struct Strip {
    bool on = false;
    int left = 0;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
};
Strip g_strip;

void DrawStrip(HWND window) {
    constexpr int kW = 217, kH = 25;
    if (!g_strip.dc) {
        HDC screen = GetDC(nullptr);
        g_strip.dc = CreateCompatibleDC(screen);
        g_strip.bitmap = CreateCompatibleBitmap(screen, kW, kH);
        ReleaseDC(nullptr, screen);
        SelectObject(g_strip.dc, g_strip.bitmap);
        g_strip.font =
            CreateFontW(-15, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, RUSSIAN_CHARSET, 0, 0, 0, 0, L"Arial");
        SelectObject(g_strip.dc, g_strip.font);
        SetBkMode(g_strip.dc, TRANSPARENT);
        SetTextColor(g_strip.dc, RGB(255, 0, 0));
    }
    g_strip.left = g_strip.left <= -215 ? 215 : g_strip.left - 2;
    RECT all{0, 0, kW, kH};
    HBRUSH back = CreateSolidBrush(RGB(32, 32, 48));
    FillRect(g_strip.dc, &all, back);
    DeleteObject(back);
    RECT text{g_strip.left, 0, g_strip.left + kW, kH};
    DrawTextW(g_strip.dc, L"\x0412\x041a\x041b\x042e\x0427\x0415\x041d", -1, &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    GdiFlush();
    HDC dc = GetDC(window);
    BitBlt(dc, 0, 176, kW, kH, g_strip.dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && g_strip.on) {
        DrawStrip(window);
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int Timer(UINT ms, double seconds) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TapperoWineFloor";
    RegisterClassW(&wc);
    HWND window = CreateWindowW(wc.lpszClassName, L"Wine floor", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 900,
                                100, 223, 352, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    SetTimer(window, 1, ms, nullptr);
    Emit("{\"ready\":true}");
    const double end = NowUs() + seconds * 1e6;
    int ticks = 0;
    MSG msg;
    while (NowUs() < end && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) ++ticks;
        DispatchMessageW(&msg);
    }
    char line[80];
    std::snprintf(line, sizeof line, "{\"ticks_per_second\":%.1f}", ticks / seconds);
    Emit(line);
    return 0;
}

int Waits() {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, 2 /* high resolution */, TIMER_ALL_ACCESS);
    if (!timer) timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    for (const int ms : {1, 10}) {
        std::vector<double> late;
        for (int i = 0; i < (ms == 1 ? 500 : 150); ++i) {
            LARGE_INTEGER due;
            due.QuadPart = -10000LL * ms;
            const double start = NowUs();
            SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
            WaitForSingleObject(timer, INFINITE);
            late.push_back(NowUs() - start - 1000.0 * ms);
        }
        EmitStats(ms == 1 ? "timer_1ms_late" : "timer_10ms_late", late);
    }
    CloseHandle(timer);
    return 0;
}

constexpr ULONG_PTR kOwnTag = 0x466C6F72;  // "Flor"

LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam) {
    // What Tappero's hook does with its own events: look, and pass them on.
    if (code == HC_ACTION) (void)reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->dwExtraInfo;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

DWORD WINAPI HookThread(void* ready) {
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, MouseHook, GetModuleHandleW(nullptr), 0);
    SetEvent(static_cast<HANDLE>(ready));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (hook) UnhookWindowsHookEx(hook);
    return 0;
}

// Runs `body` with a low-level mouse hook on a thread of this process, as Tappero has one: every
// synthesized event then waits for it.
template <class Body>
void WithMouseHook(Body body) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD hookThreadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, HookThread, ready, 0, &hookThreadId);
    WaitForSingleObject(ready, INFINITE);
    body();
    PostThreadMessageW(hookThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(ready);
}

double SendMouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.dwExtraInfo = kOwnTag;
    const double start = NowUs();
    SendInput(1, &input, sizeof input);
    return NowUs() - start;
}

int SendInputs(int ms, double seconds) {
    std::vector<double> costs;
    WithMouseHook([&] {
        const double end = NowUs() + seconds * 1e6;
        while (NowUs() < end) {
            costs.push_back(SendMouse(MOUSEEVENTF_LEFTDOWN));
            costs.push_back(SendMouse(MOUSEEVENTF_LEFTUP));
            Sleep(static_cast<DWORD>(ms));
        }
    });
    EmitStats("sendinput", costs);
    return 0;
}

int Beat(int ms, double seconds) {
    int clicks = 0;
    WithMouseHook([&] {
        const double end = NowUs() + seconds * 1e6;
        for (double next = NowUs(); next < end; next += 1000.0 * ms) {
            while (NowUs() < next) {
                if (next - NowUs() > 2000) Sleep(1);
            }
            SendMouse(MOUSEEVENTF_LEFTDOWN);
            SendMouse(MOUSEEVENTF_LEFTUP);
            ++clicks;
        }
    });
    char line[80];
    std::snprintf(line, sizeof line, "{\"beat_clicks\":%d}", clicks);
    Emit(line);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    QueryPerformanceFrequency(&g_frequency);
    const wchar_t* command = argc > 1 ? argv[1] : L"";
    if (std::wcscmp(command, L"timer") == 0 && argc == 4)
        return Timer(static_cast<UINT>(_wtoi(argv[2])), _wtof(argv[3]));
    if (std::wcscmp(command, L"strip") == 0 && argc == 4) {
        g_strip.on = true;
        return Timer(static_cast<UINT>(_wtoi(argv[2])), _wtof(argv[3]));
    }
    if (std::wcscmp(command, L"waits") == 0) return Waits();
    if (std::wcscmp(command, L"sendinput") == 0 && argc == 4)
        return SendInputs(_wtoi(argv[2]), _wtof(argv[3]));
    if (std::wcscmp(command, L"beat") == 0 && argc == 4) return Beat(_wtoi(argv[2]), _wtof(argv[3]));
    std::fputs(
        "usage: WineFloor.exe timer|strip <ms> <seconds> | waits | sendinput <ms> <seconds> | beat <ms> "
        "<seconds>\n",
        stderr);
    return 2;
}
