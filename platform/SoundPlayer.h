#pragma once
// The shutter sound: a WAV file played asynchronously on ALSA's "default"
// device. Tests install a player that records the paths.
#include <string>

namespace platform {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing the file and returns at once; a sound still playing is
    // cut off. False when the file is no PCM WAV (8 or 16 bits) or cannot be
    // read; a missing audio device is found later and only logged.
    virtual bool PlayAsync(const std::wstring& path) = 0;
};

// The player in force; without one installed, ALSA's.
SoundPlayer& GetSoundPlayer();
// Installs a player (nullptr restores ALSA's). The caller keeps it alive.
void SetSoundPlayer(SoundPlayer* player);

} // namespace platform
