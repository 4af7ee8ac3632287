#pragma once
// The audio-capture library libSonalink.so (recorder/Sonalink.h), loaded from
// a folder when first needed. The handle and its five entries sit under one
// lock that is held across every call into the library, so an unload never
// pulls code from under a running call. Every member is safe from any thread.
#include <mutex>
#include <string>

#include "recorder/Sonalink.h"

namespace encodra {

class AudioLibrary {
public:
    // The process's one, which the exports and recordings use: libSonalink.so
    // in the engine's own folder.
    static AudioLibrary& Engine();

    // libSonalink.so in folder; an empty folder (unknown) loads nothing.
    explicit AudioLibrary(std::string folder);
    ~AudioLibrary();  // unloads
    AudioLibrary(const AudioLibrary&) = delete;
    AudioLibrary& operator=(const AudioLibrary&) = delete;

    // Loads the library when none is held and forwards to
    // GetAudioDeviceNameByIndex, returning its answer. False when it cannot be
    // loaded, or when it lacks that entry (it is then unloaded).
    bool DeviceName(int index, wchar_t* name);
    // Loads the library when none is held and forwards to SetAudioDeviceName:
    // true when forwarded. False when it cannot be loaded, or when it lacks
    // that entry (it is then unloaded).
    bool SelectDevice(const wchar_t* name);

    // What a recording needs: loads the library when none is held; true when
    // OpenAudioDevice, CloseAudioDevice and GetAudioBuffer are all there. The
    // library stays loaded either way.
    bool LoadForCapture();
    // The capture entries as the library answers them; -1 (Close: nothing)
    // while they are not loaded.
    int Open();
    void Close();
    int Read(unsigned char* buffer, int size);

    // Unloads the library and forgets its entries; harmless when none is held.
    void Unload();
    bool Loaded() const;

private:
    // With m_lock held: true when a library is held, loading it if needed.
    bool LoadLocked();
    void UnloadLocked();
    // With m_lock held: loads the library when none is held; true when it has
    // the entry. One without it is unloaded.
    template <typename Fn>
    bool NeedLocked(const Fn& entry, const char* name);

    const std::string m_path;
    mutable std::mutex m_lock;
    void* m_handle = nullptr;
    struct {
        decltype(&OpenAudioDevice) open = nullptr;
        decltype(&CloseAudioDevice) close = nullptr;
        decltype(&GetAudioBuffer) read = nullptr;
        decltype(&GetAudioDeviceNameByIndex) name = nullptr;
        decltype(&SetAudioDeviceName) select = nullptr;
    } m_entries;
};

} // namespace encodra
