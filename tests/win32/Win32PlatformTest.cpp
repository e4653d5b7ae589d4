// Files, environment expansion and waits on the real Windows API.
// clang-format off
#include "Win32.h"
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MmcssTask.h"
#include "PreciseTimer.h"
#include "WideText.h"
#include "Win32Platform.h"
#include "platform/Changes.h"

namespace tappero::win32 {
namespace {

// A fresh folder under %TEMP% for each test, removed with what is left in it.
class TempFolder {
public:
    TempFolder() {
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH, temp);
        path_ = Narrow(temp) + "tappero-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(counter_++);
        ::CreateDirectoryW(Widen(path_).c_str(), nullptr);
    }
    ~TempFolder() {
        for (const std::string& name : Names()) ::DeleteFileW(Widen(path_ + "\\" + name).c_str());
        ::RemoveDirectoryW(Widen(path_).c_str());
    }
    const std::string& Path() const { return path_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW(Widen(path_ + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            const std::string name = Narrow(data.cFileName);
            if (name != "." && name != "..") names.push_back(name);
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    static inline int counter_ = 0;
    std::string path_;
};

TEST(Win32Files, ReplaceFileAtomically_PutsTheNewContentInPlace_AndLeavesNoTemporaryFile) {
    Win32Platform os;
    TempFolder folder;
    const std::string path = folder.Path() + "\\Settings.ini";
    ASSERT_TRUE(os.WriteFile(path, "old"));

    EXPECT_TRUE(os.ReplaceFileAtomically(path, "[Settings]\r\nKey=70\r\n"));
    EXPECT_EQ(os.ReadFile(path, 1 << 20), "[Settings]\r\nKey=70\r\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Settings.ini"});

    EXPECT_TRUE(os.ReplaceFileAtomically(folder.Path() + "\\New.ini", ""));  // also creates
    EXPECT_EQ(os.FileSize(folder.Path() + "\\New.ini"), 0);
}

TEST(Win32Files, ReplaceFileAtomically_Refused_KeepsTheOldFileWhole_AndCleansUp) {
    Win32Platform os;
    TempFolder folder;
    const std::string path = folder.Path() + "\\Settings.ini";
    ASSERT_TRUE(os.WriteFile(path, "old settings"));
    // Another program holds the file open without letting anyone delete or replace it.
    UniqueFileHandle holder(::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);

    EXPECT_FALSE(os.ReplaceFileAtomically(path, "new settings"));
    holder.Reset();
    EXPECT_EQ(os.ReadFile(path, 1 << 20), "old settings");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Settings.ini"});

    EXPECT_FALSE(os.ReplaceFileAtomically(folder.Path() + "\\missing folder\\Settings.ini", "x"));
}

// What a start that clears a cut-off save's leftovers is told: plain files only, their age, and
// whether a live writer still holds one (the saver holds its file without sharing).
TEST(Win32Files, FilesStartingWith_GivesPlainFiles_TheirAge_AndWhetherAWriterHoldsThem) {
    Win32Platform os;
    TempFolder folder;
    const std::string old = folder.Path() + "\\.tappero-a1b2c3", held = folder.Path() + "\\.tappero-q7w8e9";
    ASSERT_TRUE(os.WriteFile(old, "partial"));
    ASSERT_TRUE(os.WriteFile(held, "partial"));
    ASSERT_TRUE(os.WriteFile(folder.Path() + "\\Settings.ini", "[Settings]"));
    {
        UniqueFileHandle file(::CreateFileW(Widen(old).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
        t.QuadPart -= 60ull * 10000000;  // a minute ago
        const FILETIME then{t.LowPart, t.HighPart};
        ASSERT_TRUE(::SetFileTime(file.Get(), nullptr, nullptr, &then));
    }
    const std::wstring folderName = Widen(folder.Path() + "\\.tappero-d1r000");
    ASSERT_TRUE(::CreateDirectoryW(folderName.c_str(), nullptr));
    UniqueFileHandle writer(::CreateFileW(Widen(held).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);

    std::vector<platform::FolderFile> files = os.FilesStartingWith(folder.Path(), ".tappero-");
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, ".tappero-a1b2c3");
    EXPECT_GE(files[0].ageMs, 59000);
    EXPECT_FALSE(files[0].inUse);
    EXPECT_EQ(files[1].name, ".tappero-q7w8e9");
    EXPECT_LT(files[1].ageMs, 10000);
    EXPECT_TRUE(files[1].inUse);
    writer.Reset();
    for (const platform::FolderFile& file : os.FilesStartingWith(folder.Path(), ".tappero-"))
        EXPECT_FALSE(file.inUse) << file.name;  // its writer let go
    EXPECT_TRUE(os.FilesStartingWith(folder.Path() + "\\missing", ".tappero-").empty());
    ::RemoveDirectoryW(folderName.c_str());
}

TEST(Win32Files, PathsWithCyrillicLetters_RoundTrip) {
    Win32Platform os;
    TempFolder folder;
    const std::string dir = folder.Path() + "\\Настройки";
    EXPECT_FALSE(os.DirectoryExists(dir));
    ASSERT_TRUE(os.CreateDirectory(dir));
    EXPECT_TRUE(os.DirectoryExists(dir));
    EXPECT_FALSE(os.FileExists(dir));

    const std::string file = dir + "\\Звук.wav";
    ASSERT_TRUE(os.WriteFile(file, std::string("RIFF\0\x01", 6)));
    EXPECT_TRUE(os.FileExists(file));
    EXPECT_EQ(os.FileSize(file), 6);
    EXPECT_EQ(os.ReadFile(file, 1 << 20), std::string("RIFF\0\x01", 6));
    EXPECT_TRUE(os.DeleteFile(file));
    EXPECT_FALSE(os.FileExists(file));
    EXPECT_EQ(os.ReadFile(file, 1 << 20), std::nullopt);
    EXPECT_EQ(os.FileSize(file), std::nullopt);
    ::RemoveDirectoryW(Widen(dir).c_str());
}

TEST(Win32Files, ReadFile_RefusesAFileOverTheLimit) {
    Win32Platform os;
    TempFolder folder;
    const std::string path = folder.Path() + "\\big.ini";
    ASSERT_TRUE(os.WriteFile(path, std::string(1000, 'x')));
    EXPECT_EQ(os.ReadFile(path, 1000), std::string(1000, 'x'));
    EXPECT_EQ(os.ReadFile(path, 999), std::nullopt);
}

TEST(Win32Files, NewFile_TakesOnlyAFreeName_AndIsHeldAgainstChangesUntilLetGo) {
    Win32Platform os;
    TempFolder folder;
    const std::string path = folder.Path() + "\\12345.exe";
    std::unique_ptr<platform::HeldFile> held = os.CreateNewFile(path);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->Write("MZ "));
    EXPECT_TRUE(held->Write("new"));
    EXPECT_EQ(os.CreateNewFile(path), nullptr);

    // Others may read it, but not write, replace, rename or delete it.
    EXPECT_EQ(os.ReadFile(path, 100), "MZ new");
    EXPECT_FALSE(os.WriteFile(path, "MZ evil"));
    EXPECT_FALSE(os.ReplaceFileAtomically(path, "MZ evil"));
    EXPECT_FALSE(::MoveFileExW(Widen(path).c_str(), Widen(folder.Path() + "\\moved.exe").c_str(), 0));
    EXPECT_FALSE(os.DeleteFile(path));
    EXPECT_EQ(os.ReadFile(path, 100), "MZ new");

    held.reset();
    EXPECT_TRUE(::MoveFileExW(Widen(path).c_str(), Widen(folder.Path() + "\\moved.exe").c_str(), 0));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"moved.exe"});

    // Neither a file's nor a folder's name is taken over.
    EXPECT_EQ(os.CreateNewFile(folder.Path() + "\\moved.exe"), nullptr);
    ASSERT_TRUE(os.CreateDirectory(folder.Path() + "\\Tappero v1.11.exe"));
    EXPECT_EQ(os.CreateNewFile(folder.Path() + "\\Tappero v1.11.exe"), nullptr);
    ::RemoveDirectoryW(Widen(folder.Path() + "\\Tappero v1.11.exe").c_str());
    EXPECT_EQ(os.CreateNewFile(folder.Path() + "\\no folder\\x.exe"), nullptr);
}

TEST(Win32Shell, Open_SaysWhetherTheShellStartedIt) {
    Win32Platform os;
    EXPECT_FALSE(os.ShellOpen("C:\\no such folder\\no such script.bat", "", "C:\\", platform::SW_HIDE));
}

TEST(Win32Instance, OneLockPerName_HeldUntilItsHolderEnds) {
    const std::string name = "TapperoTest-" + std::to_string(::GetCurrentProcessId());
    auto first = std::make_unique<Win32Platform>();
    EXPECT_TRUE(first->TakeInstanceLock(name));
    {
        Win32Platform second;
        EXPECT_FALSE(second.TakeInstanceLock(name));
        EXPECT_TRUE(second.TakeInstanceLock(name + "-other"));
    }
    first.reset();
    Win32Platform third;
    EXPECT_TRUE(third.TakeInstanceLock(name));
}

// The system may refuse input (another program's block, a secure desktop): a press and its
// release go as one batch, and a release left out is sent as soon as input goes through again.
TEST(Win32Input, PressAndRelease_GoAsOneBatch_AndALostReleaseIsSentAgain) {
    Win32Platform os;
    std::vector<std::vector<INPUT>> batches;
    UINT budget = 100;  // events the system takes before it blocks
    os.sendInput = [&](UINT count, INPUT* events) {
        batches.emplace_back(events, events + count);
        const UINT taken = std::min(count, budget);
        budget -= taken;
        return taken;
    };
    auto pumpUntil = [](const std::function<bool()>& done) {
        const DWORD start = ::GetTickCount();
        MSG msg;
        while (!done() && ::GetTickCount() - start < 2000) {
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
            ::Sleep(5);
        }
    };

    os.MouseClick(platform::MOUSEEVENTF_LEFTDOWN, platform::MOUSEEVENTF_LEFTUP);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 2u);
    EXPECT_EQ(batches[0][0].mi.dwFlags, platform::MOUSEEVENTF_LEFTDOWN);
    EXPECT_EQ(batches[0][1].mi.dwFlags, platform::MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(batches[0][1].mi.dwExtraInfo, kOwnInputTag);
    EXPECT_EQ(os.RefusedEvents(), 0u);

    // Blocked right after the press: the release is kept and tried again on a timer, until
    // input goes through again.
    batches.clear();
    budget = 1;
    os.KeyTap('3', 4, 0);
    EXPECT_EQ(os.RefusedEvents(), 1u);
    EXPECT_EQ(os.HeldReleases(), 1u);
    pumpUntil([&] { return batches.size() >= 4; });
    EXPECT_GE(batches.size(), 4u);
    EXPECT_EQ(os.HeldReleases(), 1u);
    budget = 100;
    pumpUntil([&] { return os.HeldReleases() == 0; });
    EXPECT_EQ(os.HeldReleases(), 0u);
    ASSERT_EQ(batches.back().size(), 1u);
    EXPECT_EQ(batches.back()[0].ki.wVk, '3');
    EXPECT_EQ(batches.back()[0].ki.dwFlags, platform::KEYEVENTF_KEYUP);

    // Nothing taken leaves nothing held; a held release goes before the next click.
    budget = 0;
    os.MouseClick(platform::MOUSEEVENTF_RIGHTDOWN, platform::MOUSEEVENTF_RIGHTUP);
    EXPECT_EQ(os.RefusedEvents(), 3u);
    EXPECT_EQ(os.HeldReleases(), 0u);
    budget = 1;
    os.MouseClick(platform::MOUSEEVENTF_LEFTDOWN, platform::MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(os.HeldReleases(), 1u);
    budget = 100;
    batches.clear();
    os.MouseClick(platform::MOUSEEVENTF_LEFTDOWN, platform::MOUSEEVENTF_LEFTUP);
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[0].size(), 1u);
    EXPECT_EQ(batches[0][0].mi.dwFlags, platform::MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(os.HeldReleases(), 0u);
}

TEST(Win32Environment, Expand_ReturnsTheWholeExpansion_BeyondTheOld255Limit) {
    Win32Platform os;
    const std::string value(400, 'x');
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TAPPERO_TEST_LONG", Widen(value).c_str()));
    EXPECT_EQ(os.Expand("%TAPPERO_TEST_LONG%\\Tappeero"), value + "\\Tappeero");
    EXPECT_EQ(os.Expand("%TAPPERO_NO_SUCH_VARIABLE%\\x"), "%TAPPERO_NO_SUCH_VARIABLE%\\x");
    ::SetEnvironmentVariableW(L"TAPPERO_TEST_CYR", L"\u041f\u0430\u043f\u043a\u0430");
    EXPECT_EQ(os.Expand("%tappero_test_cyr%"), "Папка");
    EXPECT_EQ(os.Expand(""), "");
}

double MedianWaitMs(Win32Platform& os, int ms, int count) {
    std::vector<double> took;
    for (int i = 0; i < count; ++i) {
        const int64_t start = NowMicroseconds();
        os.Sleep(ms);
        took.push_back((NowMicroseconds() - start) / 1000.0);
    }
    std::sort(took.begin(), took.end());
    return took[took.size() / 2];
}

TEST(Win32Waits, Sleep_IsPreciseToAboutAMillisecond) {
    Win32Platform os;
    // Medians: the machine running the tests may stall now and then.
    EXPECT_LT(MedianWaitMs(os, 1, 40), 2.5);
    const double five = MedianWaitMs(os, 5, 20);
    EXPECT_GE(five, 4.8);
    EXPECT_LT(five, 7.0);
}

TEST(Win32Waits, Sleep_ClampsWaitsOutside0To1000Ms) {
    Win32Platform os;
    int64_t start = NowMicroseconds();
    os.Sleep(-1);  // from a hand-edited file; INFINITE to Windows
    os.Sleep(-2147483647 - 1);
    EXPECT_LT((NowMicroseconds() - start) / 1000.0, 100.0);

    start = NowMicroseconds();
    os.Sleep(60000);
    const double took = (NowMicroseconds() - start) / 1000.0;
    EXPECT_GE(took, 990.0);
    EXPECT_LT(took, 1500.0);
}

TEST(Win32Waits, EveryWaitAndSynthesizedEvent_CountsAsActivity) {
    Win32Platform os;
    const uint64_t before = platform::ChangeCount();
    os.Sleep(0);
    EXPECT_GT(platform::ChangeCount(), before);
    const uint64_t afterWait = platform::ChangeCount();
    os.FileExists("C:\\");
    os.GetForegroundWindow();
    EXPECT_EQ(platform::ChangeCount(), afterWait);  // looking is no activity
}

// The thread that sends the clicks is registered for the game task, and the registration ends with
// its owner: a second owner on the same thread gets the task again.
TEST(MmcssTask, RegistersTheThreadForTheGamesTask_AndLetsItGo) {
    {
        const MmcssTask first;
        ASSERT_NE(first.Task(), nullptr);
        EXPECT_EQ(std::wstring(first.Task()), L"Games");
    }
    const MmcssTask second;
    EXPECT_NE(second.Task(), nullptr);
}

}  // namespace
}  // namespace tappero::win32
