#include "views/Program.h"

#include "model/Update.h"
#include "platform/Utf8.h"
#include "views/KeyChooser.h"
#include "views/MainWindow.h"

namespace tappero {

Program::Program(platform::Platform& os_) : os(os_), model(os_) {}

Program::~Program() {
    // The error sink and the model's listeners reach this program; nothing may call them once
    // it is gone.
    ui::SetErrorSink({});
    model.OnChanged = nullptr;
    model.OnSettingsLoaded = nullptr;
    model.OnKeyCollected = nullptr;
}

std::string ErrorBoxText(const std::string& message) {
    // The runtime's rule: a full stop is added unless the text ends in a character at or below
    // '.', so "Done." and "Failed!" stay as they are while "Unable to write to X" gets one.
    if (ui::Utf8LastCodePoint(message) > U'.') return message + ".";
    return message;
}

void Program::ShowException(const std::exception& e) {
    os.desktop.MessageBox(ErrorBoxText(e.what()), kAppTitle, platform::MB_ICONERROR);
}

void Program::CreateForms(AppHost* host) {
    ui::SetErrorSink([this](const std::exception& e) { ShowException(e); });

    // FormCreate and the settings operations reach the main window through mainForm, and
    // FormCreate may already move the window, so the reference and the view come first.
    mainForm = std::make_unique<MainWindow>(*this);
    if (host) host->CreateView(*mainForm);
    model.OnChanged = [this] { mainForm->Refresh(); };
    model.OnSettingsLoaded = [this] { mainForm->DropCredits(); };
    model.OnKeyCollected = [this] {
        if (Form2) Form2->Hide();
        mainForm->Show();
    };
    ui::Fire([this] { mainForm->FormCreate(); });

    Form2 = std::make_unique<KeyChooser>(*this);
    if (host) host->CreateView(*Form2);
}

int RunTappero(platform::Platform& os, AppHost& host, const std::string& arguments) {
    return RunTappero(os, host, BuiltInUpdateConfig(), arguments);
}

int RunTappero(platform::Platform& os, AppHost& host, const UpdateConfig& update,
               const std::string& arguments) {
    // A copy started as administrator in place of a running one waits for that one to end (and
    // to let go of its instance lock), so that the single-instance test lets it in; the bound
    // keeps a copy that never ends from holding this one forever (it is then turned away as a
    // second instance).
    if (const uint32_t replaced = ReplacedProcess(arguments); replaced && os.elevation)
        os.elevation->WaitForExit(replaced, 10000);

    Program program(os);
    // The lock is taken before anything else: two quick starts would both pass the window test
    // while the update check runs, and a second start must not update the program under the
    // first one. A window of the class, visible or hidden, still counts as a running instance
    // (one that took no lock, such as an earlier version).
    const bool alone = os.desktop.TakeInstanceLock(kMainWindowClass);
    if (alone && CheckForUpdate(program.model, update)) return 0;

    // Say so and leave without creating any window.
    if (!alone || os.desktop.FindWindowByClass(kMainWindowClass)) {
        os.desktop.MessageBox("Приложение уже запущенно!", "Ошибка!",
                              platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_TOPMOST);
        return 0;
    }

    program.CreateForms(&host);
    host.AttachSkin(program.mainForm->sSkinManager1);
    host.RunMessageLoop(*program.mainForm);
    return 0;
}

}  // namespace tappero
