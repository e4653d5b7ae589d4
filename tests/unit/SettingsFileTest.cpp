#include "Fixture.h"
#include "model/IniFile.h"

namespace tappero::test {
namespace {

const std::string kInitialFile =
    "[Settings]\r\nDelay=50\r\nDelay2=50\r\nSkin=Autumn\r\nCheckBox1=1\r\nCheckBox2=0\r\nCheckBox4=0\r\n"
    "Key=0\r\nKey2=0\r\nfastawpkey=0\r\nglobalkey=117\r\n";

TEST_F(Started, FirstSave_CreatesTheFolder_AndWritesTheTenKeysInOrder) {
    std::filesystem::remove_all(os.HostPath(kDataDir));  // the start wrote the cue files there
    ASSERT_FALSE(os.DirectoryExists(kDataDir));
    program.model.SaveSettings();
    EXPECT_EQ(os.Read(kSettingsPath), kInitialFile);
}

TEST_F(Started, Save_WritesDelayTextsSkinTextTicksAndKeys) {
    Model& m = program.model;
    m.delayText = "10";
    m.delay2Text = "abc";  // the list's text, not Delay2
    m.skinText = "Sky";
    m.leftEnabled = false;
    m.rightEnabled = true;
    m.autoLoad = true;
    program.model.settings = {90, 88, 1, 2, 51, -1};
    program.model.SaveSettings();
    EXPECT_EQ(
        os.Read(kSettingsPath),
        "[Settings]\r\nDelay=10\r\nDelay2=abc\r\nSkin=Sky\r\nCheckBox1=0\r\nCheckBox2=1\r\nCheckBox4=1\r\n"
        "Key=90\r\nKey2=88\r\nfastawpkey=51\r\nglobalkey=-1\r\n");
}

TEST_F(NotStarted, Save_ReplacesAFileWithOtherKeys_ByTheTenKeysAlone) {
    os.Write(kSettingsPath,
             "; notes\r\n[Other]\r\nx=1\r\n[settings]\r\nKEY2=88\r\nExtra=1\r\nCheckBox4=0\r\n");
    Start();
    ASSERT_TRUE(Main().sImage2->Visible());
    program.model.SaveSettings();
    EXPECT_EQ(os.Read(kSettingsPath), kInitialFile);
    EXPECT_FALSE(Main().sImage2->Visible());
}

TEST_F(NotStarted, RefusedWrite_KeepsTheOldFileWhole_ReportsThePath_AndKeepsTheOffer) {
    const std::string old = "[Settings]\r\nKey=90\r\nCheckBox4=0\r\n";
    os.Write(kSettingsPath, old);
    Start();
    ASSERT_TRUE(Main().sImage2->Visible());
    os.denyWrites.insert("c:\\users\\TESTER\\appdata\\roaming\\tappeero\\settings.INI");

    Main().sCheckBox2->MouseUp(ui::MouseButton::Left, 1, 1);

    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, std::string("Unable to write to ") + kSettingsPath + ".");
    EXPECT_EQ(os.Read(kSettingsPath), old);
    EXPECT_TRUE(Main().sImage2->Visible());
}

// ---- loading ----

struct LoadCase {
    const char* name;
    std::string file;
    // expected
    int32_t delay, delay2;
    const char *delayText, *delay2Text, *skinText;
    bool box1, box2, box4;
    int32_t key, key2, fastawpkey, globalkey;
};

// What Notepad writes when told to save as "Unicode" (UTF-16 LE) or "Unicode big endian", with
// the byte-order mark.
std::string Utf16(const std::string& ascii, bool bigEndian = false) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}
std::string Utf16Le(const std::string& ascii) { return Utf16(ascii); }

const LoadCase kLoadCases[] = {
    {"all keys",
     "[Settings]\r\nDelay=10\r\nDelay2=1000\r\nSkin=Black\r\nCheckBox1=0\r\nCheckBox2=1\r\nCheckBox4=1\r\n"
     "Key=90\r\nKey2=88\r\nfastawpkey=51\r\nglobalkey=118\r\n",
     10, 1000, "10", "1000", "Black", false, true, true, 90, 88, 51, 118},
    {"empty file gives the defaults", "", 50, 50, "50", "50", "Sky", true, false, false, 0, 0, 0, 117},
    {"other section only", "[Other]\r\nDelay=10\r\n", 50, 50, "50", "50", "Sky", true, false, false, 0, 0, 0,
     117},
    {"garbage numbers take the defaults, texts stay as stored",
     "[Settings]\r\nDelay=abc\r\nDelay2=12x\r\nCheckBox1=yes\r\nCheckBox2=on\r\nKey=\r\nglobalkey=F6\r\n", 50,
     50, "abc", "12x", "Sky", true, false, false, 0, 0, 0, 117},
    {"names in any case, spaces, quotes, BOM, comments, other order",
     "\xEF\xBB\xBF; saved by hand\r\n[ SETTINGS ]\r\n  globalkey = 119 \r\nkey2=\"88\"\r\nSKIN = Pulsar\r\n"
     "delay= 20\r\nCheckbox2 = 2\n",
     20, 50, "20", "50", "Pulsar", true, true, false, 0, 88, 0, 119},
    {"the first entry and the first section win",
     "[Settings]\r\nKey=90\r\nKey=91\r\n[Settings]\r\nKey2=1\r\n", 50, 50, "50", "50", "Sky", true, false,
     false, 90, 0, 0, 117},
    {"hex and signs as the runtime reads them",
     "[Settings]\r\nKey=$5A\r\nKey2=0x58\r\nDelay=-1\r\nDelay2=+7\r\n", -1, 7, "-1", "+7", "Sky", true, false,
     false, 90, 88, 0, 117},
    {"UTF-16 with a byte-order mark", Utf16Le("[Settings]\r\nKey=90\r\nSkin=Black\r\n"), 50, 50, "50", "50",
     "Black", true, false, false, 90, 0, 0, 117},
    {"UTF-16 big endian with a byte-order mark", Utf16("[Settings]\r\nKey=90\r\nSkin=Black\r\n", true), 50,
     50, "50", "50", "Black", true, false, false, 90, 0, 0, 117},
    {"CR CR LF line ends (a CR LF file converted once more)",
     "[Settings]\r\r\nDelay=10\r\r\nSkin=Black\r\r\nCheckBox1=0\r\r\nKey=90\r\r\nglobalkey=118\r\r\n", 10, 50,
     "10", "50", "Black", false, false, false, 90, 0, 0, 118},
    {"bare CR line ends, a DOS end mark", "[Settings]\rDelay=10\rSkin=Black\rKey=90\rglobalkey=118\x1A", 10,
     50, "10", "50", "Black", true, false, false, 90, 0, 0, 118},
    {"a NUL ends its line",
     std::string("[Settings]\r\nKey=90") + '\0' + "Key2=1\r\nSkin=Bl" + '\0' + "ack\r\n", 50, 50, "50", "50",
     "Bl", true, false, false, 90, 0, 0, 117},
    {"a header without its bracket opens no section", "[Other]\r\nKey=1\r\n[Settings\r\nKey=90\r\n", 50, 50,
     "50", "50", "Sky", true, false, false, 0, 0, 0, 117},
    {"a header ends at its last bracket", "[Settings]]\r\nKey=90\r\n", 50, 50, "50", "50", "Sky", true, false,
     false, 0, 0, 0, 117},
    {"a key line without '=' is the first match, without a value",
     "[Settings]\r\nKey\r\nKey=90\r\nSkin\r\nSkin=Black\r\n", 50, 50, "50", "50", "Sky", true, false, false,
     0, 0, 0, 117},
    {"out of 32-bit range", "[Settings]\r\nDelay=2147483648\r\nDelay2=-2147483648\r\nKey=304\r\n", 50,
     INT32_MIN, "2147483648", "-2147483648", "Sky", true, false, false, 304, 0, 0, 117},
};

TEST_F(NotStarted, LoadOffer_ReadsEveryValue_WithItsDefault) {
    for (const LoadCase& c : kLoadCases) {
        fake::FakePlatform os;
        fake::FakeHost host(os);
        os.Write(kSettingsPath, c.file);
        Program program(os.Get());
        program.CreateForms(&host);
        auto& f = *program.mainForm;
        f.sImage2->Show();  // as after a start without auto-load
        f.sImage2->Click();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(program.model.settings.Delay, c.delay);
        EXPECT_EQ(program.model.settings.Delay2, c.delay2);
        EXPECT_EQ(f.sComboBox3->Text(), c.delayText);
        EXPECT_EQ(f.sComboBox4->Text(), c.delay2Text);
        EXPECT_EQ(f.sComboBox5->Text(), c.skinText);
        EXPECT_EQ(f.sCheckBox1->Checked(), c.box1);
        EXPECT_EQ(f.sCheckBox2->Checked(), c.box2);
        EXPECT_EQ(f.sCheckBox4->Checked(), c.box4);
        EXPECT_EQ(program.model.settings.Key, c.key);
        EXPECT_EQ(program.model.settings.Key2, c.key2);
        EXPECT_EQ(program.model.settings.fastawpkey, c.fastawpkey);
        EXPECT_EQ(program.model.settings.globalkey, c.globalkey);
        EXPECT_FALSE(f.sImage2->Visible());
        EXPECT_EQ(os.replaceCalls, 0);  // loading writes nothing
    }
}

// A value that came from a hand-edited file or the user is saved so that it reads back as it
// is: blanks and quotes at its edges survive, and a line break cannot smuggle in another key.
TEST_F(Started, Save_WritesEveryValueSoThatItReadsBackTheSame) {
    for (const std::string& skin :
         std::vector<std::string>{" Black", "Black ", "\"Black\"", "'x'", " \"x", "\""}) {
        SCOPED_TRACE(skin);
        program.model.skinText = skin;
        program.model.SaveSettings();
        EXPECT_EQ(IniFile::Parse(os.Read(kSettingsPath)).ReadString("Settings", "Skin", "-"), skin);
        program.model.loadOffer = true;
        Main().Refresh();
        Main().sImage2->Click();
        EXPECT_EQ(Main().sComboBox5->Text(), skin);
    }
    program.model.skinText = "Black\rKey=65\r\nKey2=66";
    program.model.SaveSettings();
    const IniFile saved = IniFile::Parse(os.Read(kSettingsPath));
    EXPECT_EQ(saved.ReadString("Settings", "Skin", "-"), "Black");
    EXPECT_EQ(saved.ReadInteger("Settings", "Key", -1), 0);
    EXPECT_EQ(saved.ReadInteger("Settings", "Key2", -1), 0);
}

TEST_F(NotStarted, FileTooLargeToBeSettings_ReadsAsUnreadable_WithoutReadingItWhole) {
    os.Write(kSettingsPath,
             "[Settings]\r\nCheckBox4=1\r\nKey=90\r\n; " + std::string(1024 * 1024, 'x') + "\r\n");
    Start();
    EXPECT_EQ(program.model.settings.Key, 0);
    EXPECT_TRUE(Main().sImage2->Visible());  // the file exists, but says nothing
    Main().sButton3->Click();                // the key chooser reads it too
    ASSERT_FALSE(os.readLimits.empty());
    for (std::size_t limit : os.readLimits) EXPECT_EQ(limit, 1024u * 1024u);
}

// Without the variable the expansion keeps "%appdata%", which would put the settings wherever the
// working folder is.
TEST_F(NotStarted, UnsetAppData_IsAnErrorTheUserIsTold_AndNothingIsWrittenAnywhere) {
    os.env.erase("APPDATA");
    Start();
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text,
              "Cannot find the application data folder: \"%appdata%\\Tappeero\" is not a full path.");
    Main().sCheckBox2->MouseUp(ui::MouseButton::Left, 1, 1);
    ASSERT_EQ(os.boxes.size(), 2u);
    EXPECT_EQ(os.boxes[1].text, "Unable to write to %appdata%\\Tappeero\\Settings.ini.");
    EXPECT_EQ(os.replaceCalls, 0);
    EXPECT_FALSE(os.DirectoryExists("%appdata%\\Tappeero"));
    EXPECT_FALSE(os.DirectoryExists("Tappeero"));
}

TEST_F(NotStarted, Load_ChangesTheLayout_ForTheLoadedState) {
    os.Write(kSettingsPath, "[Settings]\r\nCheckBox4=0\r\n");
    Start();
    Main().sImage2->Click();
    EXPECT_FALSE(Main().sPanel1->Visible());
    EXPECT_EQ(Main().Height(), 302);
    EXPECT_EQ(Main().sPanel2->Height(), 213);
    EXPECT_EQ(Main().sButton7->Top(), 169);
    EXPECT_EQ(Main().sButton7->Height(), 35);

    // Every load that finds the file shrinks again, relative to the layout it finds.
    program.model.LoadSettings();
    EXPECT_EQ(Main().Height(), 252);
}

TEST_F(NotStarted, LoadOffer_AfterTheFileVanished_DoesNothing) {
    os.Write(kSettingsPath, "[Settings]\r\nKey=90\r\n");
    Start();
    os.DeleteFile(kSettingsPath);
    Main().sImage2->Click();
    EXPECT_TRUE(Main().sImage2->Visible());
    EXPECT_TRUE(Main().sPanel1->Visible());
    EXPECT_EQ(Main().Height(), 352);
    EXPECT_EQ(program.model.settings.Key, 0);
}

// ---- start-up ----

TEST_F(NotStarted, StartUp_WithoutAFile_KeepsTheDefaults) {
    Start();
    EXPECT_FALSE(Main().sImage2->Visible());
    EXPECT_TRUE(Main().sPanel1->Visible());
    EXPECT_EQ(Main().Height(), 352);
    EXPECT_FALSE(os.FileExists(kSettingsPath));
}

TEST_F(NotStarted, StartUp_WithoutAutoLoad_OffersToLoad_AndLoadsNothing) {
    os.Write(kSettingsPath, "[Settings]\r\nKey=90\r\nCheckBox4=0\r\n");
    Start();
    EXPECT_TRUE(Main().sImage2->Visible());
    EXPECT_EQ(Main().sImage2->Hint(), "Загрузить настройки?");
    EXPECT_EQ(program.model.settings.Key, 0);
    EXPECT_EQ(Main().Height(), 352);

    Main().sImage2->Click();
    EXPECT_EQ(program.model.settings.Key, 90);
    EXPECT_FALSE(Main().sImage2->Visible());
    EXPECT_EQ(Main().Height(), 302);
}

TEST_F(NotStarted, StartUp_WithAutoLoad_LoadsAtOnce) {
    os.Write(kSettingsPath, "[Settings]\r\nKey=90\r\nCheckBox4=1\r\n");
    Start();
    EXPECT_FALSE(Main().sImage2->Visible());
    EXPECT_FALSE(Main().sPanel1->Visible());
    EXPECT_EQ(Main().Height(), 302);
    EXPECT_EQ(program.model.settings.Key, 90);
    EXPECT_EQ(Main().sButton3->Caption(), "Z");
}

TEST_F(NotStarted, LoadedKeys_DriveTheClickChannels) {
    os.Write(kSettingsPath,
             "[Settings]\r\nKey=90\r\nDelay=10\r\nKey2=88\r\nDelay2=20\r\nCheckBox2=1\r\n"
             "CheckBox4=1\r\nglobalkey=119\r\n");
    Start();
    os.Tap(119);
    Run(1);
    os.Press(90);
    os.Press(88);
    Run(60);
    EXPECT_EQ(os.CountMouse(platform::MOUSEEVENTF_LEFTDOWN), 2);   // at 1 and 32
    EXPECT_EQ(os.CountMouse(platform::MOUSEEVENTF_RIGHTDOWN), 2);  // right after each left wait
    EXPECT_EQ(os.sleeps, (std::vector<int>{10, 20, 10, 20}));
}

// ---- captions, enabled states and skin ----

TEST_F(Started, KeyButtons_NameTheKeys_AndShowKeyForUnassignedHotkeys) {
    struct Case {
        int32_t key, key2, globalkey, fastawpkey;
        const char *b3, *b4, *b8, *b9;
    };
    const Case cases[] = {
        {0, 0, 0, 0, kChooseKey, kChooseKey, "Key", "Key"},
        {90, 88, 117, 51, "Z", "X", "F6", "3"},
        {1, 2, 48, -1, "Левая кнопка мыши", "Правая кнопка мыши", "10", "Unknown"},
    };
    for (const Case& c : cases) {
        program.model.settings.Key = c.key;
        program.model.settings.Key2 = c.key2;
        program.model.settings.globalkey = c.globalkey;
        program.model.settings.fastawpkey = c.fastawpkey;
        Main().Refresh();
        EXPECT_EQ(Main().sButton3->Caption(), c.b3);
        EXPECT_EQ(Main().sButton4->Caption(), c.b4);
        EXPECT_EQ(Main().sButton8->Caption(), c.b8);
        EXPECT_EQ(Main().sButton9->Caption(), c.b9);
    }
}

TEST_F(Started, ChosenSkinText_SetsTheSkin_ByExactNamesOnly) {
    struct Case {
        const char* text;
        const char* skin;  // after starting from Black Box
    };
    const Case cases[] = {
        {"Autumn", "AutumnSky (internal)"},  {"LikeOpera", "LikeOperaStyle (internal)"},
        {"Pulsar", "Pulsar (internal)"},     {"Black", "Black Box (internal)"},
        {"autumn", "Black Box (internal)"},  {"Sky", "Black Box (internal)"},
        {"Autumn ", "Black Box (internal)"},
    };
    for (const Case& c : cases) {
        program.model.skin = Skin::Black;
        program.model.ChooseSkin(c.text);
        EXPECT_EQ(Main().sSkinManager1.SkinName(), c.skin) << c.text;
    }
}

TEST_F(Started, ChoosingASkin_SavesAndApplies_AndTheBannerFollows) {
    Main().sComboBox5->SelectItem(2);  // "Pulsar"
    EXPECT_EQ(Main().sSkinManager1.SkinName(), "Pulsar (internal)");
    EXPECT_NE(os.Read(kSettingsPath).find("Skin=Pulsar\r\n"), std::string::npos);
    Main().tmr4->Tick();
    EXPECT_EQ(Main().sLabel5->FontColor(), 0xFF0000u);  // blue: keys still to be chosen
}

TEST_F(Started, AutoLoadBox_OnlySaves) {
    Main().sCheckBox4->MouseUp(ui::MouseButton::Left, 1, 1);
    EXPECT_NE(os.Read(kSettingsPath).find("CheckBox4=1\r\n"), std::string::npos);
    EXPECT_EQ(Main().Height(), 352);
}

}  // namespace
}  // namespace tappero::test
