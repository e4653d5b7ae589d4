#include "Project1/Update.h"

#include "AllInOne/AllInOne.h"
#include "AllInOne/IniFile.h"
#include "Project1/Program.h"

namespace tappero {

namespace {

constexpr const char* kScriptName = "delete.bat";

// The script's quoting holds only for text without quotes or control characters; Windows
// paths never have them, and anything else is refused rather than written.
bool IsScriptSafe(const std::string& text) {
    for (char c : text) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

bool IsAcceptableVersion(const std::string& version) {
    if (version.empty() || version.size() > 32 || version == "." || version == "..") return false;
    for (char c : version) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

std::string ScriptQuoted(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        quoted += c;
        if (c == '%') quoted += '%';
    }
    return quoted + "\"";
}

std::string ReplacementScript(unsigned codePage, const std::string& runningExePath,
                              const std::string& downloadFileName, const std::string& targetName) {
    const std::string exe = ScriptQuoted(runningExePath);
    const std::string target = ScriptQuoted(targetName);
    // The command interpreter reads each line of a batch file in the console's code page, so
    // the script first switches it to the one it is written in (1251 on a Russian Windows).
    // The program is still ending when the script starts, and Windows refuses to delete a
    // running executable: try again about once a second for up to ten seconds. The delay is a
    // ping of the local host, which every Windows has and which needs no console input. Labels
    // and goto rather than a for loop: a for loop would expand "%x" in a path a second time.
    std::string text;
    for (const std::string& line : {
             "chcp " + std::to_string(codePage),
             std::string("set tries=0"),
             std::string(":retry"),
             "del /q /f " + exe,
             "if not exist " + exe + " goto swap",
             std::string("set /a tries+=1"),
             std::string("if %tries% lss 10 (ping -n 2 127.0.0.1 >nul & goto retry)"),
             std::string(":swap"),
             "if exist " + target + " del /q /f " + target,
             "ren " + ScriptQuoted(downloadFileName) + " " + target,
             "start " + target + " " + target,
             "del /q /f " + ScriptQuoted(kScriptName),
         }) {
        text += line + "\r\n";
    }
    return text;
}

bool CheckForUpdate(Program& p, const UpdateConfig& config) {
    platform::Updater* updater = p.os.updater;
    if (!config.Enabled() || !updater) return false;
    platform::FileSystem& files = p.os.files;

    // Computed here rather than taken from the main window: no window exists yet.
    const std::string dataDir = ExpandPath(p.os.environment, "%appdata%") + "\\Tappeero";
    const std::string manifestPath = dataDir + "\\Update.ini";
    if (files.FileExists(manifestPath)) files.DeleteFile(manifestPath);
    if (!files.DirectoryExists(dataDir)) files.CreateDirectory(dataDir);

    if (!DownloadToFile(p, config.manifestUrl, manifestPath, kManifestLimits)) return false;
    const std::optional<std::string> manifest = files.ReadFile(manifestPath);
    if (!manifest) return false;
    // A manifest without the key says nothing about a new version.
    const IniFile ini = IniFile::Parse(*manifest);
    if (ini.ReadString("Update", "lastversion", "").empty()) return false;
    const std::string version = ini.ReadString("Update", "lastversion", "0");
    // Only the exact text of this version means "up to date": older, newer or merely written
    // differently, any other text is installed.
    if (version == kVersion) return false;
    if (!IsAcceptableVersion(version)) return false;

    const std::string exePath = updater->ExecutablePath();
    const std::string folder = FolderOf(exePath);
    if (folder.empty() || !IsScriptSafe(exePath)) return false;
    const std::string downloadName = RandomDigits(p, 20) + ".exe";
    const std::string downloadPath = folder + "\\" + downloadName;
    const std::string targetName = "Tappero v" + version + ".exe";

    if (!DownloadToFile(p, config.executableUrl, downloadPath, kExecutableLimits)) return false;
    // Nothing downloaded runs unless the release key signed it.
    const std::optional<std::string> signature = updater->Fetch(
        config.signatureUrl, FileNameOf(exePath), kSignatureLimits.maxBytes, kSignatureLimits.timeoutMs);
    const std::optional<std::string> received = files.ReadFile(downloadPath);
    const bool trusted = signature && signature->size() == kSignatureSize && received &&
                         updater->VerifySignature(*received, *signature, config.publicKey);
    // The script is made before the user is told, so that a path the ANSI code page cannot
    // hold stops the update while nothing has been said yet.
    const std::optional<std::string> script =
        trusted ? updater->ToAnsiCodePage(
                      ReplacementScript(updater->AnsiCodePage(), exePath, downloadName, targetName))
                : std::nullopt;
    if (!script) {
        files.DeleteFile(downloadPath);
        return false;
    }

    p.os.desktop.MessageBox("Кликер был обновлен!", "Информация",
                            platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_TOPMOST);
    if (!files.WriteFile(folder + "\\" + kScriptName, *script)) {
        files.DeleteFile(folder + "\\" + kScriptName);
        files.DeleteFile(downloadPath);
        return false;
    }
    // The trailing blank is part of the file name the shell is given.
    p.os.desktop.ShellOpen(std::string(kScriptName) + " ", "", folder, platform::SW_HIDE);
    return true;
}

bool CheckForUpdate(Program& p) { return CheckForUpdate(p, BuiltInUpdateConfig()); }

}  // namespace tappero
