// One running Tappero: the model and the two windows that show it. Tests make a fresh Program
// for each case on a fake platform.
#pragma once

#include <memory>
#include <string>

#include "model/Model.h"
#include "platform/Platform.h"
#include "widgets/Widgets.h"

namespace tappero {

class MainWindow;
class KeyChooser;
struct UpdateConfig;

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
    Model model;

    // The two windows; the main window is stored before its FormCreate runs.
    std::unique_ptr<MainWindow> mainForm;
    std::unique_ptr<KeyChooser> Form2;

    // The application's general error handler: the message in a box with the error icon and the
    // application title, with a full stop appended when the text does not end in one.
    void ShowException(const std::exception& e);

    // Creates the main window and the key chooser (their views first, then their creation
    // handlers), and lets them follow the model. Installs the general error handler as the
    // widget layer's error sink.
    void CreateForms(AppHost* host);
};

// The message text that the general error handler shows for an error text.
std::string ErrorBoxText(const std::string& message);

// The whole start-up: instance lock, update check, single-instance test, windows, message loop.
// `arguments` is the command line after the program's name. Returns the process exit code.
int RunTappero(platform::Platform& os, AppHost& host, const std::string& arguments = "");
// The same with the given update settings instead of the built-in ones.
int RunTappero(platform::Platform& os, AppHost& host, const UpdateConfig& update,
               const std::string& arguments = "");

}  // namespace tappero
