#include "MciPlayer.h"

#include <mmsystem.h>

#include "WideText.h"
#include "Widgets/Widgets.h"

namespace tappero::win32 {

namespace {

std::string MciErrorText(MCIERROR error) {
    wchar_t text[256] = {};
    if (!::mciGetErrorStringW(error, text, 256)) return "MCI error " + std::to_string(error);
    return Narrow(text);
}

class MciPlayer : public platform::SoundPlayer {
public:
    MciPlayer(MCIDEVICEID device, std::function<void()> activity)
        : device_(device), activity_(std::move(activity)) {}
    ~MciPlayer() override {
        MCI_GENERIC_PARMS none{};
        ::mciSendCommandW(device_, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&none));
    }
    MciPlayer(const MciPlayer&) = delete;
    MciPlayer& operator=(const MciPlayer&) = delete;

    bool IsOpen() const override { return true; }

    void Stop() override {
        activity_();
        MCI_GENERIC_PARMS none{};
        ::mciSendCommandW(device_, MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&none));
    }

    void Play() override {
        activity_();
        // A player that has played to the end stays there; start it over, as the media-player
        // control does.
        if (Status(MCI_STATUS_POSITION) >= Status(MCI_STATUS_LENGTH)) {
            MCI_SEEK_PARMS seek{};
            ::mciSendCommandW(device_, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT,
                              reinterpret_cast<DWORD_PTR>(&seek));
        }
        MCI_PLAY_PARMS play{};
        // Neither MCI_WAIT nor MCI_NOTIFY: the cue plays while the program goes on.
        ::mciSendCommandW(device_, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
    }

private:
    DWORD_PTR Status(DWORD item) const {
        MCI_STATUS_PARMS status{};
        status.dwItem = item;
        if (::mciSendCommandW(device_, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT,
                              reinterpret_cast<DWORD_PTR>(&status)))
            return 0;
        return status.dwReturn;
    }

    MCIDEVICEID device_;
    std::function<void()> activity_;
};

}  // namespace

std::unique_ptr<platform::SoundPlayer> OpenMciPlayer(const std::string& path,
                                                     std::function<void()> activity) {
    const std::wstring file = Widen(path);
    MCI_OPEN_PARMSW open{};
    open.lpstrDeviceType = L"waveaudio";
    open.lpstrElementName = file.c_str();
    const MCIERROR error = ::mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                                             reinterpret_cast<DWORD_PTR>(&open));
    if (error) throw ui::Error(MciErrorText(error));
    return std::make_unique<MciPlayer>(open.wDeviceID, std::move(activity));
}

}  // namespace tappero::win32
