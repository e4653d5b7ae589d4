// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Status, Bool) break its templates
// clang-format on

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "HostSteal.h"
#include "X11Platform.h"
#include "platform/Error.h"
#include "platform/Wave.h"

namespace tappero::x11 {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of its own for each test, under the suite's work folder.
fs::path Scratch() {
    const char* work = std::getenv("TAPPERO_TEST_WORKDIR");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::path(work ? work : fs::temp_directory_path().string()) / "scratch" / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class X11PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_THROW(os.Start()); }
    X11Platform os;
};

// A window under the pointer that records the clicks and keys it receives, as a game would.
class Observer {
public:
    Observer() : display_(XOpenDisplay(nullptr)) {
        Display* d = display_.Get();
        XSetWindowAttributes attributes{};
        attributes.event_mask =
            ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask | ExposureMask;
        attributes.override_redirect = True;
        window_ = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 400, 300, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWEventMask | CWOverrideRedirect, &attributes);
        XMapRaised(d, window_);
        XSync(d, False);
        XWarpPointer(d, None, window_, 0, 0, 0, 0, 200, 150);
        XSetInputFocus(d, window_, RevertToParent, CurrentTime);
        XSync(d, False);
    }
    // The events that came within `ms`, as "press 1", "release 1", "key 3", "keyup 3".
    std::vector<std::string> Events(int ms = 200) {
        Display* d = display_.Get();
        std::vector<std::string> seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == ButtonPress) seen.push_back("press " + std::to_string(e.xbutton.button));
                if (e.type == ButtonRelease) seen.push_back("release " + std::to_string(e.xbutton.button));
                if (e.type == KeyPress || e.type == KeyRelease) {
                    const KeySym sym = XLookupKeysym(&e.xkey, 0);
                    seen.push_back(std::string(e.type == KeyPress ? "key " : "keyup ") +
                                   XKeysymToString(sym));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return seen;
    }

private:
    UniqueDisplay display_;
    Window window_ = None;
};

TEST_F(X11PlatformTest, ClicksAndKeyTaps_ReachTheWindowUnderThePointer_AndTheKeyTableIgnoresThem) {
    Observer observer;
    observer.Events(50);
    os.MouseClick(platform::MOUSEEVENTF_LEFTDOWN, platform::MOUSEEVENTF_LEFTUP);
    os.MouseClick(platform::MOUSEEVENTF_RIGHTDOWN, platform::MOUSEEVENTF_RIGHTUP);
    os.KeyTap('3', static_cast<uint8_t>(os.MapVirtualKey('3')), 0);
    const std::vector<std::string> expected = {"press 1",   "release 1", "press 3",
                                               "release 3", "key 3",     "keyup 3"};
    EXPECT_EQ(observer.Events(), expected);
    EXPECT_EQ(os.RefusedEvents(), 0u);
    EXPECT_GE(os.Keys().GetKeyState(1), 0);
    EXPECT_GE(os.Keys().GetKeyState('3'), 0);
    EXPECT_EQ(os.MapVirtualKey('3'), 4u) << "the kernel's code of the 3 key, as its scan code";
}

TEST_F(X11PlatformTest, AKeyNoKeyboardTypes_IsCountedAsRefused) {
    os.KeyTap(0xFF, 0, 0);  // no keysym for it
    EXPECT_EQ(os.RefusedEvents(), 2u);
}

// Errors come from races with other clients or from input the server refuses: the program goes on,
// and refused input is counted.
TEST_F(X11PlatformTest, XErrorsEndNothing_AndRefusedInputIsCounted) {
    Display* d = os.GuiDisplay();
    XClassHint hint{};
    EXPECT_FALSE(XGetClassHint(d, 0x7FFFFF0, &hint));  // a window that does not exist
    XSync(d, False);
    EXPECT_EQ(os.RefusedEvents(), 0u);
    XTestFakeButtonEvent(d, 99, True, CurrentTime);  // no such button: the server refuses it
    os.MouseClick(platform::MOUSEEVENTF_LEFTDOWN, platform::MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(os.RefusedEvents(), 1u);
}

// Waits keep a beat: the work between two waits does not add up, and no wait ends early.
TEST_F(X11PlatformTest, WaitsEndOnTheBeat_NeverEarly) {
    const HostSteal stolen;
    std::vector<int64_t> ends;
    const int64_t origin = NowMicroseconds();
    os.RoundStarts(origin);
    for (int i = 0; i < 50; ++i) {
        const int64_t asked = NowMicroseconds();
        os.Sleep(5);
        const int64_t end = NowMicroseconds();
        EXPECT_GE(end - asked, i == 0 ? 5000 : 0);
        ends.push_back(end);
        // Some work after each wait, as a click takes.
        while (NowMicroseconds() - end < 300) {
        }
    }
    // Never early holds whatever the host does; the intervals only where it ran this machine.
    if (!stolen.Judged()) return;
    // No wait ends before its point on the beat (a late one may move the beat later, never earlier).
    // Judged against the beat, not the previous end: the test's own reading of that end can come
    // late when it is preempted, and would make the next interval look short.
    for (size_t i = 0; i < ends.size(); ++i)
        EXPECT_GE(ends[i] - origin, int64_t(i + 1) * 5000 - platform::Beat::kAllowanceUs) << "wait " << i;
    // On the beat the work does not add up: the usual interval is 5 ms, not 5.3. The median, since
    // a busy machine makes single waits late.
    std::vector<int64_t> intervals;
    for (size_t i = 1; i < ends.size(); ++i) intervals.push_back(ends[i] - ends[i - 1]);
    std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
    EXPECT_LT(intervals[intervals.size() / 2], 5200);
}

TEST(Wave, TheBuiltInCues_AreTheFilesOfTheBuild_AndPlayable) {
    X11Platform os;
    const std::string on = Slurp(fs::path(TAPPERO_X11_ASSETS) / "on.wav");
    const std::string off = Slurp(fs::path(TAPPERO_X11_ASSETS) / "off.wav");
    EXPECT_EQ(os.Resource("onn", "sound1"), on);
    EXPECT_EQ(os.Resource("OFFF", "SOUND2"), off);
    EXPECT_EQ(os.Resource("onn", "SOUND2"), std::nullopt);
    const std::optional<platform::Wave> wave = platform::ParseWave(on);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format, (platform::WaveFormat{2, 22050, 16}));
    EXPECT_EQ(wave->samples.size(), on.size() - 44);
}

TEST(Wave, FilesThatAreNoPlayableWave_AreRefused) {
    const std::string on = Slurp(fs::path(TAPPERO_X11_ASSETS) / "on.wav");
    std::string compressed = on;
    compressed[20] = 3;  // format 3: floating point
    std::string noChannels = on;
    noChannels[22] = 0;
    std::string hugeChunk = on;
    hugeChunk[16] = '\xff', hugeChunk[17] = '\xff', hugeChunk[18] = '\xff', hugeChunk[19] = '\x7f';
    for (const std::string& bad : {std::string(), on.substr(0, 30), std::string("RIFF\0\0\0\0WAVE", 12),
                                   compressed, noChannels, hugeChunk})
        EXPECT_FALSE(platform::ParseWave(bad));
    // A data chunk cut short plays what is there.
    const std::optional<platform::Wave> cut = platform::ParseWave(on.substr(0, 44 + 401));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->samples.size(), 400u);
}

// The suite's ALSA default device writes what it plays to a file.
TEST(Sound, ACuePlays_WithoutWaiting_AndWhole) {
    const char* played = std::getenv("TAPPERO_TEST_SOUND_FILE");
    if (!played) GTEST_SKIP() << "needs the suite's sound file";
    const fs::path dir = Scratch();
    const auto size = [&] { return fs::exists(played) ? fs::file_size(played) : 0; };
    const uintmax_t before = size();
    std::string off;
    {
        X11Platform os;
        off = *os.Resource("offf", "sound2");
        std::ofstream(dir / "Off.wav", std::ios::binary) << off;
        std::unique_ptr<platform::SoundPlayer> player = os.Open((dir / "Off.wav").string());
        ASSERT_TRUE(player->IsOpen());
        const auto t0 = std::chrono::steady_clock::now();
        player->Stop();
        player->Play();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(5))
            << "Play does not wait";
        for (int i = 0; i < 200 && size() - before < (off.size() - 44) / 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GT(size(), before) << "the cue started";
        // Its tail too, without waiting for another sound or the device's close.
        for (int i = 0; i < 100 && size() - before < off.size() - 44; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(size() - before, off.size() - 44) << "the whole cue while its player is open";
        EXPECT_THROW(os.Open((dir / "missing.wav").string()), Error);
        std::ofstream(dir / "text.wav") << "not a sound";
        EXPECT_THROW(os.Open((dir / "text.wav").string()), Error);
    }
    // The last player gone, the device plays out what it holds and closes.
    EXPECT_EQ(size() - before, off.size() - 44);
}

// On and On2 switched on in quick succession sound together: the device gets one stream in which
// they overlap, not the two one after the other.
TEST(Sound, CuesOfTwoPlayers_SoundTogether_InOneStream) {
    const char* played = std::getenv("TAPPERO_TEST_SOUND_FILE");
    if (!played) GTEST_SKIP() << "needs the suite's sound file";
    const fs::path dir = Scratch();
    const auto size = [&] { return fs::exists(played) ? fs::file_size(played) : 0; };
    X11Platform os;
    const std::string on = *os.Resource("onn", "sound1");
    std::ofstream(dir / "On.wav", std::ios::binary) << on;
    std::ofstream(dir / "On2.wav", std::ios::binary) << on;
    std::unique_ptr<platform::SoundPlayer> on1 = os.Open((dir / "On.wav").string());
    std::unique_ptr<platform::SoundPlayer> on2 = os.Open((dir / "On2.wav").string());
    // The device has been opened afresh, which empties the suite's file.
    const uintmax_t before = size();
    on1->Stop();
    on1->Play();
    on2->Stop();
    on2->Play();
    // Played at 44.1 kHz: twice the frames of the 22.05 kHz file.
    const uintmax_t one = (on.size() - 44) * 2;
    uintmax_t last = 0;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (size() - before == last && last >= one) break;
        last = size() - before;
    }
    EXPECT_GE(last, one) << "the whole On";
    EXPECT_LT(last, 2 * one) << "On2 sounded while On still did";
}

TEST(Files, ReplaceFileAtomically_PutsTheNewFileInPlace_OrLeavesTheOldOneWhole) {
    X11Platform os;
    const fs::path dir = Scratch();
    const std::string path = (dir / "Settings.ini").string();
    ASSERT_TRUE(os.WriteFile(path, "old"));
    ::chmod(path.c_str(), 0640);
    EXPECT_TRUE(os.ReplaceFileAtomically(path, "new content"));
    EXPECT_EQ(os.ReadFile(path, 100), "new content");
    struct stat info {};
    ::stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replacement keeps the file's mode";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no temporary file left";

    // A folder in the way of the rename: the replacement fails and leaves nothing behind.
    fs::create_directories(dir / "taken" / "inner");
    EXPECT_FALSE(os.ReplaceFileAtomically((dir / "taken").string(), "x"));
    EXPECT_FALSE(os.ReplaceFileAtomically((dir / "missing" / "Settings.ini").string(), "x"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// What a start that clears a cut-off save's leftovers is told: plain files only (no folders, no
// links), their age, and whether a live writer holds one (the saver keeps its lock until the
// rename).
TEST(Files, FilesStartingWith_GivesPlainFiles_TheirAge_AndWhetherAWriterHoldsThem) {
    X11Platform os;
    const fs::path dir = Scratch();
    std::ofstream(dir / ".tappero-a1b2c3") << "partial";
    std::ofstream(dir / ".tappero-q7w8e9") << "partial";
    std::ofstream(dir / "Settings.ini") << "[Settings]";
    fs::last_write_time(dir / ".tappero-a1b2c3", fs::file_time_type::clock::now() - std::chrono::minutes(1));
    fs::create_directory(dir / ".tappero-d1r000");
    fs::create_symlink(dir / "Settings.ini", dir / ".tappero-l1nk00");
    UniqueFd writer(::open((dir / ".tappero-q7w8e9").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer);
    ASSERT_EQ(::flock(writer.Get(), LOCK_EX), 0);

    std::vector<platform::FolderFile> files = os.FilesStartingWith(dir.string(), ".tappero-");
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, ".tappero-a1b2c3");
    EXPECT_GE(files[0].ageMs, 59000);
    EXPECT_FALSE(files[0].inUse);
    EXPECT_EQ(files[1].name, ".tappero-q7w8e9");
    EXPECT_LT(files[1].ageMs, 10000);
    EXPECT_TRUE(files[1].inUse);
    writer.Reset();
    for (const platform::FolderFile& file : os.FilesStartingWith(dir.string(), ".tappero-"))
        EXPECT_FALSE(file.inUse) << file.name;  // its writer let go
    EXPECT_TRUE(os.FilesStartingWith((dir / "missing").string(), ".tappero-").empty());
}

TEST(Files, ReadsAreBounded_AndFoldersAreNoFiles) {
    X11Platform os;
    const fs::path dir = Scratch();
    const std::string path = (dir / "f").string();
    ASSERT_TRUE(os.WriteFile(path, "12345"));
    EXPECT_EQ(os.ReadFile(path, 5), "12345");
    EXPECT_EQ(os.ReadFile(path, 4), std::nullopt);
    EXPECT_EQ(os.FileSize(path), 5);
    EXPECT_TRUE(os.FileExists(path));
    EXPECT_FALSE(os.DirectoryExists(path));
    EXPECT_FALSE(os.FileExists(dir.string()));
    EXPECT_EQ(os.ReadFile(dir.string(), 100), std::nullopt);
    EXPECT_FALSE(os.DeleteFile(dir.string()));
    EXPECT_TRUE(os.CreateDirectory((dir / "sub").string()));
    EXPECT_FALSE(os.CreateDirectory((dir / "sub").string()));
    EXPECT_FALSE(os.CreateDirectory((dir / "a" / "b").string())) << "one level only";
    EXPECT_EQ(os.CreateNewFile(path), nullptr) << "the name is taken";
    auto held = os.CreateNewFile((dir / "held").string());
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->Write("abc"));
    EXPECT_EQ(os.ReadFile((dir / "held").string(), 10), "abc");
    EXPECT_TRUE(os.DeleteFile(path));
    EXPECT_FALSE(os.FileExists(path));
}

TEST(Environment, TheDataFolder_FollowsTheBaseDirectoryRules) {
    X11Platform os;
    const fs::path dir = Scratch();
    const std::string home = (dir / "home").string();
    fs::create_directories(home);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "cfg").c_str());
        ScopedEnv h("HOME", home.c_str());
        EXPECT_EQ(os.DataFolder(), (dir / "cfg" / "tappero").string());
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");  // does not count
        ScopedEnv h("HOME", home.c_str());
        EXPECT_EQ(os.DataFolder(), home + "/.config/tappero");
        EXPECT_TRUE(fs::is_directory(home + "/.config")) << "the base folder is made";
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv h("HOME", "");
        EXPECT_EQ(os.DataFolder(), "$HOME/.config/tappero");  // named, and not a full path
        EXPECT_FALSE(os.IsFullPath(os.DataFolder()));
    }
    EXPECT_EQ(os.PathIn("/a/b", "Settings.ini"), "/a/b/Settings.ini");
    EXPECT_EQ(os.PathIn("/", "x"), "/x");
}

TEST(Environment, Expand_ReplacesKnownNames_AndKeepsTheRest) {
    X11Platform os;
    ScopedEnv a("TAPPERO_A", "alpha");
    ScopedEnv b("TAPPERO_B", nullptr);
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"%TAPPERO_A%/x", "alpha/x"},
        {"%TAPPERO_B%", "%TAPPERO_B%"},
        {"%TAPPERO_B%TAPPERO_A%", "%TAPPERO_Balpha"},
        {"50%", "50%"},
        {"no names", "no names"},
    };
    for (const Case& c : cases) EXPECT_EQ(os.Expand(c.in), c.out) << c.in;
}

TEST_F(X11PlatformTest, OneInstancePerUserAndDisplay) {
    const fs::path dir = Scratch();
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.c_str());
    X11Platform second;
    ASSERT_NO_THROW(second.Start());
    EXPECT_TRUE(os.TakeInstanceLock("TZelmarTappero1"));
    EXPECT_FALSE(second.TakeInstanceLock("TZelmarTappero1"));
    EXPECT_TRUE(second.TakeInstanceLock("AnotherName"));
    EXPECT_EQ(InstanceLockPath("T", ":0"), InstanceLockPath("T", ":0.1"));
    EXPECT_NE(InstanceLockPath("T", ":0"), InstanceLockPath("T", ":1"));
}

TEST_F(X11PlatformTest, FindWindowByClass_FindsHiddenTopLevelWindowsOfAnyClient) {
    UniqueDisplay other(XOpenDisplay(nullptr));
    Display* d = other.Get();
    EXPECT_FALSE(os.FindWindowByClass("TapperoTestClass"));
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XClassHint hint{const_cast<char*>("tappero"), const_cast<char*>("TapperoTestClass")};
    XSetClassHint(d, window, &hint);
    XSync(d, False);
    EXPECT_TRUE(os.FindWindowByClass("TapperoTestClass"));
    XDestroyWindow(d, window);
    XSync(d, False);
    EXPECT_FALSE(os.FindWindowByClass("TapperoTestClass"));
}

// No shell reads the link: whatever it holds reaches xdg-open as one argument.
TEST_F(X11PlatformTest, ShellOpen_GivesTheLinkToXdgOpen_AsItIs) {
    const fs::path dir = Scratch();
    const fs::path log = dir / "argv";
    std::ofstream(dir / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << log
                                    << "\n";
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    ScopedEnv path("PATH", (dir.string() + ":" + std::getenv("PATH")).c_str());
    const std::string link = "https://example.org/?a=1&b=$(touch pwned);c='d'";
    ASSERT_TRUE(os.ShellOpen(link, "", "", platform::SW_SHOW));
    for (int i = 0; i < 200 && !fs::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Slurp(log), link + "\n");
    EXPECT_FALSE(fs::exists("pwned"));
}

}  // namespace
}  // namespace tappero::x11
