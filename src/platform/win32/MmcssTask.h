// The Multimedia Class Scheduler's boost for the thread that sends the clicks.
//
// Windows gives a thread registered for the "Games" task (or "Pro Audio") a priority above the
// game's own threads for most of each period, and takes it back for the rest, so that a busy
// thread can never starve the desktop: what a real-time thread needs a guard for elsewhere, the
// service guards here itself. avrt.dll is loaded when asked for, since a Windows without the
// service (Server Core, older builds) must start all the same: the thread then stays where
// SetThreadPriority put it.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include "UniqueHandle.h"

namespace tappero::win32 {

class MmcssTask {
public:
    // Registers the calling thread for the first task the service accepts; the registration
    // ends with this object, which must die on the same thread.
    MmcssTask();
    ~MmcssTask();
    MmcssTask(const MmcssTask&) = delete;
    MmcssTask& operator=(const MmcssTask&) = delete;

    // The task the thread got, or null when it got none.
    const wchar_t* Task() const { return task_; }

private:
    UniqueModule avrt_;
    HANDLE registration_ = nullptr;
    const wchar_t* task_ = nullptr;
};

}  // namespace tappero::win32
