#include "MciPlayer.h"

#include <mmsystem.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "WideText.h"
#include "widgets/Widgets.h"

namespace tappero::win32 {

namespace {

std::string MciErrorText(MCIERROR error) {
    wchar_t text[256] = {};
    if (!::mciGetErrorStringW(error, text, 256)) return "MCI error " + std::to_string(error);
    return Narrow(text);
}

// Runs the players' MCI commands in order on a thread of its own. Stopping and starting a wave
// device takes 10-30 ms under Wine and some milliseconds on Windows; on the GUI thread that
// time would delay the first click after the on/off hotkey. One worker serves all players and
// ends with the last of them, after running every command it was given.
class SoundWorker {
public:
    SoundWorker() : thread_([this] { Run(); }) {}
    ~SoundWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    SoundWorker(const SoundWorker&) = delete;
    SoundWorker& operator=(const SoundWorker&) = delete;

    void Post(std::function<void()> command) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            commands_.push_back(std::move(command));
        }
        wake_.notify_one();
    }

    static std::shared_ptr<SoundWorker> Shared() {
        static std::mutex guard;
        static std::weak_ptr<SoundWorker> current;
        std::lock_guard<std::mutex> lock(guard);
        std::shared_ptr<SoundWorker> worker = current.lock();
        if (!worker) current = worker = std::make_shared<SoundWorker>();
        return worker;
    }

private:
    void Run() {
        for (;;) {
            std::function<void()> command;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !commands_.empty(); });
                if (commands_.empty()) return;
                command = std::move(commands_.front());
                commands_.pop_front();
            }
            command();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> commands_;
    bool stopping_ = false;
    std::thread thread_;
};

constexpr std::chrono::milliseconds kCueHoldOff{8};

DWORD_PTR Status(MCIDEVICEID device, DWORD item) {
    MCI_STATUS_PARMS status{};
    status.dwItem = item;
    if (::mciSendCommandW(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT,
                          reinterpret_cast<DWORD_PTR>(&status)))
        return 0;
    return status.dwReturn;
}

class MciPlayer : public platform::SoundPlayer {
public:
    MciPlayer(MCIDEVICEID device, std::function<void()> activity, std::shared_ptr<SoundWorker> worker)
        : device_(device), activity_(std::move(activity)), worker_(std::move(worker)) {}
    ~MciPlayer() override {
        worker_->Post([device = device_] {
            MCI_GENERIC_PARMS none{};
            ::mciSendCommandW(device, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&none));
        });
    }
    MciPlayer(const MciPlayer&) = delete;
    MciPlayer& operator=(const MciPlayer&) = delete;

    bool IsOpen() const override { return true; }

    void Stop() override {
        activity_();
        worker_->Post([device = device_] {
            MCI_GENERIC_PARMS none{};
            ::mciSendCommandW(device, MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&none));
        });
    }

    void Play() override {
        activity_();
        worker_->Post([device = device_] {
            // The first click after the on/off hotkey follows the cue by about a millisecond.
            // Starting a wave device takes the processor and the system for a while (under Wine
            // the wineserver, which every synthesized click passes through), so the cue starts a
            // little later, too little to hear, and the click goes out first.
            std::this_thread::sleep_for(kCueHoldOff);
            // A player that has played to the end stays there; start it over, as the
            // media-player control does.
            if (Status(device, MCI_STATUS_POSITION) >= Status(device, MCI_STATUS_LENGTH)) {
                MCI_SEEK_PARMS seek{};
                ::mciSendCommandW(device, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT,
                                  reinterpret_cast<DWORD_PTR>(&seek));
            }
            MCI_PLAY_PARMS play{};
            // Neither MCI_WAIT nor MCI_NOTIFY: the cue plays while the program goes on.
            ::mciSendCommandW(device, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
        });
    }

private:
    MCIDEVICEID device_;
    std::function<void()> activity_;
    std::shared_ptr<SoundWorker> worker_;
};

}  // namespace

std::unique_ptr<platform::SoundPlayer> OpenMciPlayer(const std::string& path,
                                                     std::function<void()> activity) {
    // Opened on the worker as well, so that one thread drives the device for its whole life:
    // under Wine a device opened on the GUI thread and closed from the worker kept its file open.
    std::shared_ptr<SoundWorker> worker = SoundWorker::Shared();
    const std::wstring file = Widen(path);
    std::promise<std::pair<MCIERROR, MCIDEVICEID>> opened;
    worker->Post([&] {
        MCI_OPEN_PARMSW open{};
        open.lpstrDeviceType = L"waveaudio";
        open.lpstrElementName = file.c_str();
        const MCIERROR error = ::mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                                                 reinterpret_cast<DWORD_PTR>(&open));
        opened.set_value({error, open.wDeviceID});
    });
    const auto [error, device] = opened.get_future().get();
    if (error) throw tappero::Error(MciErrorText(error));
    return std::make_unique<MciPlayer>(device, std::move(activity), std::move(worker));
}

}  // namespace tappero::win32
