#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "Project1/Update.h"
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

    // Lower-case names (the fake file system folds case) of the files in a folder.
    std::vector<std::string> Files(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(os.HostPath(folder))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Download() {
        for (const std::string& name : Files(kFolder)) {
            if (name != "tappero.exe" && name != "delete.bat") return name;
        }
        return "";
    }
    // Nothing was installed and nothing is left behind: start-up goes on as usual.
    void ExpectNothingInstalled() {
        EXPECT_EQ(Files(kFolder), std::vector<std::string>{"tappero.exe"});
        EXPECT_TRUE(os.boxes.empty());
        EXPECT_TRUE(os.shellCalls.empty());
    }

    fake::FakePlatform os;
    Program program{os.Get()};
};

TEST_F(Update, SameVersion_StartsNothing_AndKeepsTheFreshManifest) {
    Announce("1.10");
    Publish();
    EXPECT_FALSE(Check());
    EXPECT_EQ(os.fetched, std::vector<std::string>{kManifestUrl});
    EXPECT_EQ(os.Read(kManifestPath), "[Update]\r\nlastversion=1.10\r\n");
    ExpectNothingInstalled();
}

TEST_F(Update, AnyOtherVersion_OlderNewerOrWrittenDifferently_InstallsTheSignedDownload) {
    for (const std::string& version :
         std::vector<std::string>{"1.11", "1.09", "01.10", "1.10.0", "V1.10", std::string(32, '9')}) {
        SCOPED_TRACE(version);
        fake::FakePlatform os;
        os.Write(os.exePath, "MZ old Tappero");
        os.served = {{kManifestUrl, "[Update]\r\nlastversion=" + version + "\r\n"},
                     {kExeUrl, kNewExe},
                     {kSigUrl, kSignature}};
        Program program{os.Get()};

        EXPECT_TRUE(CheckForUpdate(program, Config()));

        ASSERT_EQ(os.fetchCalls.size(), 3u);
        EXPECT_EQ(os.fetchCalls[0].url, kManifestUrl);
        EXPECT_EQ(os.fetchCalls[0].maxBytes, 64u * 1024);
        EXPECT_LE(os.fetchCalls[0].timeoutMs, 1000);
        EXPECT_EQ(os.fetchCalls[1].url, kExeUrl);
        EXPECT_EQ(os.fetchCalls[1].maxBytes, 64u * 1024 * 1024);
        EXPECT_EQ(os.fetchCalls[2].url, kSigUrl);
        for (const auto& call : os.fetchCalls) EXPECT_EQ(call.agent, "Tappero.exe");
        ASSERT_EQ(os.verifyCalls.size(), 1u);
        EXPECT_EQ(os.verifyCalls[0].data, kNewExe);
        EXPECT_EQ(os.verifyCalls[0].signature, kSignature);
        EXPECT_EQ(os.verifyCalls[0].publicKey, kKey);

        ASSERT_EQ(os.boxes.size(), 1u);
        EXPECT_EQ(os.boxes[0].text, "Кликер был обновлен!");
        EXPECT_EQ(os.boxes[0].caption, "Информация");
        EXPECT_EQ(os.boxes[0].flags, 262208u);
        ASSERT_EQ(os.shellCalls.size(), 1u);
        EXPECT_EQ(os.shellCalls[0].file, "delete.bat ");
        EXPECT_EQ(os.shellCalls[0].parameters, "");
        EXPECT_EQ(os.shellCalls[0].directory, kFolder);
        EXPECT_EQ(os.shellCalls[0].show, platform::SW_HIDE);

        const std::string script = os.Read(std::string(kFolder) + "\\delete.bat");
        EXPECT_NE(script.find("ren \""), std::string::npos);
        EXPECT_NE(script.find("\"Tappero v" + version + ".exe\"\r\n"), std::string::npos);
    }
}

TEST_F(Update, DownloadName_IsTwentyDigits_DrawnAnewAtEachUpdate) {
    Announce("1.11");
    Publish();
    ASSERT_TRUE(Check());
    const std::string first = Download();
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]{20}\\.exe"))) << first;
    EXPECT_EQ(os.Read(std::string(kFolder) + "\\" + first), kNewExe);

    os.DeleteFile(std::string(kFolder) + "\\" + first);
    os.nowMs += 7;  // another start, another clock reading
    ASSERT_TRUE(Check());
    const std::string second = Download();
    EXPECT_TRUE(std::regex_match(second, std::regex("[0-9]{20}\\.exe"))) << second;
    EXPECT_NE(first, second);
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

TEST_F(Update, VersionTextsThatCouldLeaveTheFolderOrChangeTheScript_StartNoUpdate) {
    for (const std::string& version : std::vector<std::string>{
             ".", "..", "1.11\" & calc & \"", "1.11&calc", "1.11|calc", "..\\..\\evil", "a/b", "%COMSPEC%",
             "1.11 beta", "1.11!", "1.11^", "версия", std::string(33, '1'), "C:evil"}) {
        SCOPED_TRACE(version);
        os.fetched.clear();
        Announce(version);
        Publish();
        EXPECT_FALSE(Check());
        EXPECT_EQ(os.fetched, std::vector<std::string>{kManifestUrl});
        ExpectNothingInstalled();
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

TEST_F(Update, BadOrMissingSignature_DeletesTheDownload_AndStartsNothing) {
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
    }
}

TEST_F(Update, Script_QuotesEveryPath_DoublesPercentSigns_AndRetriesTheDeletion) {
    os.exePath = "C:\\Games\\100% Tap & Co\\Tappero (old).exe";
    os.Write(os.exePath, "MZ old Tappero");
    Announce("1.11-rc_2");
    Publish();
    ASSERT_TRUE(Check());
    const std::string folder = "C:\\Games\\100% Tap & Co";
    ASSERT_EQ(os.shellCalls.size(), 1u);
    EXPECT_EQ(os.shellCalls[0].directory, folder);
    std::string download;
    for (const std::string& name : Files(folder)) {
        if (std::regex_match(name, std::regex("[0-9]{20}\\.exe"))) download = name;
    }
    ASSERT_FALSE(download.empty());

    EXPECT_EQ(os.Read(folder + "\\delete.bat"),
              "chcp 1251\r\n"
              "set tries=0\r\n"
              ":retry\r\n"
              "del /q /f \"C:\\Games\\100%% Tap & Co\\Tappero (old).exe\"\r\n"
              "if not exist \"C:\\Games\\100%% Tap & Co\\Tappero (old).exe\" goto swap\r\n"
              "set /a tries+=1\r\n"
              "if %tries% lss 10 (ping -n 2 127.0.0.1 >nul & goto retry)\r\n"
              ":swap\r\n"
              "if exist \"Tappero v1.11-rc_2.exe\" del /q /f \"Tappero v1.11-rc_2.exe\"\r\n"
              "ren \"" +
                  download +
                  "\" \"Tappero v1.11-rc_2.exe\"\r\n"
                  "start \"Tappero v1.11-rc_2.exe\" \"Tappero v1.11-rc_2.exe\"\r\n"
                  "del /q /f \"delete.bat\"\r\n");
}

TEST_F(Update, Script_IsWrittenInTheAnsiCodePage_OrNotAtAll) {
    os.exePath = "C:\\Игры\\Tappero.exe";
    os.Write(os.exePath, "MZ old Tappero");
    Announce("1.11");
    Publish();
    ASSERT_TRUE(Check());
    // "Игры" in code page 1251.
    EXPECT_NE(os.Read("C:\\Игры\\delete.bat").find("del /q /f \"C:\\\xC8\xE3\xF0\xFB\\Tappero.exe\"\r\n"),
              std::string::npos);

    // The interpreter is told the code page the script is written in.
    os.ansiCodePage = 1252;
    os.DeleteFile("C:\\Игры\\delete.bat");
    ASSERT_TRUE(Check());
    EXPECT_EQ(os.Read("C:\\Игры\\delete.bat").rfind("chcp 1252\r\n", 0), 0u);

    // A folder name the code page cannot hold: no look-alike is written, nothing is installed.
    fake::FakePlatform other;
    other.exePath = "C:\\Games\\\xE2\x98\x85\\Tappero.exe";
    other.Write(other.exePath, "MZ old Tappero");
    other.served = {
        {kManifestUrl, "[Update]\r\nlastversion=1.11\r\n"}, {kExeUrl, kNewExe}, {kSigUrl, kSignature}};
    Program otherProgram{other.Get()};
    EXPECT_FALSE(CheckForUpdate(otherProgram, Config()));
    EXPECT_TRUE(other.boxes.empty());
    EXPECT_TRUE(other.shellCalls.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other.HostPath("C:\\Games\\\xE2\x98\x85")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(Update, ScriptThatCannotBeWritten_RemovesTheDownload_AndStartsNothing) {
    os.denyWrites.insert(std::string(kFolder) + "\\delete.bat");
    Announce("1.11");
    Publish();
    EXPECT_FALSE(Check());
    EXPECT_EQ(Files(kFolder), std::vector<std::string>{"tappero.exe"});
    EXPECT_TRUE(os.shellCalls.empty());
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
    Program withoutUpdater{noUpdater};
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
