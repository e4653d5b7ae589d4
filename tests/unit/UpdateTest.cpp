#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include "model/KeyName.h"
#include "model/Model.h"
#include "model/Update.h"
#include "platform/fake/FakePlatform.h"

namespace tappero::test {
namespace {

constexpr const char* kManifestUrl = "https://updates.example/Update/Update";
constexpr const char* kExeUrl = "https://updates.example/Update/Update.exe";
constexpr const char* kSigUrl = "https://updates.example/Update/Update.exe.sig";
constexpr const char* kDataDir = "C:\\Users\\tester\\AppData\\Roaming\\Tappeero";
constexpr const char* kManifestPath = "C:\\Users\\tester\\AppData\\Roaming\\Tappeero\\Update.ini";
constexpr const char* kFolder = "C:\\Games\\Tappero";
const std::string kKey(64, 'K');
const std::string kNewExe = "MZ new Tappero";
const std::string kSignature(64, 'S');

UpdateConfig Config() { return {kManifestUrl, kExeUrl, kSigUrl, kKey}; }

// A machine with Tappero in C:\Games\Tappero and a release server that publishes whatever the
// test says.
class Update : public ::testing::Test {
protected:
    void SetUp() override { os.Write(os.exePath, "MZ old Tappero"); }
    void Announce(const std::string& version) { Manifest("[Update]\r\nlastversion=" + version + "\r\n"); }
    void Manifest(const std::string& text) { os.served[kManifestUrl] = text; }
    void Publish() {
        os.served[kExeUrl] = kNewExe;
        os.served[kSigUrl] = kSignature;
    }
    bool Check() { return CheckForUpdate(program, Config()); }
    // The 20 digits the next check draws: the generator is seeded from the fake clock.
    std::string NextDigits() {
        Model other{os.Get()};
        return RandomDigits(other, 20);
    }

    // Lower-case names (the fake file system folds case) of the files in a folder.
    std::vector<std::string> Files(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(os.HostPath(folder))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Download(const std::string& folder = kFolder) {
        for (const std::string& name : Files(folder)) {
            if (std::regex_match(name, std::regex("[0-9]{20}\\.exe"))) return name;
        }
        return "";
    }
    // Nothing was installed and nothing is left behind: start-up goes on as usual.
    void ExpectNothingInstalled() {
        EXPECT_EQ(Files(kFolder), std::vector<std::string>{"tappero.exe"});
        EXPECT_TRUE(os.boxes.empty());
        EXPECT_TRUE(os.shellCalls.empty());
        EXPECT_TRUE(os.held.empty());
        EXPECT_EQ(program.handOver, nullptr);
    }

    fake::FakePlatform os;
    Model program{os.Get()};
};

TEST(UpdateVersions, AreDottedNumbers_ComparedPartByPart) {
    EXPECT_EQ(ParseVersion("1.10"), (std::vector<uint32_t>{1, 10}));
    EXPECT_EQ(ParseVersion("999999999.0.01.7"), (std::vector<uint32_t>{999999999, 0, 1, 7}));
    for (const char* text :
         {"", ".", "..", "1.", ".1", "1..2", "1.2.3.4.5", "1234567890", "1.10 ", " 1.10", "+1", "-1", "1,10",
          "1.1a", "V1.10", "1.11-rc", "1.11\" & calc & \"", "%COMSPEC%", "１.１１"})
        EXPECT_EQ(ParseVersion(text), std::nullopt) << text;

    const struct {
        const char *announced, *own;
        bool newer;
    } cases[] = {
        {"1.11", "1.10", true},      {"1.10.1", "1.10", true},    {"2", "1.10", true},
        {"1.10.0.1", "1.10", true},  {"10.0", "9.99", true},      {"1.100", "1.99", true},
        {"1.10", "1.10", false},     {"1.10.0", "1.10", false},   {"01.010", "1.10", false},
        {"1.9", "1.10", false},      {"1.09", "1.10", false},     {"1.1", "1.10", false},
        {"0.999999999", "1", false}, {"1.10", "1.10.0", false},   {"1.11", "x", false},
        {"1.11-rc", "1.10", false},  {"999999999", "1.10", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(c.announced, c.own), c.newer) << c.announced << " vs " << c.own;
}

// The title names the version that a release's is compared with (the release tool reads the
// same text out of the executable's version resource; its tests check that side).
TEST(UpdateVersions, TheTitle_NamesTheProgramsOwnVersion) {
    EXPECT_TRUE(ParseVersion(kVersion).has_value());
    EXPECT_EQ(std::string(kAppTitle), std::string("Tappero v") + kVersion);
}

TEST(UpdateVersions, TheSignedStatement_NamesTheVersion) {
    EXPECT_EQ(ReleaseStatementHead("1.11"), "Tappero release 1.11\n");
}

TEST_F(Update, SameVersion_StartsNothing_AndKeepsTheFreshManifest) {
    Announce("1.10");
    Publish();
    EXPECT_FALSE(Check());
    EXPECT_EQ(os.fetched, std::vector<std::string>{kManifestUrl});
    EXPECT_EQ(os.Read(kManifestPath), "[Update]\r\nlastversion=1.10\r\n");
    ExpectNothingInstalled();
}

TEST_F(Update, NewerVersion_InstallsTheDownloadSignedForIt) {
    for (const std::string& version :
         std::vector<std::string>{"1.11", "1.10.1", "2", "01.11", "999999999.1.2.3"}) {
        SCOPED_TRACE(version);
        fake::FakePlatform os;
        os.Write(os.exePath, "MZ old Tappero");
        os.served = {{kManifestUrl, "[Update]\r\nlastversion=" + version + "\r\n"},
                     {kExeUrl, kNewExe},
                     {kSigUrl, kSignature}};
        os.signedAs = version;
        Model program{os.Get()};

        EXPECT_TRUE(CheckForUpdate(program, Config()));

        // The small signature before the large executable.
        ASSERT_EQ(os.fetchCalls.size(), 3u);
        EXPECT_EQ(os.fetchCalls[0].url, kManifestUrl);
        EXPECT_EQ(os.fetchCalls[0].maxBytes, 64u * 1024);
        EXPECT_LE(os.fetchCalls[0].timeoutMs, 1000);
        EXPECT_EQ(os.fetchCalls[1].url, kSigUrl);
        EXPECT_EQ(os.fetchCalls[2].url, kExeUrl);
        EXPECT_EQ(os.fetchCalls[2].maxBytes, 64u * 1024 * 1024);
        for (const auto& call : os.fetchCalls) EXPECT_EQ(call.agent, "Tappero.exe");
        ASSERT_EQ(os.verifyCalls.size(), 1u);
        EXPECT_EQ(os.verifyCalls[0].head, "Tappero release " + version + "\n");
        EXPECT_EQ(os.verifyCalls[0].data, kNewExe);
        EXPECT_EQ(os.verifyCalls[0].signature, kSignature);
        EXPECT_EQ(os.verifyCalls[0].publicKey, kKey);

        ASSERT_EQ(os.boxes.size(), 1u);
        EXPECT_EQ(os.boxes[0].text, "Кликер был обновлен!");
        EXPECT_EQ(os.boxes[0].caption, "Информация");
        EXPECT_EQ(os.boxes[0].flags, 262208u);
        ASSERT_EQ(os.shellCalls.size(), 1u);
        EXPECT_TRUE(
            std::regex_match(os.shellCalls[0].file, std::regex("C:\\\\Games\\\\Tappero\\\\[0-9]{20}\\.bat")))
            << os.shellCalls[0].file;
        EXPECT_EQ(os.shellCalls[0].parameters, "");
        EXPECT_EQ(os.shellCalls[0].directory, kFolder);
        EXPECT_EQ(os.shellCalls[0].show, platform::SW_HIDE);

        const std::string script = os.Read(os.shellCalls[0].file);
        EXPECT_NE(script.find("\"C:\\Games\\Tappero\\Tappero v" + version + ".exe\"\r\n"), std::string::npos);
    }
}

TEST_F(Update, OlderOrSameVersion_DownloadsNothing_EvenWhenValidlySigned) {
    for (const std::string& version :
         std::vector<std::string>{"1.09", "1.9", "1.1", "1.10.0", "01.10", "0.99", "1", "1.10.0.0"}) {
        SCOPED_TRACE(version);
        os.fetched.clear();
        Announce(version);
        Publish();
        os.signedAs = version;
        EXPECT_FALSE(Check());
        EXPECT_EQ(os.fetched, std::vector<std::string>{kManifestUrl});
        ExpectNothingInstalled();
    }
}

TEST_F(Update, TextsThatAreNoVersion_DownloadNothing) {
    for (const std::string& version :
         std::vector<std::string>{".", "..", "1.11\" & calc & \"", "1.11&calc", "1.11|calc", "..\\..\\evil",
                                  "a/b", "%COMSPEC%", "1.11 beta", "1.11-rc_2", "V1.11", "1.11!", "версия",
                                  std::string(33, '1'), "C:evil", "1.11.0.0.1", "1234567890", "1.\xC0\xAE"}) {
        SCOPED_TRACE(version);
        os.fetched.clear();
        Announce(version);
        Publish();
        EXPECT_FALSE(Check());
        EXPECT_EQ(os.fetched, std::vector<std::string>{kManifestUrl});
        ExpectNothingInstalled();
    }
}

TEST_F(Update, ReleaseSignedForAnotherVersion_IsNotInstalled) {
    Announce("1.11");
    Publish();
    os.signedAs = "1.12";
    EXPECT_FALSE(Check());
    ASSERT_EQ(os.verifyCalls.size(), 1u);
    EXPECT_EQ(os.verifyCalls[0].head, "Tappero release 1.11\n");
    ExpectNothingInstalled();
}

TEST_F(Update, DownloadName_IsTwentyDigits_DrawnAnewAtEachUpdate) {
    Announce("1.11");
    Publish();
    ASSERT_TRUE(Check());
    const std::string first = Download();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(os.Read(std::string(kFolder) + "\\" + first), kNewExe);
    EXPECT_EQ(os.shellCalls[0].file, std::string(kFolder) + "\\" + first.substr(0, 20) + ".bat");

    program.handOver.reset();
    os.DeleteFile(std::string(kFolder) + "\\" + first);
    os.nowMs += 7;  // another start, another clock reading
    ASSERT_TRUE(Check());
    const std::string second = Download();
    EXPECT_TRUE(std::regex_match(second, std::regex("[0-9]{20}\\.exe"))) << second;
    EXPECT_NE(first, second);
}

TEST_F(Update, VerifiedDownload_IsHeldOpenUntilTheProgramEnds_AndTheUserToldOnlyWhenAllIsInPlace) {
    Announce("1.11");
    Publish();
    const std::string digits = NextDigits();
    const std::string download = std::string(kFolder) + "\\" + digits + ".exe";
    const std::string script = std::string(kFolder) + "\\" + digits + ".bat";
    os.whileBoxOpen = [&](const fake::MessageBoxCall&) {
        EXPECT_EQ(os.Read(download), kNewExe);
        EXPECT_NE(os.Read(script).find("start "), std::string::npos);
        // Nobody can change or replace the verified file while the box waits.
        EXPECT_FALSE(os.WriteFile(download, "MZ evil"));
        EXPECT_FALSE(os.DeleteFile(download));
    };
    ASSERT_TRUE(Check());
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_TRUE(os.IsHeld(download));
    EXPECT_FALSE(os.IsHeld(script));  // the interpreter reads it and deletes it at its end
    program.handOver.reset();
    EXPECT_FALSE(os.IsHeld(download));
}

TEST_F(Update, UsersOwnFiles_OfTheScriptsOrTheDownloadsName_AreLeftAlone) {
    Announce("1.11");
    Publish();
    os.Write(std::string(kFolder) + "\\delete.bat", "the user's own");
    const std::string digits = NextDigits();
    for (const std::string ext : {".bat", ".exe"}) {
        SCOPED_TRACE(ext);
        const std::string taken = std::string(kFolder) + "\\" + digits + ext;
        os.Write(taken, "the user's own");
        EXPECT_FALSE(Check());
        EXPECT_EQ(os.Read(taken), "the user's own");
        os.DeleteFile(taken);
        EXPECT_EQ(Files(kFolder), (std::vector<std::string>{"delete.bat", "tappero.exe"}));
        EXPECT_TRUE(os.boxes.empty());
        EXPECT_TRUE(os.shellCalls.empty());
    }
    EXPECT_EQ(os.Read(std::string(kFolder) + "\\delete.bat"), "the user's own");
}

TEST_F(Update, LeftoverManifest_IsDeletedBeforeTheFetch_AndTheDataFolderMade) {
    os.Write(kManifestPath, "[Update]\r\nlastversion=1.11\r\n");
    Publish();
    EXPECT_FALSE(Check());  // the server has no manifest this time
    EXPECT_FALSE(os.FileExists(kManifestPath));
    ExpectNothingInstalled();

    std::filesystem::remove_all(os.HostPath(kDataDir));
    Announce("1.10");
    EXPECT_FALSE(Check());
    EXPECT_TRUE(os.FileExists(kManifestPath));
}

TEST_F(Update, WithoutTheApplicationDataFolder_NothingIsFetched) {
    os.env.erase("APPDATA");
    Announce("1.11");
    Publish();
    EXPECT_FALSE(Check());
    EXPECT_TRUE(os.fetched.empty());
    ExpectNothingInstalled();
}

TEST_F(Update, FailedOrKeylessManifest_StartsNoUpdate) {
    const struct {
        const char* what;
        std::optional<std::string> body;
        bool writable = true;
    } cases[] = {
        {"not served", std::nullopt},
        {"empty body", ""},
        {"over 64 KiB", "[Update]\r\nlastversion=1.11\r\n" + std::string(64 * 1024, ';')},
        {"no key", "[Update]\r\nversion=1.11\r\n"},
        {"key in another section", "[Settings]\r\nlastversion=1.11\r\n"},
        {"empty value", "[Update]\r\nlastversion=\r\n"},
        {"key without a value first", "[Update]\r\nlastversion\r\nlastversion=1.11\r\n"},
        {"not an INI file", "<html>1.11</html>"},
        {"cannot be written", "[Update]\r\nlastversion=1.11\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        os.served.clear();
        os.fetched.clear();
        os.denyWrites.clear();
        if (c.body) Manifest(*c.body);
        if (!c.writable) os.denyWrites.insert(kManifestPath);
        Publish();
        EXPECT_FALSE(Check());
        EXPECT_EQ(os.fetched, std::vector<std::string>{kManifestUrl});
        ExpectNothingInstalled();
    }
}

// A program folder that takes no new files (under Program Files without elevation), a folder
// name the script's code page cannot hold, a folder of the target's name: known before any
// download, so nothing is downloaded.
TEST_F(Update, UpdateThatCouldNotFinish_DownloadsNothing) {
    const struct {
        const char* what;
        std::function<void(fake::FakePlatform&)> arrange;
        std::string folder = kFolder;
    } cases[] = {
        {"folder refuses new files", [](fake::FakePlatform& os) { os.denyWrites.insert(kFolder); }},
        {"folder name outside the code page", {}, "C:\\Games\\\xE2\x98\x85"},
        {"a quote in the folder name", {}, "C:\\Games\\\xC0\xA2 x"},
        {"target name taken by a folder",
         [](fake::FakePlatform& os) { os.CreateDirectory(std::string(kFolder) + "\\Tappero v1.11.exe"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FakePlatform os;
        os.exePath = c.folder + "\\Tappero.exe";
        os.Write(os.exePath, "MZ old Tappero");
        os.served = {
            {kManifestUrl, "[Update]\r\nlastversion=1.11\r\n"}, {kExeUrl, kNewExe}, {kSigUrl, kSignature}};
        if (c.arrange) c.arrange(os);
        Model program{os.Get()};
        EXPECT_FALSE(CheckForUpdate(program, Config()));
        EXPECT_EQ(os.fetched, std::vector<std::string>{kManifestUrl});
        EXPECT_TRUE(os.boxes.empty());
        EXPECT_TRUE(os.shellCalls.empty());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(os.HostPath(c.folder)),
                                std::filesystem::directory_iterator()),
                  c.what == std::string("target name taken by a folder") ? 2 : 1);
    }
}

TEST_F(Update, FailedExecutableDownload_LeavesTheFolderAsItWas) {
    const struct {
        const char* what;
        std::optional<std::string> body;
    } cases[] = {
        {"not served", std::nullopt},
        {"empty body", ""},
        {"over 64 MiB", std::string(64 * 1024 * 1024 + 1, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Announce("1.11");
        Publish();
        if (c.body) {
            os.served[kExeUrl] = *c.body;
        } else {
            os.served.erase(kExeUrl);
        }
        EXPECT_FALSE(Check());
        EXPECT_TRUE(os.verifyCalls.empty());
        ExpectNothingInstalled();
    }
}

TEST_F(Update, BadOrMissingSignature_RemovesTheDownloadsPlace_AndStartsNothing) {
    const struct {
        const char* what;
        std::optional<std::string> signature;
        bool valid;
    } cases[] = {
        {"does not verify", kSignature, false},
        {"not served", std::nullopt, true},
        {"too short", std::string(63, 'S'), true},
        {"too long", std::string(65, 'S'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        os.fetched.clear();
        Announce("1.11");
        Publish();
        if (c.signature) {
            os.served[kSigUrl] = *c.signature;
        } else {
            os.served.erase(kSigUrl);
        }
        os.signaturesValid = c.valid;
        EXPECT_FALSE(Check());
        ExpectNothingInstalled();
        // A signature that cannot be one is known before the executable is fetched.
        if (c.valid) EXPECT_EQ(os.fetched, (std::vector<std::string>{kManifestUrl, kSigUrl}));
    }
}

TEST_F(Update, HandOverThatCannotProceed_LeavesNothingBehind) {
    const struct {
        const char* what;
        std::function<void(fake::FakePlatform&)> arrange;
        size_t boxes;
    } cases[] = {
        {"download cannot be written", [](fake::FakePlatform& os) { os.heldWritesFail = true; }, 0},
        {"script cannot be started", [](fake::FakePlatform& os) { os.shellStarts = false; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FakePlatform os;
        os.Write(os.exePath, "MZ old Tappero");
        os.served = {
            {kManifestUrl, "[Update]\r\nlastversion=1.11\r\n"}, {kExeUrl, kNewExe}, {kSigUrl, kSignature}};
        c.arrange(os);
        Model program{os.Get()};
        EXPECT_FALSE(CheckForUpdate(program, Config()));
        EXPECT_EQ(os.boxes.size(), c.boxes);
        EXPECT_EQ(program.handOver, nullptr);
        EXPECT_TRUE(os.held.empty());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(os.HostPath(kFolder)),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST_F(Update, Script_PutsTheNewFileInPlaceBeforeDeletingTheOld_WithFullQuotedPaths) {
    os.exePath = "C:\\Games\\100% Tap & Co\\Tappero (old).exe";
    os.Write(os.exePath, "MZ old Tappero");
    Announce("1.11");
    Publish();
    const std::string digits = NextDigits();
    ASSERT_TRUE(Check());
    const std::string folder = "C:\\Games\\100% Tap & Co";
    ASSERT_EQ(os.shellCalls.size(), 1u);
    EXPECT_EQ(os.shellCalls[0].file, folder + "\\" + digits + ".bat");
    EXPECT_EQ(os.shellCalls[0].directory, folder);
    EXPECT_EQ(Download(folder), digits + ".exe");

    const std::string q = "\"C:\\Games\\100%% Tap & Co\\";
    EXPECT_EQ(os.Read(folder + "\\" + digits + ".bat"),
              "chcp 1251\r\n"
              "set tries=0\r\n"
              ":move\r\n"
              "if exist " +
                  q + "Tappero v1.11.exe\" del /q /f " + q +
                  "Tappero v1.11.exe\"\r\n"
                  "move /y " +
                  q + digits + ".exe\" " + q +
                  "Tappero v1.11.exe\" >nul\r\n"
                  "if not exist " +
                  q + digits +
                  ".exe\" goto moved\r\n"
                  "set /a tries+=1\r\n"
                  "if %tries% lss 10 (ping -n 2 127.0.0.1 >nul & goto move)\r\n"
                  "del /q /f " +
                  q + digits +
                  ".exe\"\r\n"
                  "start \"Tappero (old).exe\" " +
                  q +
                  "Tappero (old).exe\"\r\n"
                  "goto end\r\n"
                  ":moved\r\n"
                  "set tries=0\r\n"
                  ":delete\r\n"
                  "del /q /f " +
                  q +
                  "Tappero (old).exe\"\r\n"
                  "if not exist " +
                  q +
                  "Tappero (old).exe\" goto start\r\n"
                  "set /a tries+=1\r\n"
                  "if %tries% lss 10 (ping -n 2 127.0.0.1 >nul & goto delete)\r\n"
                  ":start\r\n"
                  "start \"Tappero v1.11.exe\" " +
                  q +
                  "Tappero v1.11.exe\"\r\n"
                  ":end\r\n"
                  "del /q /f " +
                  q + digits + ".bat\"\r\n");
}

TEST(UpdateScript, RunningExecutableOfTheTargetsName_IsReplacedNotDeleted) {
    const std::optional<std::string> script = ReplacementScript(
        1251, {"C:\\T\\TAPPERO V1.11.EXE", "C:\\T\\1.exe", "C:\\T\\Tappero v1.11.exe", "C:\\T\\1.bat"});
    ASSERT_TRUE(script);
    EXPECT_EQ(script->find(":delete"), std::string::npos);
    EXPECT_NE(script->find("move /y \"C:\\T\\1.exe\" \"C:\\T\\Tappero v1.11.exe\""), std::string::npos);
}

TEST(UpdateScript, PathsItsQuotingCannotCarry_AreRefused) {
    const SwapPaths good{"C:\\T\\Tappero.exe", "C:\\T\\1.exe", "C:\\T\\Tappero v1.11.exe", "C:\\T\\1.bat"};
    EXPECT_TRUE(ReplacementScript(1251, good));
    for (const std::string bad : {std::string("C:\\T\"\\x.exe"), std::string("C:\\T\r\nx.exe"),
                                  std::string("C:\\T\0x.exe", 9), std::string()}) {
        for (std::string SwapPaths::*field :
             {&SwapPaths::runningExe, &SwapPaths::download, &SwapPaths::target, &SwapPaths::script}) {
            SwapPaths paths = good;
            paths.*field = bad;
            EXPECT_FALSE(ReplacementScript(1251, paths));
        }
    }
}

TEST_F(Update, Script_IsWrittenInTheAnsiCodePage_OrNotAtAll) {
    os.exePath = "C:\\Игры\\Tappero.exe";
    os.Write(os.exePath, "MZ old Tappero");
    Announce("1.11");
    Publish();
    ASSERT_TRUE(Check());
    // "Игры" in code page 1251.
    const std::string script = os.Read(os.shellCalls[0].file);
    EXPECT_NE(script.find("del /q /f \"C:\\\xC8\xE3\xF0\xFB\\Tappero.exe\"\r\n"), std::string::npos);
    EXPECT_EQ(script.find("Игры"), std::string::npos);

    // The interpreter is told the code page the script is written in.
    os.ansiCodePage = 1252;
    program.handOver.reset();
    os.nowMs += 1;
    ASSERT_TRUE(Check());
    EXPECT_EQ(os.Read(os.shellCalls[1].file).rfind("chcp 1252\r\n", 0), 0u);
}

TEST_F(Update, WithoutCompleteHttpsSettings_NothingIsFetched) {
    const UpdateConfig configs[] = {
        {},
        {"http://updates.example/Update/Update", kExeUrl, kSigUrl, kKey},
        {kManifestUrl, "http://updates.example/Update/Update.exe", kSigUrl, kKey},
        {kManifestUrl, kExeUrl, "", kKey},
        {kManifestUrl, kExeUrl, kSigUrl, std::string(63, 'K')},
    };
    Announce("1.11");
    Publish();
    for (const UpdateConfig& config : configs) EXPECT_FALSE(CheckForUpdate(program, config));
    // A platform that cannot update itself is never asked.
    platform::Platform noUpdater = os.Get();
    noUpdater.updater = nullptr;
    Model withoutUpdater{noUpdater};
    EXPECT_FALSE(CheckForUpdate(withoutUpdater, Config()));
    EXPECT_TRUE(os.fetched.empty());
    ExpectNothingInstalled();
}

TEST_F(Update, TheBuiltInSettings_OfATestBuild_LeaveTheCheckOff) {
    if (BuiltInUpdateConfig().Enabled()) GTEST_SKIP() << "this build is configured with a release server";
    Announce("1.11");
    Publish();
    EXPECT_FALSE(CheckForUpdate(program));
    EXPECT_TRUE(os.fetched.empty());
}

TEST(UpdateSettings, PublicKey_IsReadFromHexDigits) {
    EXPECT_EQ(BytesFromHex("00fFa0"), std::string("\x00\xff\xa0", 3));
    EXPECT_EQ(BytesFromHex(""), "");
    EXPECT_EQ(BytesFromHex("abc"), std::nullopt);
    EXPECT_EQ(BytesFromHex("0g"), std::nullopt);
}

}  // namespace
}  // namespace tappero::test
