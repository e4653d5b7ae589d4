#include "EvdevInput.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "EvdevCodes.h"
#include "Scheduling.h"

namespace tappero::x11 {

namespace {

bool IsEventNode(const std::string& name) { return name.rfind("event", 0) == 0; }

// What a device tells of itself.
DeviceTraits TraitsOf(libevdev* evdev, const std::string& node) {
    DeviceTraits traits;
    const char* name = libevdev_get_name(evdev);
    const char* phys = libevdev_get_phys(evdev);
    traits.name = name ? name : "";
    traits.phys = phys ? phys : "";
    traits.node = node;
    if (libevdev_has_event_type(evdev, EV_KEY))
        for (unsigned code = 0; code <= KEY_MAX; ++code)
            if (libevdev_has_event_code(evdev, EV_KEY, code)) traits.keys.insert(code);
    traits.relativeXY =
        libevdev_has_event_code(evdev, EV_REL, REL_X) && libevdev_has_event_code(evdev, EV_REL, REL_Y);
    traits.absoluteXY =
        (libevdev_has_event_code(evdev, EV_ABS, ABS_X) && libevdev_has_event_code(evdev, EV_ABS, ABS_Y)) ||
        (libevdev_has_event_code(evdev, EV_ABS, ABS_MT_POSITION_X) &&
         libevdev_has_event_code(evdev, EV_ABS, ABS_MT_POSITION_Y));
    traits.direct = libevdev_has_property(evdev, INPUT_PROP_DIRECT);
    return traits;
}

}  // namespace

void EvdevKeys::EvdevFree::operator()(libevdev* evdev) const { libevdev_free(evdev); }

EvdevKeys::~EvdevKeys() { Stop(); }

bool EvdevKeys::Start(const std::string& ownNode, const CodeMap& codes, EvdevCensus& census, std::string& why,
                      const std::string& folder) {
    if (thread_.joinable()) return true;
    codes_ = codes;
    folder_ = folder;
    ownNode_ = ownNode;
    census = {};
    // Watched before the folder is read, so that a device that comes in between is not missed.
    watch_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch_ || ::inotify_add_watch(watch_.Get(), folder.c_str(), IN_CREATE | IN_ATTRIB | IN_DELETE) < 0) {
        why = "cannot watch " + folder + " for input devices: " + std::strerror(errno);
        watch_.Reset();
        return false;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        why = "cannot read " + folder + ": " + std::strerror(errno);
        watch_.Reset();
        return false;
    }
    census.refused = ScanFolder(dir.get());
    for (const auto& [name, device] : devices_) {
        census.keyboards += device->kind == DeviceKind::Keyboard;
        census.pointers += device->kind == DeviceKind::Mouse || device->kind == DeviceKind::Touchpad;
    }
    thread_ = std::thread([this] {
        threadId_.store(CurrentThreadId(), std::memory_order_release);
        Run();
    });
    // Known before Start returns, so that the thread can be raised with the GUI thread.
    while (threadId_.load(std::memory_order_acquire) == 0) std::this_thread::yield();
    return true;
}

void EvdevKeys::Stop() {
    if (!thread_.joinable()) return;
    stop_.Signal();
    thread_.join();
    stop_.Clear();
    devices_.clear();
    watch_.Reset();
    threadId_.store(0, std::memory_order_release);
}

void EvdevKeys::Open(const std::string& name, bool* refused) {
    if (devices_.count(name)) return;
    const std::string node = folder_ + "/" + name;
    // Read-only: Tappero only listens. Never grabbed, so the desktop and the game hear every key.
    UniqueFd fd(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (refused) *refused = errno == EACCES || errno == EPERM;
        return;
    }
    libevdev* raw = nullptr;
    if (libevdev_new_from_fd(fd.Get(), &raw) < 0) return;
    std::unique_ptr<libevdev, EvdevFree> evdev(raw);
    const DeviceTraits traits = TraitsOf(raw, node);
    const DeviceKind kind = Classify(traits, ownNode_);
    if (!ReadsKeys(kind)) return;
    auto device = std::make_unique<Device>();
    device->id = nextId_++;
    device->kind = kind;
    device->fd = std::move(fd);
    device->evdev = std::move(evdev);
    for (unsigned code : traits.keys)
        if (codes_.Vk(code) != 0) device->codes.push_back(code);
    // A key held when the device comes counts at once: it is what the hand does now.
    Resync(*device);
    devices_[name] = std::move(device);
}

int EvdevKeys::ScanFolder(DIR* dir) {
    std::unique_ptr<DIR, int (*)(DIR*)> own(dir ? nullptr : ::opendir(folder_.c_str()), &::closedir);
    if (!dir) dir = own.get();
    int refusedCount = 0;
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (!IsEventNode(name)) continue;
        bool refused = false;
        Open(name, &refused);
        refusedCount += refused;
    }
    return refusedCount;
}

void EvdevKeys::Close(const std::string& name) {
    auto it = devices_.find(name);
    if (it == devices_.end()) return;
    Note(held_.Gone(it->second->id));
    devices_.erase(it);
}

void EvdevKeys::Resync(Device& device) {
    std::vector<unsigned> down;
    for (unsigned code : device.codes)
        if (libevdev_get_event_value(device.evdev.get(), EV_KEY, code) != 0) down.push_back(code);
    Note(held_.Resync(device.id, down));
}

bool EvdevKeys::Read(Device& device) {
    libevdev* evdev = device.evdev.get();
    for (;;) {
        input_event event{};
        int rc = libevdev_next_event(evdev, LIBEVDEV_READ_FLAG_NORMAL, &event);
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
            // The kernel dropped events: libevdev reads the device's state again; what it holds
            // afterwards is taken whole.
            while ((rc = libevdev_next_event(evdev, LIBEVDEV_READ_FLAG_SYNC, &event)) ==
                   LIBEVDEV_READ_STATUS_SYNC) {
            }
            Resync(device);
            if (rc == -EAGAIN) continue;
        }
        if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
            if (event.type == EV_KEY) Note(held_.Key(device.id, event.code, event.value));
            continue;
        }
        if (rc == -EAGAIN) return true;
        if (rc == -EINTR) continue;
        return false;  // ENODEV: unplugged; anything else: it cannot be read any more
    }
}

void EvdevKeys::HandleFolderEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(watch_.Get(), buffer, sizeof buffer);
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Too many changes at once for the kernel to tell them all: the folder is read again.
            if (event->mask & IN_Q_OVERFLOW) ScanFolder();
            const std::string name = event->len ? event->name : "";
            if (!IsEventNode(name)) continue;
            if (event->mask & IN_DELETE)
                Close(name);
            else  // made, or its permissions set: try it (again)
                Open(name);
        }
    }
}

void EvdevKeys::Run() {
    std::vector<pollfd> fds;
    std::vector<std::string> names;
    for (;;) {
        fds.assign({{stop_.Get(), POLLIN, 0}, {watch_.Get(), POLLIN, 0}});
        names.clear();
        for (const auto& [name, device] : devices_) {
            fds.push_back({device->fd.Get(), POLLIN, 0});
            names.push_back(name);
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // interrupted by a signal
        if (fds[0].revents & POLLIN) break;
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            auto it = devices_.find(names[i - 2]);
            if (it == devices_.end()) continue;
            // A device that went away reports an error or a hang-up; its releases never come.
            const bool alive = (fds[i].revents & POLLIN) ? Read(*it->second)
                                                         : !(fds[i].revents & (POLLERR | POLLHUP | POLLNVAL));
            if (!alive) Close(names[i - 2]);
        }
        if (fds[1].revents & POLLIN) HandleFolderEvents();
    }
}

// ---- UinputDevice ----

std::unique_ptr<UinputDevice> UinputDevice::Create(std::string& why) {
    std::unique_ptr<UinputDevice> device(new UinputDevice);
    device->fd_.Reset(::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!device->fd_) {
        why = std::string("cannot open /dev/uinput for writing: ") + std::strerror(errno);
        return nullptr;
    }
    libevdev* evdev = device->evdev_ = libevdev_new();
    if (!evdev) {
        why = "out of memory";
        return nullptr;
    }
    libevdev_set_name(evdev, kOwnDeviceName);
    libevdev_set_id_bustype(evdev, BUS_VIRTUAL);
    // Every keyboard key (a layout may put a key the program sends on any of them) and the mouse's
    // buttons; nothing of a joystick's, a tablet's or a touchpad's, which would make compositors
    // take it for one.
    libevdev_enable_event_type(evdev, EV_KEY);
    for (unsigned code = KEY_ESC; code < BTN_MISC; ++code)
        libevdev_enable_event_code(evdev, EV_KEY, code, nullptr);
    for (unsigned code : AllEvdevCodes()) libevdev_enable_event_code(evdev, EV_KEY, code, nullptr);
    // Motion makes it a mouse in every compositor's eyes; it never moves.
    libevdev_enable_event_type(evdev, EV_REL);
    libevdev_enable_event_code(evdev, EV_REL, REL_X, nullptr);
    libevdev_enable_event_code(evdev, EV_REL, REL_Y, nullptr);
    libevdev_enable_event_type(evdev, EV_SYN);
    // libevdev sets no phys of its own: set here, before the device is made, so that the reader
    // knows the device for ours whatever its node.
    if (::ioctl(device->fd_.Get(), UI_SET_PHYS, kOwnDevicePhys) < 0) {
        why = std::string("cannot name the uinput device: ") + std::strerror(errno);
        return nullptr;
    }
    const int rc = libevdev_uinput_create_from_device(evdev, device->fd_.Get(), &device->uinput_);
    if (rc < 0) {
        device->uinput_ = nullptr;
        why = std::string("cannot make a uinput device: ") + std::strerror(-rc);
        return nullptr;
    }
    if (const char* node = libevdev_uinput_get_devnode(device->uinput_)) device->node_ = node;
    return device;
}

UinputDevice::~UinputDevice() {
    // Taking the device away releases whatever it holds.
    if (uinput_) libevdev_uinput_destroy(uinput_);
    if (evdev_) libevdev_free(evdev_);
}

bool UinputDevice::Send(unsigned code, int value) {
    auto write = [this](unsigned type, unsigned c, int v) {
        int rc = 0;
        do {
            rc = libevdev_uinput_write_event(uinput_, type, c, v);
        } while (rc == -EINTR);
        return rc == 0;
    };
    return write(EV_KEY, code, value) && write(EV_SYN, SYN_REPORT, 0);
}

void UinputDevice::SendUntakenReleases() {
    for (auto it = unreleased_.begin(); it != unreleased_.end();)
        it = Send(*it, 0) ? unreleased_.erase(it) : std::next(it);
}

int UinputDevice::Tap(unsigned code) {
    SendUntakenReleases();
    const bool down = Send(code, 1);
    // Released whatever the press did: the kernel ignores a release of a key that is up.
    const bool up = Send(code, 0);
    if (!up) unreleased_.insert(code);
    return (down ? 0 : 1) + (up ? 0 : 1);
}

}  // namespace tappero::x11
