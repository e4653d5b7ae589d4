#include "platform/fake/FakePlatform.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "views/KeyChooser.h"
#include "views/MainWindow.h"

namespace tappero::fake {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Down: 0xFF80 with the toggle bit, as Windows reports it; up: the toggle bit alone.
constexpr int16_t kDown = static_cast<int16_t>(0xFF80);

class FakeView : public ui::FormView {
public:
    FakeView(ui::TForm& form, std::vector<std::string>& moves) : form_(form), moves_(moves) {}
    void ControlChanged(ui::TControl&, ui::Prop) override {}
    void FormChanged(ui::Prop) override {}
    void BeginMove() override { moves_.push_back(form_.Name()); }
    void Invalidate() override {}

private:
    ui::TForm& form_;
    std::vector<std::string>& moves_;
};

}  // namespace

class FakeSoundPlayer : public platform::SoundPlayer {
public:
    FakeSoundPlayer(std::vector<std::string>& log, std::string path) : log_(log), path_(std::move(path)) {}
    bool IsOpen() const override { return true; }
    void Stop() override { log_.push_back("stop " + path_); }
    void Play() override { log_.push_back("play " + path_); }

private:
    std::vector<std::string>& log_;
    std::string path_;
};

FakePlatform::FakePlatform() : platform_{*this, *this, *this, *this, *this, *this, *this, *this, this, this} {
    std::random_device rd;
    std::ostringstream name;
    name << "tappero-fake-" << std::hex << rd() << rd();
    root = fs::temp_directory_path() / name.str();
    env["APPDATA"] = "C:\\Users\\tester\\AppData\\Roaming";
    // As on Windows, the drive and the application-data folder are there from the start.
    fs::create_directories(HostPath(env["APPDATA"]));
    // The executable's two sounds: stand-ins of the real sizes, told apart by their filler.
    resources["ONN/SOUND1"] = "RIFF" + std::string(11056 - 4, 'n');
    resources["OFFF/SOUND2"] = "RIFF" + std::string(69800 - 4, 'f');
}

FakePlatform::~FakePlatform() {
    std::error_code ec;
    fs::remove_all(root, ec);
}

// ---- keys ----

void FakePlatform::Press(int vk) {
    if (vk <= 0 || vk > 255) return;
    if (state_[vk] < 0) return;  // already down: a repeat does not flip the toggle
    state_[vk] = static_cast<int16_t>(kDown | ((state_[vk] & 1) ^ 1));
}

void FakePlatform::Release(int vk) {
    if (vk < 0 || vk > 255) return;
    state_[vk] = static_cast<int16_t>(state_[vk] & 1);
}

void FakePlatform::SetToggle(int vk, bool on) {
    if (vk < 0 || vk > 255) return;
    state_[vk] = static_cast<int16_t>((state_[vk] & ~1) | (on ? 1 : 0));
}

int16_t FakePlatform::GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    return state_[vk];
}

// ---- synthesized input: recorded only; the key table follows physical input alone ----

void FakePlatform::MouseClick(uint32_t downFlags, uint32_t upFlags) {
    ++inputBatches;
    sent.push_back({InputEvent::Mouse, downFlags, 0, 0, nowMs});
    sent.push_back({InputEvent::Mouse, upFlags, 0, 0, nowMs});
}

void FakePlatform::KeyTap(uint8_t vk, uint8_t scan, uint32_t flags) {
    ++inputBatches;
    sent.push_back({InputEvent::Key, flags, vk, scan, nowMs});
    sent.push_back({InputEvent::Key, flags | platform::KEYEVENTF_KEYUP, vk, scan, nowMs});
}

// Set-1 scan codes of the digit row, which the follow-up types; others map to 0.
unsigned FakePlatform::MapVirtualKey(unsigned vk) {
    if (vk >= '1' && vk <= '9') return vk - '1' + 2;
    if (vk == '0') return 11;
    return 0;
}

int FakePlatform::CountMouse(uint32_t flags) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const InputEvent& e) {
        return e.type == InputEvent::Mouse && e.flags == flags;
    }));
}

// ---- desktop ----

bool FakePlatform::TakeInstanceLock(const std::string& name) {
    locksTaken.push_back(name);
    return locksHeldElsewhere.count(name) == 0;
}

bool FakePlatform::FindWindowByClass(const std::string& className) {
    auto has = [&](const std::set<std::string>& classes) {
        return std::any_of(classes.begin(), classes.end(),
                           [&](const std::string& c) { return Lower(c) == Lower(className); });
    };
    return has(otherWindowClasses) || has(ownWindowClasses);
}

int FakePlatform::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    boxes.push_back({text, caption, flags});
    if (whileBoxOpen) whileBoxOpen(boxes.back());
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return (flags & 0xF) == platform::MB_OK ? platform::IDOK : platform::IDCANCEL;
}

// ---- clock ----

// Ends where the Windows platform's wait ends, on the same beat (work takes no virtual time
// here); the virtual clock counts whole milliseconds, so a wait ends at the first one at or after
// its deadline.
void FakePlatform::Sleep(int ms) {
    sleeps.push_back(ms);
    const int64_t deadline = beat_.Deadline(nowMs * 1000, nowMs * 1000, int64_t{ms} * 1000);
    nowMs = std::max(nowMs, (deadline + 999) / 1000) + stallMs;
    stallMs = 0;
}

// ---- environment ----

std::string FakePlatform::Expand(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('%', pos);
        if (open == std::string::npos) break;
        const size_t close = text.find('%', open + 1);
        if (close == std::string::npos) break;
        out += text.substr(pos, open - pos);
        const std::string name = Lower(text.substr(open + 1, close - open - 1));
        auto it =
            std::find_if(env.begin(), env.end(), [&](const auto& kv) { return Lower(kv.first) == name; });
        if (it != env.end()) {
            out += it->second;
            pos = close + 1;
        } else {
            // Unknown names stay as written; the closing '%' may open the next reference.
            out += text.substr(open, close - open);
            pos = close;
        }
    }
    out += text.substr(std::min(pos, text.size()));
    return out;
}

// ---- files ----

fs::path FakePlatform::HostPath(const std::string& windowsPath) const {
    fs::path p = root;
    std::string part;
    auto flush = [&] {
        if (!part.empty() && part != ".") p /= Lower(part);
        part.clear();
    };
    for (char c : windowsPath) {
        if (c == '\\' || c == '/') {
            flush();
        } else if (c != ':') {
            part += c;
        }
    }
    flush();
    return p;
}

std::string FakePlatform::Read(const std::string& windowsPath) const {
    std::ifstream in(HostPath(windowsPath), std::ios::binary);
    if (!in) return "";
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void FakePlatform::Write(const std::string& windowsPath, const std::string& bytes) {
    const fs::path p = HostPath(windowsPath);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

bool FakePlatform::FileExists(const std::string& path) { return fs::is_regular_file(HostPath(path)); }

bool FakePlatform::DirectoryExists(const std::string& path) { return fs::is_directory(HostPath(path)); }

bool FakePlatform::CreateDirectory(const std::string& path) {
    const fs::path p = HostPath(path);
    if (!fs::is_directory(p.parent_path()) || fs::exists(p)) return false;
    std::error_code ec;
    return fs::create_directory(p, ec);
}

bool FakePlatform::DeleteFile(const std::string& path) {
    if (!WriteAllowed(path) || IsHeld(path)) return false;
    const fs::path p = HostPath(path);
    if (!fs::is_regular_file(p)) return false;
    std::error_code ec;
    return fs::remove(p, ec);
}

bool FakePlatform::IsLocked(const std::string& path) const {
    return std::any_of(locked.begin(), locked.end(),
                       [&](const std::string& l) { return HostPath(l) == HostPath(path); });
}

std::optional<std::string> FakePlatform::ReadFile(const std::string& path, std::size_t maxBytes) {
    readLimits.push_back(maxBytes);
    if (!FileExists(path) || IsLocked(path) || fs::file_size(HostPath(path)) > maxBytes) return std::nullopt;
    return Read(path);
}

std::optional<int64_t> FakePlatform::FileSize(const std::string& path) {
    if (!FileExists(path) || IsLocked(path)) return std::nullopt;
    return static_cast<int64_t>(fs::file_size(HostPath(path)));
}

// A denied folder denies everything in it.
bool FakePlatform::WriteAllowed(const std::string& path) const {
    const std::string p = HostPath(path).string();
    return std::none_of(denyWrites.begin(), denyWrites.end(), [&](const std::string& d) {
        const std::string denied = HostPath(d).string();
        return p == denied || p.rfind(denied + "/", 0) == 0;
    });
}

bool FakePlatform::IsHeld(const std::string& path) const { return held.count(HostPath(path).string()) != 0; }

namespace {
class FakeHeldFile : public platform::HeldFile {
public:
    FakeHeldFile(FakePlatform& os, fs::path path) : os_(os), path_(std::move(path)) {
        os_.held.insert(path_.string());
    }
    ~FakeHeldFile() override { os_.held.erase(path_.string()); }
    bool Write(const std::string& bytes) override {
        if (os_.heldWritesFail) return false;
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        out << bytes;
        return static_cast<bool>(out);
    }

private:
    FakePlatform& os_;
    fs::path path_;
};
}  // namespace

std::unique_ptr<platform::HeldFile> FakePlatform::CreateNewFile(const std::string& path) {
    const fs::path p = HostPath(path);
    if (!WriteAllowed(path) || !fs::is_directory(p.parent_path()) || fs::exists(p)) return nullptr;
    std::ofstream(p, std::ios::binary);
    return std::make_unique<FakeHeldFile>(*this, p);
}

bool FakePlatform::WriteFile(const std::string& path, const std::string& bytes) {
    const fs::path p = HostPath(path);
    if (!WriteAllowed(path) || IsHeld(path) || !fs::is_directory(p.parent_path())) return false;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

bool FakePlatform::ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
    ++replaceCalls;
    const fs::path p = HostPath(path);
    if (!WriteAllowed(path) || !fs::is_directory(p.parent_path())) return false;
    fs::path temp = p;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(temp, p, ec);
    return !ec;
}

std::vector<platform::FolderFile> FakePlatform::FilesStartingWith(const std::string& folder,
                                                                  const std::string& prefix) {
    std::vector<platform::FolderFile> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(HostPath(folder), ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || entry.is_symlink() || Lower(name).rfind(Lower(prefix), 0) != 0)
            continue;
        const auto age = fs::file_time_type::clock::now() - entry.last_write_time();
        const bool inUse = std::any_of(beingWritten.begin(), beingWritten.end(),
                                       [&](const std::string& p) { return HostPath(p) == entry.path(); });
        files.push_back({name, std::chrono::duration_cast<std::chrono::milliseconds>(age).count(), inUse});
    }
    return files;
}

// ---- sound ----

std::unique_ptr<platform::SoundPlayer> FakePlatform::Open(const std::string& path) {
    for (const std::string& failing : failingSoundFiles)
        if (Lower(failing) == Lower(path)) throw tappero::Error("Cannot open the sound device for " + path);
    soundLog.push_back("open " + path);
    return std::make_unique<FakeSoundPlayer>(soundLog, path);
}

std::optional<std::string> FakePlatform::Resource(const std::string& type, const std::string& name) {
    auto it = resources.find(Upper(type) + "/" + Upper(name));
    if (it == resources.end()) return std::nullopt;
    return it->second;
}

// ---- updater ----

std::optional<std::string> FakePlatform::Fetch(const std::string& url, const std::string& agent,
                                               std::size_t maxBytes, int timeoutMs) {
    fetched.push_back(url);
    fetchCalls.push_back({url, agent, maxBytes, timeoutMs});
    auto it = served.find(url);
    if (it == served.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> FakePlatform::ToAnsiCodePage(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (i + 1 >= text.size()) return std::nullopt;
        const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
        if ((c & 0xE0u) != 0xC0u) return std::nullopt;
        if (cp >= 0x410 && cp <= 0x44F) {
            out += static_cast<char>(0xC0 + (cp - 0x410));
        } else if (cp == 0x401 || cp == 0x451) {
            out += static_cast<char>(cp == 0x401 ? 0xA8 : 0xB8);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool FakePlatform::VerifySignature(const std::string& head, const std::string& data,
                                   const std::string& signature, const std::string& publicKey) {
    verifyCalls.push_back({head, data, signature, publicKey});
    return signaturesValid && (!signedAs || head == "Tappero release " + *signedAs + "\n");
}

// ---- host and loop ----

void FakeHost::CreateView(ui::TForm& form) {
    views_.push_back(std::make_unique<FakeView>(form, moves));
    form.SetView(views_.back().get());
    createdClasses.push_back(form.ClassName());
    os_.ownWindowClasses.insert(form.ClassName());
}

void FakeHost::RunMessageLoop(ui::TForm& mainForm) {
    ++loopsRun;
    mainForm.Show();
}

void FakeLoop::Round(bool display) {
    for (ui::TForm* form :
         {static_cast<ui::TForm*>(program_.mainForm.get()), static_cast<ui::TForm*>(program_.Form2.get())}) {
        if (!form) continue;
        for (const auto& timer : form->Timers())
            if (display || timer->GetPace() == ui::Pace::Fast) timer->Tick();
    }
}

bool FakeLoop::AnyFormShown() const {
    return (program_.mainForm && program_.mainForm->Visible()) ||
           (program_.Form2 && program_.Form2->Visible());
}

// A round takes no virtual time of its own; a wait inside a handler moves the clock on by its
// length, and no round runs meanwhile. The next round runs at the next tick of the cadence, or at
// once when the round outlasted it. Display ticks stop while no window shows and are made up for
// when one shows again, as on Windows.
void FakeLoop::RunFor(int ms) {
    const int64_t end = os_.nowMs + ms;
    while (os_.nowMs < end) {
        const int64_t now = os_.nowMs * 1000;
        bool display = false;
        if (!AnyFormShown()) {
            pause_.Pause(now);
        } else {
            for (int64_t missed = pause_.Resume(now, kDisplayPeriodMs * 1000); missed > 0; --missed) {
                DisplayTicks();
                nextDisplay_ += kDisplayPeriodMs;
            }
            if (os_.nowMs >= nextDisplay_) {
                display = true;
                nextDisplay_ = os_.nowMs + kDisplayPeriodMs;
            }
        }
        cadence_.RoundStarts(now);
        Round(display);
        if (!cadence_.Overdue(os_.nowMs * 1000)) os_.nowMs = cadence_.Next() / 1000;
    }
}

void FakeLoop::DisplayTicks() {
    for (ui::TForm* form :
         {static_cast<ui::TForm*>(program_.mainForm.get()), static_cast<ui::TForm*>(program_.Form2.get())}) {
        if (!form) continue;
        for (const auto& timer : form->Timers())
            if (timer->GetPace() == ui::Pace::Display) timer->Tick();
    }
}

bool FakePlatform::StartElevatedCopy(const std::string& arguments) {
    if (!userAcceptsElevation) return false;
    elevatedCopies.push_back(arguments);
    return true;
}

}  // namespace tappero::fake
