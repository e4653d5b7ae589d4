// The program-wide state of one Tappero process: the settings that the timers read on every
// tick, the data folder paths, the two windows and the process-wide random generator. Tests
// make a fresh Program for each case on a fake platform.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "widgets/Widgets.h"
#include "platform/Platform.h"

namespace tappero {

class MainWindow;
class KeyChooser;
struct UpdateConfig;

inline constexpr const char* kAppTitle = "Tappero v1.10";
inline constexpr const char* kVersion = "1.10";
inline constexpr const char* kMainWindowClass = "TZelmarTappero1";
inline constexpr const char* kChooseKey = "Выберите клавишу";

// The six settings that the timers read on every tick.
struct TClickSettings {
    int32_t Key = 0;          // left-click key
    int32_t Key2 = 0;         // right-click key
    int32_t Delay = 50;       // wait after each left click, ms
    int32_t Delay2 = 50;      // wait after each right click, ms
    int32_t fastawpkey = 0;   // "Fast AWP" hotkey
    int32_t globalkey = 117;  // on/off hotkey (F6)
};

// What the start-up needs from the windowing host: real windows for the forms and the loop.
class AppHost {
public:
    virtual ~AppHost() = default;
    // Makes the real, hidden window of a form (its class name is the form's ClassName) and
    // attaches its view. Called before the form's creation handler runs.
    virtual void CreateView(ui::TForm& form) = 0;
    // The skin every window is drawn with.
    virtual void AttachSkin(ui::TSkinManager& skin) = 0;
    // Shows the main window, then dispatches messages and timer ticks until PostQuit.
    virtual void RunMessageLoop(ui::TForm& mainForm) = 0;
};

class Program {
public:
    explicit Program(platform::Platform& os);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    platform::Platform& os;
    TClickSettings settings;
    std::string DataDir;
    std::string SettingsPath;

    // The two windows; the main window is stored before its FormCreate runs.
    std::unique_ptr<MainWindow> mainForm;
    std::unique_ptr<KeyChooser> Form2;

    // A verified update, held open from its download until the process ends: the replacement
    // script takes it only then.
    std::unique_ptr<platform::HeldFile> handOver;

    // One process-wide generator, seeded from the clock at start.
    std::mt19937 random;
    // A uniform integer in 0..range-1.
    int Random(int range);
    void Reseed();

    // The application's general error handler: the message in a box with the error icon and the
    // application title, with a full stop appended when the text does not end in one.
    void ShowException(const std::exception& e);
    // Ends the message loop.
    void Terminate();

    // Creates the main window and the key chooser (their views first, then their creation
    // handlers). Installs the general error handler as the widget layer's error sink.
    void CreateForms(AppHost* host);
};

// The self-update check, first step of the start-up. True when a replacement has been started
// and the process must end at once, before any window exists.
bool CheckForUpdate(Program& p);

// The message text that the general error handler shows for an error text.
std::string ErrorBoxText(const std::string& message);

// The whole start-up: instance lock, update check, single-instance test, windows, message loop.
// `arguments` is the command line after the program's name. Returns the process exit code.
int RunTappero(platform::Platform& os, AppHost& host, const std::string& arguments = "");
// The same with the given update settings instead of the built-in ones.
int RunTappero(platform::Platform& os, AppHost& host, const UpdateConfig& update,
               const std::string& arguments = "");

}  // namespace tappero
