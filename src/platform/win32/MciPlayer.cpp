#include "MciPlayer.h"

#include <mmsystem.h>

#include "WideText.h"
#include "platform/Error.h"

namespace tappero::win32 {

namespace {

std::string MciErrorText(MCIERROR error) {
    wchar_t text[256] = {};
    if (!::mciGetErrorStringW(error, text, 256)) return "MCI error " + std::to_string(error);
    return Narrow(text);
}

DWORD_PTR Status(MCIDEVICEID device, DWORD item) {
    MCI_STATUS_PARMS status{};
    status.dwItem = item;
    if (::mciSendCommandW(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT,
                          reinterpret_cast<DWORD_PTR>(&status)))
        return 0;
    return status.dwReturn;
}

class MciTrack : public platform::WaveTrack {
public:
    explicit MciTrack(MCIDEVICEID device) : device_(device) {}
    ~MciTrack() override {
        MCI_GENERIC_PARMS none{};
        ::mciSendCommandW(device_, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&none));
    }
    MciTrack(const MciTrack&) = delete;
    MciTrack& operator=(const MciTrack&) = delete;

    bool Start() override {
        // A device that has played to the end stays there; start it over, as the media-player
        // control does.
        if (Status(device_, MCI_STATUS_POSITION) >= Status(device_, MCI_STATUS_LENGTH)) {
            MCI_SEEK_PARMS seek{};
            ::mciSendCommandW(device_, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT,
                              reinterpret_cast<DWORD_PTR>(&seek));
        }
        MCI_PLAY_PARMS play{};
        // Neither MCI_WAIT nor MCI_NOTIFY: the wave plays while the program goes on.
        return ::mciSendCommandW(device_, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play)) == 0;
    }
    void Halt() override {
        MCI_GENERIC_PARMS none{};
        ::mciSendCommandW(device_, MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&none));
    }
    // MCI plays a started wave by itself, each device its own, so the cues of different players
    // sound together.
    std::string_view Next(size_t) override { return {}; }

private:
    MCIDEVICEID device_;
};

class MciOutput : public platform::WaveOutput {
public:
    std::unique_ptr<platform::WaveTrack> Open(const std::string& path) override {
        const std::wstring file = Widen(path);
        MCI_OPEN_PARMSW open{};
        open.lpstrDeviceType = L"waveaudio";
        open.lpstrElementName = file.c_str();
        const MCIERROR error = ::mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                                                 reinterpret_cast<DWORD_PTR>(&open));
        if (error) throw tappero::Error(MciErrorText(error));
        return std::make_unique<MciTrack>(open.wDeviceID);
    }
};

}  // namespace

std::unique_ptr<platform::WaveOutput> MakeMciOutput() { return std::make_unique<MciOutput>(); }

}  // namespace tappero::win32
