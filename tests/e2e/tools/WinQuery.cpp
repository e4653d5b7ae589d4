// The end-to-end tests' eyes and hands inside Wine: it reports windows as the Windows API sees
// them and starts, closes and waits for processes. Every answer is one line of JSON on stdout
// (UTF-8), flushed at once so that a test can read events as they happen.
//
//   WinQuery.exe find <class>                  the top-level window of that class
//   WinQuery.exe list                          all top-level windows with their child controls
//   WinQuery.exe press <caption> <button>      clicks a button of the window with that caption
//   WinQuery.exe close <class>                 asks the window of that class to close
//   WinQuery.exe show <class> minimize|restore minimises or restores the window of that class
//   WinQuery.exe kill <pid>                    ends a process at once
//   WinQuery.exe spawn [--wait-class <class>] <exe> [args...]
//       starts a process; reports {"event":"pid"}, then {"event":"window"} when a visible window of
//       that class belonging to it exists (milliseconds since the start), then {"event":"exit"}
//       with its exit code.
#include <windows.h>
// after windows.h
#include <mmsystem.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

LARGE_INTEGER g_frequency;

double NowMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(g_frequency.QuadPart);
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

std::string Json(const std::wstring& text) {
    std::string result = "\"";
    for (char c : Utf8(text)) {
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            result += escaped;
        } else {
            result += c;
        }
    }
    return result + "\"";
}

void Emit(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::wstring TextOf(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

std::wstring ClassOf(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

std::string Describe(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    RECT outer{};
    GetWindowRect(window, &outer);
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    char numbers[512];
    std::snprintf(numbers, sizeof numbers,
                  "\"hwnd\":%lu,\"pid\":%lu,\"visible\":%s,\"iconic\":%s,\"enabled\":%s,"
                  "\"window\":[%ld,%ld,%ld,%ld],"
                  "\"client\":[%ld,%ld],\"client_origin\":[%ld,%ld]",
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)),
                  static_cast<unsigned long>(pid), IsWindowVisible(window) ? "true" : "false",
                  IsIconic(window) ? "true" : "false", IsWindowEnabled(window) ? "true" : "false", outer.left,
                  outer.top, outer.right - outer.left, outer.bottom - outer.top, client.right - client.left,
                  client.bottom - client.top, origin.x, origin.y);
    return "\"class\":" + Json(ClassOf(window)) + ",\"caption\":" + Json(TextOf(window)) + "," + numbers;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> windows;
    EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

int Find(const wchar_t* className) {
    HWND window = FindWindowW(className, nullptr);
    if (window == nullptr) {
        Emit("{\"found\":false}");
        return 1;
    }
    Emit("{\"found\":true," + Describe(window) + "}");
    return 0;
}

int List() {
    std::string line = "[";
    bool first = true;
    for (HWND window : TopLevelWindows()) {
        line += first ? "{" : ",{";
        first = false;
        line += Describe(window) + ",\"children\":[";
        bool firstChild = true;
        for (HWND child : ChildWindows(window)) {
            line += firstChild ? "" : ",";
            firstChild = false;
            line += "{\"class\":" + Json(ClassOf(child)) + ",\"text\":" + Json(TextOf(child)) + "}";
        }
        line += "]}";
    }
    Emit(line + "]");
    return 0;
}

// Compares a button's text with the wanted one, ignoring the '&' that marks its access key.
bool SameButtonText(const std::wstring& text, const wchar_t* wanted) {
    std::wstring plain;
    for (wchar_t c : text)
        if (c != L'&') plain += c;
    return plain == wanted;
}

int Press(const wchar_t* caption, const wchar_t* buttonText) {
    for (HWND window : TopLevelWindows()) {
        if (TextOf(window) != caption) continue;
        for (HWND child : ChildWindows(window)) {
            if (SameButtonText(TextOf(child), buttonText)) {
                // The notification a real click on the button sends, posted so that the box's
                // own loop handles it; BM_CLICK would need the button to be under the cursor.
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), BN_CLICKED),
                             reinterpret_cast<LPARAM>(child));
                Emit("{\"pressed\":true}");
                return 0;
            }
        }
    }
    Emit("{\"pressed\":false}");
    return 1;
}

int Close(const wchar_t* className) {
    HWND window = FindWindowW(className, nullptr);
    if (window == nullptr) {
        Emit("{\"closed\":false}");
        return 1;
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    Emit("{\"closed\":true}");
    return 0;
}

int Show(const wchar_t* className, const wchar_t* how) {
    HWND window = FindWindowW(className, nullptr);
    const int command = std::wcscmp(how, L"minimize") == 0  ? SW_MINIMIZE
                        : std::wcscmp(how, L"restore") == 0 ? SW_RESTORE
                                                            : -1;
    if (window == nullptr || command < 0) {
        Emit("{\"shown\":false}");
        return 1;
    }
    // As the user's click on the task bar: the window's own thread does it.
    ShowWindowAsync(window, command);
    Emit("{\"shown\":true}");
    return 0;
}

int Kill(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    const bool killed = process != nullptr && TerminateProcess(process, 1);
    if (process) CloseHandle(process);
    Emit(killed ? "{\"killed\":true}" : "{\"killed\":false}");
    return killed ? 0 : 1;
}

struct WindowSearch {
    const wchar_t* className;
    DWORD pid;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->pid && IsWindowVisible(window) && ClassOf(window) == search->className) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND VisibleWindowOf(const wchar_t* className, DWORD pid) {
    WindowSearch search{className, pid, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring Quote(const wchar_t* argument) {
    std::wstring quoted = L"\"";
    quoted += argument;
    return quoted + L"\"";
}

int Spawn(int argc, wchar_t** argv) {
    int next = 2;
    const wchar_t* waitClass = nullptr;
    if (next + 1 < argc && std::wcscmp(argv[next], L"--wait-class") == 0) {
        waitClass = argv[next + 1];
        next += 2;
    }
    if (next >= argc) return 2;
    std::wstring commandLine = Quote(argv[next]);
    for (int i = next + 1; i < argc; ++i) commandLine += L" " + Quote(argv[i]);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const double start = NowMs();
    if (!CreateProcessW(argv[next], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        char line[128];
        std::snprintf(line, sizeof line, "{\"event\":\"error\",\"code\":%lu}", GetLastError());
        Emit(line);
        return 1;
    }
    char line[160];
    std::snprintf(line, sizeof line, "{\"event\":\"pid\",\"pid\":%lu,\"t\":%.3f}", process.dwProcessId,
                  start);
    Emit(line);
    if (waitClass != nullptr) {
        // Polls every millisecond so that the start-up time is measured to about that.
        timeBeginPeriod(1);
        while (WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
            if (VisibleWindowOf(waitClass, process.dwProcessId) != nullptr) {
                std::snprintf(line, sizeof line, "{\"event\":\"window\",\"ms\":%.3f}", NowMs() - start);
                Emit(line);
                break;
            }
        }
        timeEndPeriod(1);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    std::snprintf(line, sizeof line, "{\"event\":\"exit\",\"code\":%lu,\"ms\":%.3f}", exitCode,
                  NowMs() - start);
    Emit(line);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    QueryPerformanceFrequency(&g_frequency);
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"find" && argc == 3) return Find(argv[2]);
    if (command == L"list") return List();
    if (command == L"press" && argc == 4) return Press(argv[2], argv[3]);
    if (command == L"close" && argc == 3) return Close(argv[2]);
    if (command == L"show" && argc == 4) return Show(argv[2], argv[3]);
    if (command == L"kill" && argc == 3) return Kill(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    if (command == L"spawn" && argc >= 3) return Spawn(argc, argv);
    std::fputs("usage: WinQuery.exe find|list|press|close|show|kill|spawn ...\n", stderr);
    return 2;
}
