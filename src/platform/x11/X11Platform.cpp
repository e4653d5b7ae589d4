#include "X11Platform.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "AlsaSound.h"
#include "EvdevCodes.h"
#include "KeyCodes.h"
#include "Scheduling.h"
#include "platform/Error.h"

extern char** environ;

namespace tappero::x11 {

namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Starts a program found on PATH with these arguments (no shell reads them), and reaps it when it
// ends. False when it could not be started.
bool Spawn(const std::vector<std::string>& arguments, const std::string& directory = "") {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// The display's name without its screen: ":0.1" and ":0" are one desktop.
std::string DesktopOf(const std::string& displayName) {
    std::string name = displayName;
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        const size_t dot = name.find('.', colon);
        if (dot != std::string::npos) name.erase(dot);
    }
    for (char& c : name)
        if (c == '/' || c == ':' || c == '.') c = '_';
    return name;
}

Window ActiveWindow(Display* d) {
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window window = None;
    if (XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, XA_WINDOW, &type, &format, &items,
                           &after, &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && items == 1) window = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    if (window == None) {
        int revert = 0;
        XGetInputFocus(d, &window, &revert);
        if (window == PointerRoot) window = None;
    }
    return window;
}

bool HasClass(Display* d, Window window, const std::string& className) {
    XClassHint hint{};
    if (!XGetClassHint(d, window, &hint)) return false;
    const bool match =
        (hint.res_class && className == hint.res_class) || (hint.res_name && className == hint.res_name);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return match;
}

// The base folder of the settings: $XDG_CONFIG_HOME, or ~/.config where that is not a full path.
// Empty when neither can be told.
std::string ConfigBase() {
    const std::string xdg = EnvironmentValue("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    const std::string home = EnvironmentValue("HOME");
    if (!home.empty() && home[0] == '/') return home + "/.config";
    return {};
}

// The XTEST extension's request code, and how many of its requests the server has refused.
std::atomic<int> g_xtestOpcode{-1};
std::atomic<uint64_t> g_xtestRefusals{0};

// Xlib's own handler ends the process at any error. Errors here are races with other clients (a
// window that went away between listing it and asking its class) or a refused synthesized event:
// neither is a reason to stop clicking. Refused events are counted; the rest is ignored.
int OnXError(Display*, XErrorEvent* error) {
    if (error->request_code == g_xtestOpcode.load(std::memory_order_relaxed))
        g_xtestRefusals.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// The thread that runs the program (the GUI thread): the one that ends it when the display goes.
std::atomic<std::thread::id> g_guiThread{};
std::atomic<bool> g_displayLost{false};

// The display went away (the X server ended, or the Wayland desktop and its Xwayland did): no
// window, key or click can work any more, and Xlib does not let the program go on. Said once, in
// words, on the standard error. The GUI thread ends the process with a failure code; every other
// thread (the input thread, the sound worker) stops where it is, so that a save under way on the
// GUI thread finishes first: the GUI thread meets the lost display at its next call, within the
// longest wait. No destructor runs (other threads still hold what they use): the settings file is
// only ever replaced whole, and a held trigger ends with the process.
int OnDisplayLost(Display* display) {
    if (!g_displayLost.exchange(true)) {
        const char* name = display ? DisplayString(display) : "";
        std::fprintf(stderr,
                     "tappero: lost the connection to the X display \"%s\": the X server (or the desktop's "
                     "Xwayland) has ended. Tappero stops.\n",
                     name ? name : "");
    }
    if (std::this_thread::get_id() != g_guiThread.load())
        for (;;) ::pause();
    ::_exit(1);
}

}  // namespace

std::string InstanceLockPath(const std::string& name, const std::string& displayName) {
    const std::string runtime = EnvironmentValue("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime[0] == '/')
        return runtime + "/" + name + "-" + DesktopOf(displayName) + ".lock";
    return "/tmp/" + name + "-" + std::to_string(::getuid()) + "-" + DesktopOf(displayName) + ".lock";
}

X11Platform::X11Platform() : SystemPlatform(*this, MakeAlsaOutput) {
    // The input thread and the sound worker keep connections of their own, but Xlib must know
    // that threads exist before the first connection is made.
    XInitThreads();
}

X11Platform::~X11Platform() {
    keys_.Stop();
    evdevKeys_.reset();
}

bool X11Platform::StartEvdev(bool insist, std::string& why, bool& deviceMissing) {
    deviceMissing = true;
    uinput_ = UinputDevice::Create(why);
    if (!uinput_) return false;
    deviceMissing = false;
    // The layout's names laid over the kernel's, where the server numbers keys as the kernel does
    // (Xorg with evdev or libinput, Xwayland, Xvfb): the keys that never move tell.
    CodeMap codes;
    KeycodeMap keycodes;
    keycodes.Load(display_.Get());
    constexpr unsigned kOffset = 8;
    keycodesAreEvdev_ = keycodes.Vk(KEY_ESC + kOffset) == 0x1B && keycodes.Vk(KEY_SPACE + kOffset) == 0x20 &&
                        keycodes.Vk(KEY_ENTER + kOffset) == 0x0D;
    if (keycodesAreEvdev_)
        for (unsigned code = 0; code + kOffset < 256; ++code) codes.Set(code, keycodes.Vk(code + kOffset));
    auto keys = std::make_unique<EvdevKeys>();
    EvdevCensus census;
    bool ok = keys->Start(uinput_->Node(), codes, census, why);
    if (ok && census.keyboards == 0) {
        // Devices may still come when the user asked for evdev; none that may be read at all is
        // a missing permission.
        if (!insist || (census.pointers == 0 && census.refused > 0)) {
            ok = false;
            why = census.refused > 0 ? "no permission to read the keyboards under /dev/input (" +
                                           std::to_string(census.refused) + " input devices refused)"
                                     : "no keyboard found under /dev/input";
        }
    }
    if (!ok) {
        uinput_.reset();
        return false;
    }
    evdevKeys_ = std::move(keys);
    source_ = evdevKeys_.get();
    const std::string node = uinput_->Node().empty() ? "" : " (" + uinput_->Node() + ")";
    inputLine_ = "tappero: input from evdev (" + std::to_string(census.keyboards) +
                 (census.keyboards == 1 ? " keyboard, " : " keyboards, ") + std::to_string(census.pointers) +
                 (census.pointers == 1 ? " mouse" : " mice") + "), clicks through uinput" + node;
    return true;
}

void X11Platform::Start(const std::string& displayName, InputChoice input) {
    display_.Reset(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    if (!display_) {
        const std::string name = displayName.empty() ? EnvironmentValue("DISPLAY") : displayName;
        throw Error("Cannot open the X display \"" + name +
                    "\": Tappero needs an X11 desktop, or a Wayland desktop with Xwayland");
    }
    XSetErrorHandler(&OnXError);
    g_guiThread.store(std::this_thread::get_id());
    XSetIOErrorHandler(&OnDisplayLost);
    ownWindows_.Attach(display_.Get());
    // At a Wayland desktop X clients reach only Xwayland's windows: native games need evdev.
    const bool wayland = !EnvironmentValue("WAYLAND_DISPLAY").empty();
    if (input == InputChoice::Evdev || (input == InputChoice::Automatic && wayland)) {
        std::string why;
        bool deviceMissing = false;
        if (StartEvdev(input == InputChoice::Evdev, why, deviceMissing)) return;
        const std::string how = "install Tappero's udev rule and log in again (README, \"Wayland desktops\")";
        if (input == InputChoice::Evdev) throw Error("--input=evdev: " + why + "; " + how);
        inputLine_ =
            "tappero: input from X11 (Xwayland): native Wayland games get no clicks (" + why + "); " + how;
        inputNotice_ =
            std::string(deviceMissing ? "Нет доступа к /dev/uinput"
                                      : "Нет доступа к клавиатурам (/dev/input)") +
            ": Tappero работает только с X11-играми (Xwayland). Чтобы он работал и в играх Wayland, "
            "установите правило udev из README (раздел «Wayland desktops») и войдите в систему заново.";
    }
    int event = 0, error = 0, major = 0, minor = 0;
    int opcode = 0;
    if (!XTestQueryExtension(display_.Get(), &event, &error, &major, &minor) ||
        !XQueryExtension(display_.Get(), "XTEST", &opcode, &event, &error))
        throw Error("The X server has no XTEST extension: Tappero cannot click");
    g_xtestOpcode.store(opcode, std::memory_order_relaxed);
    if (!keys_.Start(DisplayString(display_.Get())))
        throw Error("The X server has no XInput 2.2: Tappero cannot hear the keys");
}

std::string X11Platform::RaiseDeadlineThreads() {
    SystemScheduling system;
    std::vector<int> threads{CurrentThreadId()};
    if (source_->ThreadId() != 0) threads.push_back(source_->ThreadId());
    return SchedulingLadder::Describe(SchedulingLadder::Raise(system, threads));
}

// ---- InputSynth ----

void X11Platform::SendPair(bool sentDown, bool sentUp) {
    Note();
    // Both requests leave in one write, so that no other client's request falls between them, and
    // the call returns once the server has taken them: a program that clicks faster than the
    // server takes the clicks would otherwise queue them up, and they would go on arriving after
    // the trigger's release.
    const uint64_t before = g_xtestRefusals.load(std::memory_order_relaxed);
    if (display_) XSync(display_.Get(), False);
    refused_ +=
        (sentDown ? 0 : 1) + (sentUp ? 0 : 1) + (g_xtestRefusals.load(std::memory_order_relaxed) - before);
}

unsigned X11Platform::EvdevCodeOf(int vk) {
    const KeySym keysym = keycodesAreEvdev_ ? KeysymOfVk(vk) : NoSymbol;
    const KeyCode code = keysym != NoSymbol ? XKeysymToKeycode(display_.Get(), keysym) : 0;
    return code >= 8 ? code - 8u : EvdevOfVk(vk);
}

namespace {

// The button that a click's flags name, as its virtual key: 1 left, 2 right, 0 none.
int ButtonVk(uint32_t flags) {
    if (flags & (platform::MOUSEEVENTF_LEFTDOWN | platform::MOUSEEVENTF_LEFTUP)) return 1;
    if (flags & (platform::MOUSEEVENTF_RIGHTDOWN | platform::MOUSEEVENTF_RIGHTUP)) return 2;
    return 0;
}

}  // namespace

void X11Platform::MouseClick(uint32_t downFlags, uint32_t upFlags) {
    const int down = ButtonVk(downFlags), up = ButtonVk(upFlags);
    if (uinput_) {
        Note();
        const int vk = down ? down : up;
        refused_ += vk ? static_cast<uint64_t>(uinput_->Tap(EvdevCodeOf(vk))) : 2u;
        return;
    }
    // X numbers the right button 3 (2 is the middle one).
    auto xButton = [](int vk) -> unsigned { return vk == 1 ? 1 : vk == 2 ? 3 : 0; };
    Display* d = display_.Get();
    const bool sentDown = d && down && XTestFakeButtonEvent(d, xButton(down), True, CurrentTime);
    const bool sentUp = d && up && XTestFakeButtonEvent(d, xButton(up), False, CurrentTime);
    SendPair(sentDown, sentUp);
}

void X11Platform::KeyTap(uint8_t vk, uint8_t, uint32_t) {
    if (uinput_) {
        Note();
        const unsigned code = EvdevCodeOf(vk);
        refused_ += code ? static_cast<uint64_t>(uinput_->Tap(code)) : 2u;
        return;
    }
    Display* d = display_.Get();
    const KeySym keysym = KeysymOfVk(vk);
    const KeyCode code = d && keysym != NoSymbol ? XKeysymToKeycode(d, keysym) : 0;
    const bool sentDown = code != 0 && XTestFakeKeyEvent(d, code, True, CurrentTime);
    const bool sentUp = code != 0 && XTestFakeKeyEvent(d, code, False, CurrentTime);
    SendPair(sentDown, sentUp);
}

// The kernel's key code: for the main block of a PC keyboard it is the scan code Windows names.
unsigned X11Platform::MapVirtualKey(unsigned vk) {
    if (uinput_) return EvdevCodeOf(static_cast<int>(vk));
    Display* d = display_.Get();
    const KeySym keysym = KeysymOfVk(static_cast<int>(vk));
    const KeyCode code = d && keysym != NoSymbol ? XKeysymToKeycode(d, keysym) : 0;
    return code >= 8 ? code - 8u : 0u;
}

// ---- Desktop ----

platform::WindowHandle X11Platform::GetForegroundWindow() {
    return display_ ? static_cast<platform::WindowHandle>(ActiveWindow(display_.Get())) : 0;
}

// Asks the window manager, as a pager would, to activate the window.
void X11Platform::SetForegroundWindow(platform::WindowHandle window) {
    Note();
    Display* d = display_.Get();
    if (!d || window == 0) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the window manager does not second-guess it
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
}

// An exclusive flock on a file of this user for this display, held until the process ends (the
// system lets go of it then, also after a crash). A lock file that cannot be made does not stop
// the program; the window lookup still finds a running instance.
bool X11Platform::TakeInstanceLock(const std::string& name) {
    const std::string displayName = display_ ? DisplayString(display_.Get()) : EnvironmentValue("DISPLAY");
    const std::string path = InstanceLockPath(name, displayName);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return true;
    struct stat info {};
    // In /tmp another user could have made the file first; such a file is not ours to lock.
    if (::fstat(fd.Get(), &info) != 0 || info.st_uid != ::getuid()) return true;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    instanceLock_ = std::move(fd);
    return true;
}

// Top-level windows are the root's children, or, under a reparenting window manager, the children
// of its frames; a hidden window of ours is one of the two as well.
bool X11Platform::FindWindowByClass(const std::string& className) {
    Display* d = display_.Get();
    if (!d) return false;
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        found = HasClass(d, children[i], className);
        Window *inner = nullptr, r = None, p = None;
        unsigned innerCount = 0;
        if (!found && XQueryTree(d, children[i], &r, &p, &inner, &innerCount)) {
            for (unsigned j = 0; j < innerCount && !found; ++j) found = HasClass(d, inner[j], className);
            if (inner) XFree(inner);
        }
    }
    if (children) XFree(children);
    return found;
}

int X11Platform::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    Note();
    if (!modalBox) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return platform::IDCANCEL;
    }
    const int answer = modalBox(text, caption, flags);
    Note();
    return answer;
}

void X11Platform::MessageBeep(unsigned) {
    Note();
    if (!display_) return;
    XBell(display_.Get(), 0);
    XFlush(display_.Get());
}

// xdg-open opens a file or a link with the user's own choice of program. Started with an argument
// vector, so that no character of the link is read by a shell.
bool X11Platform::ShellOpen(const std::string& file, const std::string& parameters,
                            const std::string& directory, int) {
    Note();
    std::vector<std::string> arguments{"xdg-open", file};
    if (!parameters.empty()) arguments.push_back(parameters);
    return Spawn(arguments, directory);
}

void X11Platform::PostQuit() {
    Note();
    if (onQuit) onQuit();
}

// The desktop's own notices take no focus and go away by themselves.
void X11Platform::ShowNotice(const std::string& title, const std::string& text) {
    Note();
    Spawn({"notify-send", "--app-name=Tappero", "--expire-time=5000", title, text});
}

void X11Platform::WaitUntil(int64_t deadline) {
    if (uinput_) uinput_->SendUntakenReleases();
    waitClock_.WaitUntil(deadline);
}

// ---- Environment ----

// $XDG_CONFIG_HOME/tappero, or ~/.config/tappero where it is not set; a relative value does not
// count (the base directory rules say so). The base folder is made when missing, private to the
// user, so that the program's one-level folder creation finds its parent.
std::string X11Platform::DataFolder() {
    const std::string base = ConfigBase();
    if (base.empty()) return "$HOME/.config/tappero";
    ::mkdir(base.c_str(), 0700);
    return PathIn(base, "tappero");
}

std::string X11Platform::PathIn(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool X11Platform::IsFullPath(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace tappero::x11
