// The settings file Settings.ini in the data folder: written whole after every change, read at
// start-up when auto-load is ticked or when the user takes the load offer.
#include "model/AllInOne.h"
#include "model/IniFile.h"
#include "views/MainWindow.h"

namespace tappero {

namespace {
const char* const kSection = "Settings";

// A settings file is a few hundred bytes; a larger one than this is not one, and reading it
// whole (also each time the key chooser opens) would stall the program.
constexpr std::size_t kSettingsReadLimit = 1024 * 1024;

// A path that is not a full one would land wherever the working folder is.
bool SettingsFileExists(Program& p) {
    return IsFullPath(p.SettingsPath) && p.os.files.FileExists(p.SettingsPath);
}

// A key button of the settings panel shows "Key" rather than the name of "no key".
std::string HotkeyCaption(int32_t code) {
    std::string name = KeyName(code);
    return name == kChooseKey ? "Key" : name;
}
}  // namespace

void ComputeDataPaths(Program& p) {
    p.SettingsPath = ExpandPath(p.os.environment, "%appdata%") + "\\Tappeero\\Settings.ini";
    p.DataDir = ExpandPath(p.os.environment, "%appdata%") + "\\Tappeero";
    // Without the variable the expansion keeps "%appdata%", a path relative to the working
    // folder: nothing is read or written there, and the user is told.
    if (!IsFullPath(p.DataDir))
        throw Error("Cannot find the application data folder: \"" + p.DataDir + "\" is not a full path");
}

IniFile ReadSettingsFile(Program& p) {
    // A file that cannot be read, or is too large to be a settings file, gives the defaults, as
    // an unreadable file does for the profile calls.
    if (!IsFullPath(p.SettingsPath)) return {};
    return IniFile::Parse(p.os.files.ReadFile(p.SettingsPath, kSettingsReadLimit).value_or(""));
}

// The file is put in place in one step: a refused write leaves the previous file whole instead
// of a half-written one, and the load offer keeps its visibility.
void SaveSettings(Program& p) {
    MainWindow& f = *p.mainForm;
    const TClickSettings& s = p.settings;
    if (!p.os.files.DirectoryExists(p.DataDir)) p.os.files.CreateDirectory(p.DataDir);

    IniFile ini;
    ini.WriteString(kSection, "Delay", f.sComboBox3->Text());
    ini.WriteString(kSection, "Delay2", f.sComboBox4->Text());
    ini.WriteString(kSection, "Skin", f.sComboBox5->Text());
    ini.WriteBool(kSection, "CheckBox1", f.sCheckBox1->Checked());
    ini.WriteBool(kSection, "CheckBox2", f.sCheckBox2->Checked());
    ini.WriteBool(kSection, "CheckBox4", f.sCheckBox4->Checked());
    ini.WriteInteger(kSection, "Key", s.Key);
    ini.WriteInteger(kSection, "Key2", s.Key2);
    ini.WriteInteger(kSection, "fastawpkey", s.fastawpkey);
    ini.WriteInteger(kSection, "globalkey", s.globalkey);
    if (!IsFullPath(p.SettingsPath) || !p.os.files.ReplaceFileAtomically(p.SettingsPath, ini.ToText()))
        throw Error("Unable to write to " + p.SettingsPath);

    f.sImage2->Hide();
}

void LoadSettings(Program& p) {
    MainWindow& f = *p.mainForm;
    if (!SettingsFileExists(p)) return;

    // Loaded settings need no credits panel: the window loses its 50 pixels. The settings
    // panel hangs on the bottom edge, so it and its close button are put back where they belong.
    const int button7Top = f.sButton7->Top();
    const int panel2Height = f.sPanel2->Height();
    f.sPanel1->Hide();
    f.SetHeight(f.Height() - 50);
    f.sPanel2->SetHeight(panel2Height + 9);
    f.sButton7->SetTop(button7Top);
    f.sButton7->SetHeight(35);

    const IniFile ini = ReadSettingsFile(p);
    f.sCheckBox1->SetChecked(ini.ReadBool(kSection, "CheckBox1", true));
    f.sCheckBox2->SetChecked(ini.ReadBool(kSection, "CheckBox2", false));
    f.sCheckBox4->SetChecked(ini.ReadBool(kSection, "CheckBox4", false));
    TClickSettings& s = p.settings;
    s.Delay = ini.ReadInteger(kSection, "Delay", 50);
    s.Delay2 = ini.ReadInteger(kSection, "Delay2", 50);
    f.sComboBox3->SetText(ini.ReadString(kSection, "Delay", "50"));
    f.sComboBox4->SetText(ini.ReadString(kSection, "Delay2", "50"));
    f.sComboBox5->SetText(ini.ReadString(kSection, "Skin", "Sky"));
    s.Key = ini.ReadInteger(kSection, "Key", 0);
    s.Key2 = ini.ReadInteger(kSection, "Key2", 0);
    s.fastawpkey = ini.ReadInteger(kSection, "fastawpkey", 0);
    s.globalkey = ini.ReadInteger(kSection, "globalkey", 117);

    ApplySettingsToUi(p);
    f.sImage2->Hide();
}

void ApplySettingsToUi(Program& p) {
    MainWindow& f = *p.mainForm;
    const TClickSettings& s = p.settings;
    // The main page keeps "Выберите клавишу" for a missing key: the banner asks for keys by it.
    f.sButton3->SetCaption(KeyName(s.Key));
    f.sButton4->SetCaption(KeyName(s.Key2));
    f.sButton8->SetCaption(HotkeyCaption(s.globalkey));
    f.sButton9->SetCaption(HotkeyCaption(s.fastawpkey));

    const bool left = f.sCheckBox1->Checked();
    f.sButton3->SetEnabled(left);
    f.sComboBox3->SetEnabled(left);
    const bool right = f.sCheckBox2->Checked();
    f.sButton4->SetEnabled(right);
    f.sComboBox4->SetEnabled(right);

    // Exact names only: any other text (such as the default "Sky") keeps the current skin.
    static const std::pair<const char*, const char*> kSkins[] = {
        {"Autumn", "AutumnSky (internal)"},
        {"LikeOpera", "LikeOperaStyle (internal)"},
        {"Pulsar", "Pulsar (internal)"},
        {"Black", "Black Box (internal)"},
    };
    for (const auto& [text, skin] : kSkins) {
        if (f.sComboBox5->Text() == text) {
            f.sSkinManager1.SetSkinName(skin);
            break;
        }
    }
}

void SettingsStartupStep(Program& p) {
    if (!SettingsFileExists(p)) return;
    const IniFile ini = ReadSettingsFile(p);
    if (ini.ReadBool(kSection, "CheckBox4", false))
        LoadSettings(p);
    else
        p.mainForm->sImage2->Show();
}

}  // namespace tappero
