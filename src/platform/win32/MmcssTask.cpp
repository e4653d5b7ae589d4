#include "MmcssTask.h"

namespace tappero::win32 {

namespace {

using SetCharacteristics = HANDLE(WINAPI*)(LPCWSTR task, LPDWORD taskIndex);
using RevertCharacteristics = BOOL(WINAPI*)(HANDLE registration);

template <class F>
F Lookup(HMODULE module, const char* name) {
    // The cast from FARPROC is how every caller of GetProcAddress names the real signature.
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

MmcssTask::MmcssTask() : avrt_(::LoadLibraryExW(L"avrt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    if (!avrt_) return;
    const auto set = Lookup<SetCharacteristics>(avrt_.Get(), "AvSetMmThreadCharacteristicsW");
    if (!set) return;
    // "Games" is the task the service keeps for a game's own threads; "Pro Audio" is on every
    // installation, also where an administrator removed the first.
    for (const wchar_t* task : {L"Games", L"Pro Audio"}) {
        DWORD index = 0;
        if (HANDLE registration = set(task, &index)) {
            registration_ = registration;
            task_ = task;
            return;
        }
    }
}

MmcssTask::~MmcssTask() {
    if (!registration_) return;
    if (const auto revert = Lookup<RevertCharacteristics>(avrt_.Get(), "AvRevertMmThreadCharacteristics"))
        revert(registration_);
}

}  // namespace tappero::win32
