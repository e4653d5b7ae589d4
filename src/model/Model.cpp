#include "model/Model.h"

#include <algorithm>

#include "model/IniFile.h"
#include "model/KeyName.h"
#include "platform/Changes.h"
#include "platform/Error.h"
#include "platform/TempFiles.h"

namespace tappero {

using platform::VK_LBUTTON;

namespace {

// A save takes milliseconds: a temporary file this old is a leftover even if some process still
// holds it open (a second instance on another X display saves into the same folder).
constexpr int64_t kStaleTempFileMs = 5000;

// The generator takes 32 bits; fold the clock's 64 so that both halves count.
uint32_t Fold(uint64_t v) { return static_cast<uint32_t>(v ^ (v >> 32)); }

bool IsDown(platform::KeyState& keys, int32_t vk) { return static_cast<int32_t>(keys.GetKeyState(vk)) < 0; }

int32_t ConvertDelay(const std::string& text) {
    int32_t value = 0;
    if (!TryStrToInt(text, value)) throw Error("'" + text + "' is not a valid integer value");
    return value;
}

// "Fast AWP": in Counter-Strike "3" selects the knife and "1" the sniper rifle again.
constexpr uint8_t kKnifeKey = 51;  // "3"
constexpr uint8_t kRifleKey = 49;  // "1"
// The pause between the two keys: kMinPause plus 0..kPauseSpread-1 ms.
constexpr int kMinPause = 50;
constexpr int kPauseSpread = 250;

}  // namespace

int ClampWait(int32_t ms) { return std::clamp<int32_t>(ms, 0, 1000); }

Model::Model(platform::Platform& os_)
    : os(os_), random(Fold(os_.clock.SeedFromClock())), elevatedGame_(os_.elevation) {}

void Model::Changed() {
    platform::NoteChange();
    if (OnChanged) OnChanged();
}

// What the input ticks remember of the keys is state too: a round that changed it did not
// repeat the round before.
void Model::Remember(int32_t& seen, int32_t state) {
    if (seen == state) return;
    seen = state;
    platform::NoteChange();
}

int Model::Random(int range) {
    if (range <= 0) return 0;
    return std::uniform_int_distribution<int>(0, range - 1)(random);
}

void Model::Reseed() { random.seed(Fold(os.clock.SeedFromClock())); }

// ---- start-up and the settings file ----

// A folder that is not a full path would land wherever the working folder is: nothing is read
// or written there (every save says so), and the user is told at once.
void Model::FindDataFolder() {
    dataFolder_ = os.environment.DataFolder();
    settingsPath_ = os.environment.PathIn(dataFolder_, "Settings.ini");
    if (!os.environment.IsFullPath(dataFolder_))
        throw Error("Cannot find the application data folder: \"" + dataFolder_ + "\" is not a full path");
    for (const platform::FolderFile& file :
         os.files.FilesStartingWith(dataFolder_, std::string(platform::kTempFilePrefix)))
        if (platform::IsTempFileName(file.name) && (!file.inUse || file.ageMs >= kStaleTempFileMs))
            os.files.DeleteFile(os.environment.PathIn(dataFolder_, file.name));
}

void Model::PrepareCues() { cues.Prepare(os, dataFolder_); }

bool Model::PathUsable(const std::string& path) { return os.environment.IsFullPath(path); }

bool Model::SettingsFileExists() { return PathUsable(settingsPath_) && os.files.FileExists(settingsPath_); }

SettingsFile Model::ReadSettingsFile() {
    // A file that cannot be read, or is too large to be a settings file, gives the defaults, as
    // an unreadable file does for the profile calls.
    if (!PathUsable(settingsPath_)) return {};
    return SettingsFile::Parse(os.files.ReadFile(settingsPath_, kSettingsReadLimit).value_or(""));
}

void Model::SettingsStartupStep() {
    if (!SettingsFileExists()) return;
    // Read once: the same file decides on the auto-load and is taken.
    const SettingsFile file = ReadSettingsFile();
    if (file.CheckBox4) {
        TakeSettings(file);
    } else {
        loadOffer = true;
        Changed();
    }
}

void Model::SaveSettings() {
    if (PathUsable(dataFolder_) && !os.files.DirectoryExists(dataFolder_))
        os.files.CreateDirectory(dataFolder_);
    SettingsFile file;
    file.Delay = delayText;
    file.Delay2 = delay2Text;
    file.Skin = skinText;
    file.CheckBox1 = leftEnabled;
    file.CheckBox2 = rightEnabled;
    file.CheckBox4 = autoLoad;
    file.Key = settings.Key;
    file.Key2 = settings.Key2;
    file.fastawpkey = settings.fastawpkey;
    file.globalkey = settings.globalkey;
    if (!PathUsable(settingsPath_) || !os.files.ReplaceFileAtomically(settingsPath_, file.ToText()))
        throw Error("Unable to write to " + settingsPath_);
    loadOffer = false;
    Changed();
}

void Model::LoadSettings() {
    if (!SettingsFileExists()) return;
    TakeSettings(ReadSettingsFile());
}

void Model::TakeSettings(const SettingsFile& file) {
    if (OnSettingsLoaded) OnSettingsLoaded();
    leftEnabled = file.CheckBox1;
    rightEnabled = file.CheckBox2;
    autoLoad = file.CheckBox4;
    settings.Delay = file.DelayValue();
    settings.Delay2 = file.Delay2Value();
    delayText = file.Delay;
    delay2Text = file.Delay2;
    skinText = file.Skin;
    settings.Key = file.Key;
    settings.Key2 = file.Key2;
    settings.fastawpkey = file.fastawpkey;
    settings.globalkey = file.globalkey;
    ApplySkin();
    loadOffer = false;
    Changed();
}

void Model::ApplySkin() {
    if (const std::optional<Skin> chosen = SkinByListName(skinText)) skin = *chosen;
}

// ---- the user's actions ----

void Model::ChooseDelays(const std::string& left, const std::string& right) {
    delayText = left;
    delay2Text = right;
    settings.Delay = ConvertDelay(left);
    settings.Delay2 = ConvertDelay(right);
    SaveSettings();
}

void Model::TickChannels(bool left, bool right) {
    leftEnabled = left;
    rightEnabled = right;
    platform::NoteChange();
}

void Model::ChannelBoxReleased() {
    Changed();
    SaveSettings();
}

void Model::ChooseSkin(const std::string& listText) {
    skinText = listText;
    SaveSettings();
    ApplySkin();
    Changed();
}

void Model::TickAutoLoad(bool value) {
    autoLoad = value;
    platform::NoteChange();
}

void Model::AutoLoadBoxReleased() { SaveSettings(); }

void Model::Switch(bool value) {
    if (!value) {
        elevatedNoticeStands = false;
        refusedTold_ = false;
        ownTriggerTold_ = false;
    }
    on = value;
    Changed();
    cues.Play(value ? Cue::On : Cue::Off);
}

void Model::SwitchByButton(bool value) {
    Remember(leftButtonSeen, os.keys.GetKeyState(VK_LBUTTON));
    Switch(value);
}

void Model::TickFastAwp(bool value) {
    fastAwp = value;
    platform::NoteChange();
}

void Model::FastAwpBoxReleased() { cues.Play(fastAwp ? Cue::On2 : Cue::Off2); }

void Model::ToggleFastAwp() {
    fastAwp = !fastAwp;
    Changed();
    cues.Play(fastAwp ? Cue::On2 : Cue::Off2);
}

std::string Model::FastAwpExplanation() const {
    return std::string("Полезно для:\r\n") +
           "Counter-Strike:Global Offensive\r\n"
           "\r\n"
           "Горячая клавиша:\r\n" +
           NameOfKey(settings.fastawpkey) +
           "\r\n"
           "\r\n"
           "Данная функция позволяет автоматически\r\n"
           "быстро выбрать нож, а затем снова AWP.\r\n"
           "Нажимаются кнопки \"1\", затем \"3\".";
}

// Yes ticks it, No unticks it, anything else leaves it. The box is modal but the ticks go on
// meanwhile, so a hotkey toggle made while it is open is overridden by the answer.
void Model::AnswerFastAwpExplanation(int answer) {
    if (answer == platform::IDYES) fastAwp = true;
    if (answer == platform::IDNO) fastAwp = false;
    Changed();
    SaveSettings();
}

void Model::RequestKey(KeySlot slot) {
    requestedSlot_ = slot;
    platform::NoteChange();
}

void Model::PostKey(int32_t code) {
    postedKey_ = code;
    platform::NoteChange();
}

// Storing the key, refreshing and saving all happen here: the chooser never touches the
// settings.
bool Model::CollectPostedKey() {
    if (!postedKey_) return false;
    const int32_t code = *postedKey_;
    postedKey_.reset();
    if (OnKeyCollected) OnKeyCollected();
    if (requestedSlot_) {
        switch (*requestedSlot_) {
            case KeySlot::LeftClick: settings.Key = code; break;
            case KeySlot::RightClick: settings.Key2 = code; break;
            case KeySlot::OnOff: settings.globalkey = code; break;
            case KeySlot::FastAwp: settings.fastawpkey = code; break;
        }
    }
    Changed();
    SaveSettings();
    return true;
}

// The left-click key counts by its low 8 bits, the others only when they are real key codes.
std::bitset<256> Model::BusyKeys() {
    TClickSettings keys = settings;
    if (!loadOffer) {
        const SettingsFile file = ReadSettingsFile();
        keys.Key = file.Key;
        keys.Key2 = file.Key2;
        keys.globalkey = file.globalkey;
        keys.fastawpkey = file.fastawpkey;
    }
    std::bitset<256> busy;
    busy.set(static_cast<uint8_t>(keys.Key));
    for (int32_t code : {keys.Key2, keys.globalkey, keys.fastawpkey})
        if (code >= 0 && code <= 255) busy.set(static_cast<size_t>(code));
    return busy;
}

// The settings are on disk already (every change is saved at once), so the elevated copy starts
// from them; it waits for this process to end before its single-instance test. Declined, nothing
// changes and the program goes on as it was.
bool Model::BannerClicked() {
    if (!elevatedNoticeStands) return false;
    elevatedNoticeStands = false;
    Changed();
    if (!os.elevation) return true;
    const int answer = os.desktop.MessageBox(
        std::string(kElevatedGameNotice) + ".\r\n\r\nПерезапустить Tappero от имени администратора?",
        "Tappero", platform::MB_YESNO | platform::MB_ICONWARNING);
    if (answer != platform::IDYES) return true;
    if (!os.elevation->StartElevatedCopy(kReplacesArgument +
                                         std::to_string(os.elevation->CurrentProcessId())))
        return true;
    Quit();
    return true;
}

void Model::OpenCredits() { os.desktop.ShellOpen(kCreditsUrl, "", "", platform::SW_SHOW); }

void Model::Quit() { os.desktop.PostQuit(); }

// ---- the ticks ----

void Model::ChannelTick(int32_t key, bool enabled, bool clicksOwnTrigger, uint32_t downFlag, uint32_t upFlag,
                        int32_t wait) {
    if (!IsDown(os.keys, key)) return;
    if (!enabled) return;
    if (clicksOwnTrigger) {
        // Nothing would arrive, and each wait would only hold up the other ticks.
        if (!ownTriggerTold_) {
            ownTriggerTold_ = true;
            os.desktop.ShowNotice("Tappero", OwnTriggerNotice());
        }
        return;
    }
    if (os.desktop.ClickLandsInOwnWindow()) return;
    if (!InputReachesGame()) return;
    os.input.MouseClick(downFlag, upFlag);
    CheckInputTaken();
    // The follow-up watches the left button for a completed click; a click of our own must not
    // count as one, whichever channel made it.
    Remember(leftButtonSeen, os.keys.GetKeyState(VK_LBUTTON));
    // Clamped: only a hand-edited file gives a wait outside the lists' 1..1000, and a negative
    // one must not become an endless wait.
    os.waiter.Sleep(ClampWait(wait));
}

void Model::LeftChannelTick() {
    ChannelTick(settings.Key, leftEnabled, ClicksOwnTrigger(false), platform::MOUSEEVENTF_LEFTDOWN,
                platform::MOUSEEVENTF_LEFTUP, settings.Delay);
}

void Model::RightChannelTick() {
    ChannelTick(settings.Key2, rightEnabled, ClicksOwnTrigger(true), platform::MOUSEEVENTF_RIGHTDOWN,
                platform::MOUSEEVENTF_RIGHTUP, settings.Delay2);
}

// A press flips the key state's lowest bit, so the up-state after a release differs from the
// one last stored. A press during a click's wait is not lost, since the bit keeps the flip. A key
// code of 0 never changes state, so it never acts.
bool Model::HotkeyReleased(int32_t key, int32_t& seen) {
    if (IsDown(os.keys, key)) return false;
    const int32_t state = os.keys.GetKeyState(key);
    if (state == seen) return false;
    Remember(seen, state);
    return true;
}

void Model::OnOffHotkeyTick() {
    if (HotkeyReleased(settings.globalkey, onOffHotkeySeen)) Switch(!on);
}

// Works whether the automation is on or off.
void Model::FastAwpHotkeyTick() {
    if (HotkeyReleased(settings.fastawpkey, fastAwpHotkeySeen)) ToggleFastAwp();
}

// A click is complete at the first tick that finds the left button up with a state unlike the
// one recorded last; the press-toggle bit makes a click that fell wholly between two ticks count
// too. The state is recorded on every tick, so clicks made while a click key is held are dropped
// rather than answered later.
void Model::FollowUpTick() {
    if (!IsDown(os.keys, VK_LBUTTON) &&
        static_cast<int32_t>(os.keys.GetKeyState(VK_LBUTTON)) != leftButtonSeen && fastAwp &&
        !IsDown(os.keys, settings.Key) && !IsDown(os.keys, settings.Key2) &&
        !os.desktop.KeysLandInOwnWindow() && InputReachesGame()) {
        // Bringing the foreground window to the front again makes sure it takes the keys.
        os.desktop.SetForegroundWindow(os.desktop.GetForegroundWindow());
        SendKeyTap(os.input, kKnifeKey);
        os.waiter.Sleep(ClampWait(kMinPause + Random(kPauseSpread)));
        SendKeyTap(os.input, kRifleKey);
        CheckInputTaken();
    }
    Remember(leftButtonSeen, os.keys.GetKeyState(VK_LBUTTON));
}

// The notice takes no focus: the player stays in the game, and the banner keeps the way out (a
// click on it) until it is taken or the automation is switched off.
bool Model::InputReachesGame() {
    if (elevatedGame_.InputReachesForeground()) return true;
    if (elevatedGame_.TakeNotice()) {
        os.desktop.ShowNotice("Tappero", std::string(kElevatedGameNotice) +
                                             ".\r\nНажмите на строку состояния Tappero, чтобы "
                                             "перезапустить его от имени администратора.");
        elevatedNoticeStands = true;
        Changed();
    }
    return false;
}

// One notice, not one per click: the player holds the key, and the clicks keep being refused.
// It takes no focus, so the game keeps it.
void Model::CheckInputTaken() {
    const uint64_t refused = os.input.RefusedEvents();
    if (refused == refusedSeen_) return;
    refusedSeen_ = refused;
    if (refusedTold_) return;
    refusedTold_ = true;
    const platform::InputSystem system = os.input.System();
    os.desktop.ShowNotice("Tappero", system == platform::InputSystem::X11     ? kInputRefusedNoticeX11
                                     : system == platform::InputSystem::Evdev ? kInputRefusedNoticeEvdev
                                                                              : kInputRefusedNotice);
}

// Below the window system the same holds: the desktop's input library counts a button's presses
// over all the devices of a seat and passes on only the first press and the last release.
bool Model::ClicksOwnTrigger(bool rightChannel) const {
    const platform::InputSystem system = os.input.System();
    if (system != platform::InputSystem::X11 && system != platform::InputSystem::Evdev) return false;
    return rightChannel ? settings.Key2 == platform::VK_RBUTTON : settings.Key == VK_LBUTTON;
}

const char* Model::OwnTriggerNotice() const {
    return os.input.System() == platform::InputSystem::Evdev ? kOwnTriggerNoticeEvdev : kOwnTriggerNotice;
}

std::string Model::NameOfKey(int32_t code) const {
    std::string name = code >= 0 && code <= 255 ? os.keys.SystemKeyName(code) : std::string();
    return name.empty() ? KeyName(code) : name;
}

Status Model::CurrentStatus() const {
    if (elevatedNoticeStands) return Status::NeedsAdmin;
    if (KeyName(settings.Key) == kChooseKey && KeyName(settings.Key2) == kChooseKey)
        return Status::ChooseKeys;
    return on ? Status::On : Status::Off;
}

}  // namespace tappero
