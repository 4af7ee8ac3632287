/*
 * Loads the capture library on demand and forwards calls through pointers looked up by name.
 * Listing and selecting devices load it themselves, while Open, Close and Read use just what is
 * already bound, so LoadForCapture has to succeed before them. The mutex is not recursive: public
 * members take it once and then work through the members ending in Locked, which must not take it
 * again.
 */
#include "recorder/audio/AudioLibrary.h"

#include <dlfcn.h>
#include <utility>

#include "platform/Folders.h"
#include "recorder/log/EngineLog.h"

namespace encodra {
namespace {

constexpr const char* kLibraryFile = "libSonalink.so";

template <typename Fn>
void Bind(void* handle, const char* name, Fn& entry)
{
    entry = reinterpret_cast<Fn>(dlsym(handle, name));
}

} // namespace

AudioLibrary& AudioLibrary::Engine()
{
    // The engine's own file: the library, or the program it is linked into.
    static AudioLibrary engine(platform::ModuleFolderOf(reinterpret_cast<const void*>(&AudioLibrary::Engine)));
    return engine;
}

// An empty path records that the folder is unknown. The bare file name would not do, as dlopen
// searches the system's library folders for a name without a slash.
AudioLibrary::AudioLibrary(std::string folder)
    : m_path(folder.empty() ? std::string() : std::move(folder) + "/" + kLibraryFile)
{
}

AudioLibrary::~AudioLibrary()
{
    Unload();
}

bool AudioLibrary::LoadLocked()
{
    if (m_handle)
        return true;
    if (m_path.empty()) {
        WriteLog("Could not load '%s': %s\n", kLibraryFile, "the engine's own folder is unknown");
        return false;
    }
    // Clears any older error, so the text read after a failure belongs to this dlopen.
    dlerror();
    m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        WriteLog("Could not load '%s': %s\n", m_path.c_str(), why ? why : "unknown error");
        return false;
    }
    // A missing entry is left null and does not fail the load; each caller tests the entries it
    // needs.
    Bind(m_handle, "OpenAudioDevice", m_entries.open);
    Bind(m_handle, "CloseAudioDevice", m_entries.close);
    Bind(m_handle, "GetAudioBuffer", m_entries.read);
    Bind(m_handle, "GetAudioDeviceNameByIndex", m_entries.name);
    Bind(m_handle, "SetAudioDeviceName", m_entries.select);
    return true;
}

void AudioLibrary::UnloadLocked()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
    // The pointers lead into code that may now be unmapped, so they go together with the handle.
    m_entries = {};
}

// The entry comes by reference because LoadLocked may fill it during this call; a copy would still
// hold the null from before the load.
template <typename Fn>
bool AudioLibrary::NeedLocked(const Fn& entry, const char* name)
{
    if (!LoadLocked())
        return false;
    if (entry)
        return true;
    WriteLog("Could not find '%s' in '%s'\n", name, m_path.c_str());
    UnloadLocked();
    return false;
}

bool AudioLibrary::DeviceName(int index, wchar_t* name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return NeedLocked(m_entries.name, "GetAudioDeviceNameByIndex") && m_entries.name(index, name);
}

bool AudioLibrary::SelectDevice(const wchar_t* name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!NeedLocked(m_entries.select, "SetAudioDeviceName"))
        return false;
    m_entries.select(name);
    return true;
}

bool AudioLibrary::LoadForCapture()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return LoadLocked() && m_entries.open && m_entries.close && m_entries.read;
}

int AudioLibrary::Open()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.open ? m_entries.open(0) : -1;
}

void AudioLibrary::Close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_entries.close)
        m_entries.close(0);
}

int AudioLibrary::Read(unsigned char* buffer, int size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.read ? m_entries.read(buffer, size) : -1;
}

void AudioLibrary::Unload()
{
    std::lock_guard<std::mutex> guard(m_lock);
    UnloadLocked();
}

bool AudioLibrary::Loaded() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_handle != nullptr;
}

} // namespace encodra
