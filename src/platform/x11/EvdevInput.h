// Input below the window system, for desktops whose games an X client cannot reach (native
// Wayland games): the physical keys read from the kernel's evdev devices, and the clicks and keys
// sent through a uinput device of the program's own, as keyd, ydotool and game-controller mappers
// do. Every compositor takes such a device's input as a mouse's and a keyboard's.
//
// Reading: every device under /dev/input with keys or buttons that the program has codes for is
// opened read-only and never grabbed, at the start and whenever one appears (inotify on the
// folder; a node whose permissions udev sets a moment later is tried again then). The key table
// is the union of what the devices hold (HeldKeys); a device that goes away (ENODEV, its node
// deleted) lets go of what it held. Events the kernel dropped (SYN_DROPPED) are resynced through
// libevdev, from the device's own state. Tappero's own device is known by its phys and its node,
// so that its clicks never count as the player's.
//
// Only while the program runs does it read the keys; it keeps nothing of them beyond which are
// down now, and sends nothing anywhere.
#pragma once

#include <dirent.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EvdevDevices.h"
#include "KeyCodes.h"
#include "KeySource.h"
#include "UniqueFd.h"
#include "platform/KeyTable.h"

struct libevdev;
struct libevdev_uinput;

namespace tappero::x11 {

// The devices found when reading starts.
struct EvdevCensus {
    int keyboards = 0;
    int pointers = 0;  // mice and touchpads
    int refused = 0;   // devices this user may not read
};

class EvdevKeys : public KeySource {
public:
    EvdevKeys() = default;
    ~EvdevKeys() override;
    EvdevKeys(const EvdevKeys&) = delete;
    EvdevKeys& operator=(const EvdevKeys&) = delete;

    // Opens the devices of `folder` (never the one at `ownNode`) and starts the reading thread;
    // `codes` names the keys. False, with the reason in `why`, when the folder cannot be watched
    // or read.
    bool Start(const std::string& ownNode, const CodeMap& codes, EvdevCensus& census, std::string& why,
               const std::string& folder = "/dev/input");
    void Stop();

    int16_t GetKeyState(int vk) override { return table_.Read(vk); }
    std::string SystemKeyName(int vk) override { return LinuxKeyName(vk); }
    uint32_t Version() const override { return table_.Version(); }
    const WakeFd& Changed() const override { return changed_; }
    int ThreadId() const override { return threadId_.load(std::memory_order_acquire); }

private:
    struct EvdevFree {
        void operator()(libevdev* evdev) const;
    };
    struct Device {
        int id = 0;
        DeviceKind kind = DeviceKind::Unused;
        UniqueFd fd;
        std::unique_ptr<libevdev, EvdevFree> evdev;
        std::vector<unsigned> codes;  // the codes it sends that the program knows
    };
    // Opens one node when it is a device of the player's; `refused` counts one this user may not read.
    void Open(const std::string& name, bool* refused = nullptr);
    void Close(const std::string& name);
    // Opens every device of the folder not open yet (`dir` when given, else the folder anew);
    // returns how many this user may not read.
    int ScanFolder(DIR* dir = nullptr);
    // Takes what the device has to say; false when it is gone or failed.
    bool Read(Device& device);
    void Resync(Device& device);
    void HandleFolderEvents();
    void Run();
    void Note(bool changed) {
        if (changed) changed_.Signal();
    }

    platform::KeyTable table_;
    WakeFd changed_;
    WakeFd stop_;
    std::thread thread_;
    std::atomic<int> threadId_{0};
    // The reading thread's own, once it runs.
    std::string folder_;
    std::string ownNode_;
    UniqueFd watch_;
    CodeMap codes_;
    HeldKeys held_{table_, codes_};
    std::map<std::string, std::unique_ptr<Device>> devices_;
    int nextId_ = 1;
};

// The program's own uinput device: a mouse's buttons and motion (so that compositors take it as a
// mouse) and every key the program has a code for. Named kOwnDeviceName, with the phys
// kOwnDevicePhys.
class UinputDevice {
public:
    // Opens /dev/uinput and makes the device; null, with the reason in `why`, when it cannot.
    static std::unique_ptr<UinputDevice> Create(std::string& why);
    ~UinputDevice();
    UinputDevice(const UinputDevice&) = delete;
    UinputDevice& operator=(const UinputDevice&) = delete;

    // A press and its release of one kernel code, each followed by a SYN_REPORT, every write
    // checked. Returns how many of the two the kernel did not take. A release it did not take is
    // sent again before anything else, at every call, until it is taken: no key or button of ours
    // stays held.
    int Tap(unsigned code);
    // Sends again the releases that the kernel did not take; the platform also asks at every wait,
    // so that one is not left until the next click.
    void SendUntakenReleases();
    // Its node (/dev/input/eventN), empty where libevdev cannot tell it.
    const std::string& Node() const { return node_; }

private:
    UinputDevice() = default;
    bool Send(unsigned code, int value);

    UniqueFd fd_;
    libevdev* evdev_ = nullptr;
    libevdev_uinput* uinput_ = nullptr;
    std::string node_;
    std::set<unsigned> unreleased_;
};

}  // namespace tappero::x11
