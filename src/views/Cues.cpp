// The four sound cues: the two embedded sounds copied into the data folder as On.wav, Off.wav,
// On2.wav and Off2.wav, and the players mp1..mp4 opened on them once for the window's life.
#include "model/AllInOne.h"
#include "views/MainWindow.h"

namespace tappero {

namespace {

struct CueFile {
    const char* fileName;
    const char* resourceType;
    const char* resourceName;
};

// Tested, written and opened in this order; mp1..mp4 take them one each.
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

std::string CuePath(const Program& p, const CueFile& cue) { return p.DataDir + "\\" + cue.fileName; }

}  // namespace

// Only existence and size are tested, against the sizes of the embedded sounds: a file of the
// right size with other content is the user's business and is played as it is. One bad file
// rewrites all four, so the set always comes from one build.
void PrepareSoundCues(Program& p) {
    MainWindow& form = *p.mainForm;
    std::unique_ptr<platform::SoundPlayer>* players[4] = {&form.mp1, &form.mp2, &form.mp3, &form.mp4};
    for (auto* player : players) *player = std::make_unique<ClosedPlayer>();

    auto& files = p.os.files;
    std::string sounds[4];
    for (int i = 0; i < 4; ++i) sounds[i] = EmbeddedSound(p.os.sound, kCueFiles[i]);

    bool valid = true;
    for (int i = 0; i < 4 && valid; ++i) {
        const std::string path = CuePath(p, kCueFiles[i]);
        valid = files.FileExists(path) && FileSizeOf(files, path) == static_cast<int64_t>(sounds[i].size());
    }

    if (!valid) {
        // Not examined: a folder that cannot be made shows up as the first file's write error.
        if (!files.DirectoryExists(p.DataDir)) files.CreateDirectory(p.DataDir);
        for (int i = 0; i < 4; ++i) {
            const std::string path = CuePath(p, kCueFiles[i]);
            if (!files.WriteFile(path, sounds[i])) throw Error("Cannot create file \"" + path + "\"");
        }
        p.os.desktop.MessageBeep(platform::MB_OK);
    }

    for (int i = 0; i < 4; ++i) *players[i] = p.os.sound.Open(CuePath(p, kCueFiles[i]));
}

void MainWindow::PlayCue(std::unique_ptr<platform::SoundPlayer>& player) {
    if (!player) return;  // the window's creation stopped before the cue step: stay silent
    if (!player->IsOpen()) throw Error("No MCI device open");
    player->Stop();
    player->Play();
}

}  // namespace tappero
