#include "model/Cues.h"

#include "platform/Error.h"

namespace tappero {

namespace {

struct CueFile {
    const char* fileName;
    const char* resourceType;
    const char* resourceName;
};

// Tested, written and opened in the order of the Cue values.
constexpr CueFile kCueFiles[4] = {
    {"On.wav", "onn", "SOUND1"},
    {"Off.wav", "offf", "SOUND2"},
    {"On2.wav", "onn", "SOUND1"},
    {"Off2.wav", "offf", "SOUND2"},
};

// What a cue player is until its file has been opened, and stays when the preparation stops
// before reaching it: playing it is an error the user gets to see, as with any closed player.
class ClosedPlayer : public platform::SoundPlayer {
public:
    bool IsOpen() const override { return false; }
    void Stop() override {}
    void Play() override {}
};

std::string EmbeddedSound(platform::Sound& sound, const CueFile& cue) {
    std::optional<std::string> bytes = sound.Resource(cue.resourceType, cue.resourceName);
    if (!bytes) throw Error(std::string("Resource ") + cue.resourceName + " not found");
    return std::move(*bytes);
}

}  // namespace

int64_t FileSizeOf(platform::FileSystem& files, const std::string& path) {
    const std::optional<int64_t> size = files.FileSize(path);
    if (!size) throw Error("Cannot open file \"" + path + "\"");
    return *size;
}

void Cues::Prepare(platform::Platform& os, const std::string& folder) {
    for (auto& player : players_) player = std::make_unique<ClosedPlayer>();

    auto& files = os.files;
    auto pathOf = [&](const CueFile& cue) { return os.environment.PathIn(folder, cue.fileName); };
    std::string sounds[4];
    for (int i = 0; i < 4; ++i) sounds[i] = EmbeddedSound(os.sound, kCueFiles[i]);

    bool valid = true;
    for (int i = 0; i < 4 && valid; ++i) {
        const std::string path = pathOf(kCueFiles[i]);
        valid = files.FileExists(path) && FileSizeOf(files, path) == static_cast<int64_t>(sounds[i].size());
    }

    if (!valid) {
        // Not examined: a folder that cannot be made shows up as the first file's write error.
        if (!files.DirectoryExists(folder)) files.CreateDirectory(folder);
        for (int i = 0; i < 4; ++i) {
            const std::string path = pathOf(kCueFiles[i]);
            if (!files.WriteFile(path, sounds[i])) throw Error("Cannot create file \"" + path + "\"");
        }
        os.desktop.MessageBeep(platform::MB_OK);
    }

    for (int i = 0; i < 4; ++i) players_[i] = os.sound.Open(pathOf(kCueFiles[i]));
}

void Cues::Play(Cue cue) {
    platform::SoundPlayer* player = Player(cue);
    if (!player) return;  // the window's creation stopped before the cue step: stay silent
    if (!player->IsOpen()) throw Error("No MCI device open");
    player->Stop();
    player->Play();
}

}  // namespace tappero
