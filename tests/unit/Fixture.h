// A started Tappero on the fake platform: both windows created, the main window shown, and a
// loop that drives the timers on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include "model/KeyName.h"
#include "platform/fake/FakePlatform.h"
#include "views/KeyChooser.h"
#include "views/MainWindow.h"
#include "views/Program.h"

namespace tappero::test {

inline constexpr const char* kSettingsPath = "C:\\Users\\tester\\AppData\\Roaming\\Tappeero\\Settings.ini";
inline constexpr const char* kDataDir = "C:\\Users\\tester\\AppData\\Roaming\\Tappeero";

class Started : public ::testing::Test {
protected:
    // Creates the windows as the start-up does; a settings file written before this is found.
    void Start() {
        program.CreateForms(&host);
        host.RunMessageLoop(*program.mainForm);
    }
    void SetUp() override { Start(); }
    MainWindow& Main() { return *program.mainForm; }
    void Run(int ms) { loop.RunFor(ms); }

    fake::FakePlatform os;
    fake::FakeHost host{os};
    Program program{os.Get()};
    fake::FakeLoop loop{os, program};
};

// A started Tappero as a plain object, for tables that need a fresh program per case.
struct App {
    App() {
        program.CreateForms(&host);
        host.RunMessageLoop(*program.mainForm);
    }
    MainWindow& Main() { return *program.mainForm; }
    void Run(int ms) { loop.RunFor(ms); }

    fake::FakePlatform os;
    fake::FakeHost host{os};
    Program program{os.Get()};
    fake::FakeLoop loop{os, program};
};

// The same, but the test writes files or sets keys first and calls Start() itself.
class NotStarted : public Started {
protected:
    void SetUp() override {}
};

}  // namespace tappero::test
