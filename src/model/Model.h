// The application model: everything Tappero knows and every rule it follows, with no window in
// sight. The windows show this state and hand the user's actions to it; the timers call its
// ticks. Tests drive it whole on the fake platform.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "TapperoVersion.h"
#include "model/Cues.h"
#include "model/ElevatedGame.h"
#include "model/SettingsFile.h"
#include "model/Skin.h"
#include "platform/Platform.h"

namespace tappero {

// The version text, made from the build's project version: what the title shows and what a
// release's version is compared with.
inline constexpr const char* kVersion = TAPPERO_VERSION_TEXT;
inline constexpr const char* kAppTitle = "Tappero v" TAPPERO_VERSION_TEXT;
// The main window's class: also what the single-instance test looks for.
inline constexpr const char* kMainWindowClass = "TZelmarTappero1";

// The six settings that the input ticks read on every tick.
struct TClickSettings {
    int32_t Key = 0;          // left-click key
    int32_t Key2 = 0;         // right-click key
    int32_t Delay = 50;       // wait after each left click, ms
    int32_t Delay2 = 50;      // wait after each right click, ms
    int32_t fastawpkey = 0;   // "Fast AWP" hotkey
    int32_t globalkey = 117;  // on/off hotkey (F6)
};

// The four keys the key chooser can be opened for.
enum class KeySlot { LeftClick, RightClick, OnOff, FastAwp };

// What the status banner says.
enum class Status { On, Off, ChooseKeys, NeedsAdmin };

class Model {
public:
    explicit Model(platform::Platform& os);
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    platform::Platform& os;

    // ---- state ----
    TClickSettings settings;
    // The delays as the lists show them and the file keeps them. Only a hand-edited file can
    // give a text that is not a number; the lists' own items all are.
    std::string delayText = "50", delay2Text = "50";
    bool leftEnabled = true, rightEnabled = false;
    bool autoLoad = false;
    // "Fast AWP": not saved, so every run starts with it off.
    bool fastAwp = false;
    // What the skin list shows, and the skin in force: a name that no skin has (a hand-edited
    // file's "Sky") is shown but keeps the skin that was in force.
    std::string skinText = "Autumn";
    Skin skin = Skin::AutumnSky;
    // The automation: clicks, hotkey follow-up and elevated-game checks run only while on.
    bool on = false;
    // The settings file holds settings that this run has not taken (auto-load was off).
    bool loadOffer = false;
    // The player was told that the game runs as administrator, and the way out stands.
    bool elevatedNoticeStands = false;

    // ---- the views listen ----
    // After any change of the state above: the windows show it again.
    std::function<void()> OnChanged;
    // The settings file was taken: the main window gives up its credits panel.
    std::function<void()> OnSettingsLoaded;
    // A key came back from the key chooser: it closes and the main window shows again.
    std::function<void()> OnKeyCollected;

    // ---- start-up ----
    // Finds the data folder (an error when the system cannot say where it is), writes and opens
    // the cues, then auto-loads the settings or offers to load them. Finding the folder also
    // clears what saves cut off by a crash or a kill left there: the temporary files of the
    // saver's own making whose writer is gone or that are older than any save takes.
    void FindDataFolder();
    void PrepareCues();
    void SettingsStartupStep();
    const std::string& DataFolder() const { return dataFolder_; }
    const std::string& SettingsPath() const { return settingsPath_; }

    // ---- the settings file ----
    // Writes the whole file in one step (a refused write leaves the previous file whole and the
    // load offer standing; it raises Error); the load offer then goes.
    void SaveSettings();
    // Takes the file's settings when it exists.
    void LoadSettings();
    // The file as it is now; the defaults when it is missing, unreadable or too large.
    SettingsFile ReadSettingsFile();

    // ---- the user's actions ----
    // Both delays are taken each time, whichever list changed. A text that is not a number
    // raises Error there: a bad right-hand text leaves the left delay already taken and saves
    // nothing.
    void ChooseDelays(const std::string& left, const std::string& right);
    // The check boxes: a tick takes effect at once (a channel clicks or stops at its next tick),
    // but nothing is shown or saved until the box's mouse button is released, which refreshes and
    // saves whatever the ticks then are. A tick made with the keyboard has no release: it is
    // picked up by the next refresh or save.
    void TickChannels(bool left, bool right);
    void ChannelBoxReleased();
    // Only matters at the next start.
    void TickAutoLoad(bool autoLoad);
    void AutoLoadBoxReleased();
    // Saved first, then put in force.
    void ChooseSkin(const std::string& listText);
    // The switch buttons: the button's own click must not look like a completed click to the
    // follow-up, so the left button's state is taken first.
    void SwitchByButton(bool on);
    // "Fast AWP" ticked on its check box (the cue of its state sounds at the release, never for
    // the keyboard; nothing is saved), toggled by its hotkey (with the cue), or set by the answer
    // to its explanation (no cue; saved, as every answer is).
    void TickFastAwp(bool on);
    void FastAwpBoxReleased();
    void AnswerFastAwpExplanation(int answer);
    std::string FastAwpExplanation() const;
    // The key chooser opens for a slot; the chosen code is posted back and collected at the next
    // display tick (a later post before that tick wins).
    void RequestKey(KeySlot slot);
    void PostKey(int32_t code);
    bool CollectPostedKey();
    std::optional<KeySlot> RequestedSlot() const { return requestedSlot_; }
    std::optional<int32_t> PostedKey() const { return postedKey_; }
    // The codes that the four slots hold, greyed out while choosing. While the load offer
    // stands the keys in use are the program's own; otherwise the file's, which is left alone
    // for a later load.
    std::bitset<256> BusyKeys();
    // A click on the status banner while the elevated-game notice stands: asks whether to start
    // again as administrator, and does so. False when the click was not the banner's to take.
    bool BannerClicked();
    void OpenCredits();
    void Quit();

    // ---- the ticks ----
    // A click channel, every fast tick while on: a press and release while its key is held, then
    // its wait (the tick's thread waits with it). A tick sends nothing while the click or the
    // follow-up keys would land in one of Tappero's own windows (a pointer resting on the main
    // window would otherwise change its lists and rewrite the settings): the player sees the
    // window there, and the clicks go on once the pointer leaves it.
    void LeftChannelTick();
    void RightChannelTick();
    // The on/off hotkey and the "Fast AWP" hotkey: once per press-and-release.
    void OnOffHotkeyTick();
    void FastAwpHotkeyTick();
    // The "Fast AWP" follow-up, every fast tick while on.
    void FollowUpTick();

    // On X11 a click of a button that the player holds down reaches no window (the server reports
    // no press of a button that is down already), so a channel whose key is the very button it
    // clicks cannot work there: it sends nothing, its key button says why, and the player is told
    // once when holding it.
    bool ClicksOwnTrigger(bool rightChannel) const;
    // What the player is told of such a channel, in this system's words.
    const char* OwnTriggerNotice() const;

    Status CurrentStatus() const;
    // A key's name as the user sees it everywhere: the program's own, or this system's where it
    // calls the key otherwise.
    std::string NameOfKey(int32_t code) const;

    // ---- what the rules share ----
    // One process-wide generator, seeded from the clock at start.
    std::mt19937 random;
    // A uniform integer in 0..range-1.
    int Random(int range);
    void Reseed();
    // A verified update, held open from its download until the process ends: the replacement
    // script takes it only then.
    std::unique_ptr<platform::HeldFile> handOver;
    Cues cues;
    // The left button's state when last looked at: a click is complete when it is found up with
    // another state (the press-toggle bit flips at every press).
    int32_t leftButtonSeen = 0;
    int32_t onOffHotkeySeen = 0;
    int32_t fastAwpHotkeySeen = 0;

private:
    void Changed();
    void Remember(int32_t& seen, int32_t state);
    void Switch(bool on);
    void ToggleFastAwp();
    void ChannelTick(int32_t key, bool enabled, bool clicksOwnTrigger, uint32_t downFlag, uint32_t upFlag,
                     int32_t wait);
    // Asked right before a click or a key would be sent: false when Windows would drop it, and
    // then the player is told (once per game process) without the game losing the focus.
    bool InputReachesGame();
    // After input was sent: tells the player once when the system refused some of it.
    void CheckInputTaken();
    // A hotkey acts once per press-and-release, at the first tick after the release.
    bool HotkeyReleased(int32_t key, int32_t& seen);
    bool SettingsFileExists();
    void TakeSettings(const SettingsFile& file);
    bool PathUsable(const std::string& path);
    void ApplySkin();

    std::string dataFolder_;
    std::string settingsPath_;
    ElevatedGame elevatedGame_;
    std::optional<KeySlot> requestedSlot_;
    std::optional<int32_t> postedKey_;
    uint64_t refusedSeen_ = 0;
    bool refusedTold_ = false;
    bool ownTriggerTold_ = false;
};

// Waits are clamped to 0..1000 ms: only a hand-edited file can give other values.
int ClampWait(int32_t ms);

// What the player is told, once until the automation is switched on again, when the system refused
// clicks or keys of ours (on Windows another program blocks input or a secure desktop is in front;
// on X11 the server does not let Tappero use its XTest extension).
inline constexpr const char* kInputRefusedNotice =
    "Windows не принимает клики и клавиши Tappero: ввод заблокирован другой программой или "
    "защищённым окном Windows.";
inline constexpr const char* kInputRefusedNoticeX11 =
    "X-сервер не принимает клики и клавиши Tappero: расширение XTest отключено или запрещено "
    "для Tappero.";
inline constexpr const char* kInputRefusedNoticeEvdev =
    "Система не принимает клики и клавиши Tappero: виртуальное устройство ввода (/dev/uinput) "
    "недоступно.";
// Said on X11 of a channel whose key is the mouse button it clicks: as the key button's hint, and
// once when the player holds that button.
inline constexpr const char* kOwnTriggerNotice =
    "В X11 кнопка мыши не может сама включать свои клики: пока вы её держите, её клики не "
    "доходят до окон. Выберите этому каналу другую клавишу.";
inline constexpr const char* kOwnTriggerNoticeEvdev =
    "В Linux кнопка мыши не может сама включать свои клики: пока вы её держите, её клики не "
    "доходят до окон. Выберите этому каналу другую клавишу.";

// The address that the credits panel opens.
inline constexpr const char* kCreditsUrl = "https://github.com/tappero/tappero";

}  // namespace tappero
