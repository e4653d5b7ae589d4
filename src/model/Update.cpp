#include "model/Update.h"

#include "model/IniFile.h"
#include "model/Model.h"

namespace tappero {

namespace {

// The script's quoting holds only for text without quotes or control characters; Windows
// paths never have them, and anything else is refused rather than written. Checked on the
// bytes that are written, after the conversion to the script's code page.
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

// Windows compares file names without regard to case; the names here differ in ASCII letters
// at most, since both end in an ASCII file name in the same folder.
bool SamePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The manifest's size limit also bounds reading it back.
constexpr std::size_t kManifestReadLimit = 64 * 1024;

}  // namespace

std::optional<std::vector<uint32_t>> ParseVersion(const std::string& text) {
    std::vector<uint32_t> parts;
    std::size_t i = 0;
    for (;;) {
        const std::size_t start = i;
        uint32_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 9)
            value = value * 10 + static_cast<uint32_t>(text[i++] - '0');
        if (i == start || parts.size() == 4) return std::nullopt;
        parts.push_back(value);
        if (i == text.size()) return parts;
        if (text[i] != '.') return std::nullopt;  // also a tenth digit
        ++i;
    }
}

bool IsNewerVersion(const std::string& announced, const std::string& own) {
    const auto a = ParseVersion(announced), b = ParseVersion(own);
    if (!a || !b) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const uint32_t x = i < a->size() ? (*a)[i] : 0, y = i < b->size() ? (*b)[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

std::string ReleaseStatementHead(const std::string& version) { return kReleaseStatement + version + "\n"; }

std::string ScriptQuoted(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        quoted += c;
        if (c == '%') quoted += '%';
    }
    return quoted + "\"";
}

std::optional<std::string> ReplacementScript(unsigned codePage, const SwapPaths& paths) {
    for (const std::string* path : {&paths.runningExe, &paths.download, &paths.target, &paths.script}) {
        if (path->empty() || !IsScriptSafe(*path)) return std::nullopt;
    }
    const std::string exe = ScriptQuoted(paths.runningExe);
    const std::string download = ScriptQuoted(paths.download);
    const std::string target = ScriptQuoted(paths.target);
    const std::string title = ScriptQuoted(paths.target.substr(paths.target.find_last_of('\\') + 1));
    // The retries wait about a second each, by a ping of the local host, which every Windows
    // has and which needs no console input. Labels and goto rather than a for loop: a for loop
    // would expand "%x" in a path a second time. Every path is a full one: the interpreter's
    // working folder is not the program's folder everywhere (a UNC folder), and "start" given a
    // bare name would search the PATH.
    std::vector<std::string> lines = {
        // The interpreter reads each line in the console's code page, so it is switched to the
        // one the script is written in (1251 on a Russian Windows).
        "chcp " + std::to_string(codePage),
        // The new executable goes into place first. The program hands it over when it ends (it
        // holds it open until then), and a file of the target name, even the running one,
        // gives way once the program has ended.
        "set tries=0",
        ":move",
        "if exist " + target + " del /q /f " + target,
        "move /y " + download + " " + target + " >nul",
        "if not exist " + download + " goto moved",
        "set /a tries+=1",
        "if %tries% lss 10 (ping -n 2 127.0.0.1 >nul & goto move)",
        // It never went in: the old program stays and starts again.
        "del /q /f " + download,
        "start " + ScriptQuoted(paths.runningExe.substr(paths.runningExe.find_last_of('\\') + 1)) + " " + exe,
        "goto end",
        ":moved",
    };
    // Only with the new one in place does the old one go; it may still be ending.
    if (!SamePath(paths.runningExe, paths.target)) {
        for (const std::string& line : {
                 std::string("set tries=0"),
                 std::string(":delete"),
                 "del /q /f " + exe,
                 "if not exist " + exe + " goto start",
                 std::string("set /a tries+=1"),
                 std::string("if %tries% lss 10 (ping -n 2 127.0.0.1 >nul & goto delete)"),
                 std::string(":start"),
             }) {
            lines.push_back(line);
        }
    }
    // The first quoted argument of "start" is the console window's title, the second the program.
    lines.push_back("start " + title + " " + target);
    lines.push_back(":end");
    lines.push_back("del /q /f " + ScriptQuoted(paths.script));
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

bool CheckForUpdate(Model& p, const UpdateConfig& config) {
    platform::Updater* updater = p.os.updater;
    if (!config.Enabled() || !updater) return false;
    platform::FileSystem& files = p.os.files;

    // Without the data folder the manifest has no place; the main window will say so.
    const std::string dataDir = p.os.environment.DataFolder();
    if (!p.os.environment.IsFullPath(dataDir)) return false;
    const std::string manifestPath = p.os.environment.PathIn(dataDir, "Update.ini");
    if (files.FileExists(manifestPath)) files.DeleteFile(manifestPath);
    if (!files.DirectoryExists(dataDir)) files.CreateDirectory(dataDir);

    if (!DownloadToFile(p.os, config.manifestUrl, manifestPath, kManifestLimits)) return false;
    const std::optional<std::string> manifest = files.ReadFile(manifestPath, kManifestReadLimit);
    if (!manifest) return false;
    // Only a newer release is installed: an older one, even with a valid signature, could bring
    // back a known flaw. A text that is not a version, or a missing key, says nothing new. Nothing
    // is downloaded for either.
    const std::string version = IniFile::Parse(*manifest).ReadString("Update", "lastversion", "");
    if (!IsNewerVersion(version, kVersion)) return false;

    // The cheap checks come before the large download: where the files go, the script's text,
    // a folder that takes new files, the signature.
    const std::string exePath = updater->ExecutablePath();
    const std::string folder = FolderOf(exePath);
    if (folder.empty()) return false;
    const std::string digits = RandomDigits(p, 20);
    const std::string downloadPath = folder + "\\" + digits + ".exe";
    const std::string scriptPath = folder + "\\" + digits + ".bat";
    const std::string targetPath = folder + "\\Tappero v" + version + ".exe";
    // A folder of the target name would swallow the new file.
    if (files.DirectoryExists(targetPath)) return false;
    // The paths are checked in the form the script holds them; a character the code page cannot
    // hold exactly stops the update here.
    const std::optional<std::string> ansiFolder = updater->ToAnsiCodePage(folder);
    const std::optional<std::string> ansiExe = updater->ToAnsiCodePage(exePath);
    if (!ansiFolder || !ansiExe) return false;
    const std::optional<std::string> script =
        ReplacementScript(updater->AnsiCodePage(), {*ansiExe, *ansiFolder + "\\" + digits + ".exe",
                                                    *ansiFolder + "\\Tappero v" + version + ".exe",
                                                    *ansiFolder + "\\" + digits + ".bat"});
    if (!script) return false;

    // The download's place is taken at once and held until the process ends: nobody can change
    // or swap the verified file before the script takes it.
    std::unique_ptr<platform::HeldFile> download = files.CreateNewFile(downloadPath);
    if (!download) return false;
    std::unique_ptr<platform::HeldFile> scriptFile;
    bool scriptMade = false;
    auto giveUp = [&] {
        download.reset();
        files.DeleteFile(downloadPath);
        scriptFile.reset();
        if (scriptMade) files.DeleteFile(scriptPath);
        return false;
    };

    const std::string agent = FileNameOf(exePath);
    const std::optional<std::string> signature =
        updater->Fetch(config.signatureUrl, agent, kSignatureLimits.maxBytes, kSignatureLimits.timeoutMs);
    if (!signature || signature->size() != kSignatureSize) return giveUp();
    const std::optional<std::string> received =
        updater->Fetch(config.executableUrl, agent, kExecutableLimits.maxBytes, kExecutableLimits.timeoutMs);
    if (!received || received->empty() || received->size() > kExecutableLimits.maxBytes) return giveUp();
    // Nothing runs unless the release key signed these very bytes as this very version.
    if (!updater->VerifySignature(ReleaseStatementHead(version), *received, *signature, config.publicKey))
        return giveUp();
    if (!download->Write(*received)) return giveUp();
    scriptFile = files.CreateNewFile(scriptPath);
    scriptMade = scriptFile != nullptr;
    if (!scriptFile || !scriptFile->Write(*script)) return giveUp();

    // Everything the hand-over needs is in place before the user is told.
    p.os.desktop.MessageBox("Кликер был обновлен!", "Информация",
                            platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_TOPMOST);
    // The interpreter reads the script and deletes it at the end, so it is let go first.
    scriptFile.reset();
    if (!p.os.desktop.ShellOpen(scriptPath, "", folder, platform::SW_HIDE)) return giveUp();
    p.handOver = std::move(download);
    return true;
}

bool CheckForUpdate(Model& p) { return CheckForUpdate(p, BuiltInUpdateConfig()); }

std::string RandomDigits(Model& m, uint8_t count) {
    m.Reseed();
    std::string digits;
    for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + m.Random(10));
    return digits;
}

}  // namespace tappero
