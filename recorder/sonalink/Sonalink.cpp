// libSonalink.so over ALSA: the five entries of recorder/Sonalink.h.
#include <alsa/asoundlib.h>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>

#include "platform/TextCodec.h"
#include "recorder/Sonalink.h"
#include "recorder/sonalink/AlsaCapture.h"
#include "recorder/sonalink/CaptureInputs.h"

namespace {

constexpr const char* kDefaultInput = "default";

// alsa-lib prints its own complaints to standard error; ours say it once.
void Silent(const char*, int, const char*, int, const char*, ...) {}

// The lock guards both the chosen name and the open capture, since the host may call the entries
// from different threads.
struct Library {
    std::mutex lock;
    std::string selected = kDefaultInput;
    std::unique_ptr<sonalink::AlsaCapture> capture;

    Library() { snd_lib_error_set_handler(&Silent); }
    // Unloading the library stops its thread first, and leaves ALSA no
    // handler in unmapped code.
    ~Library()
    {
        capture.reset();
        snd_lib_error_set_handler(nullptr);
    }
} g_library;

} // namespace

extern "C" {

int OpenAudioDevice(int)
{
    std::lock_guard<std::mutex> guard(g_library.lock);
    // The old capture is closed before the new one opens, as a device that allows one user would
    // otherwise be busy with ourselves. If the open fails, no capture is left.
    g_library.capture.reset();
    int code = 0;
    std::string error;
    g_library.capture = sonalink::AlsaCapture::Open(g_library.selected, code, error);
    if (g_library.capture)
        return 0;
    std::fprintf(stderr, "libSonalink: cannot open capture device '%s': %s\n", g_library.selected.c_str(),
                 error.c_str());
    return code < 0 ? code : -1;
}

int CloseAudioDevice(int)
{
    std::lock_guard<std::mutex> guard(g_library.lock);
    g_library.capture.reset();
    return 0;
}

int GetAudioBuffer(unsigned char* buffer, int size)
{
    // A size below one frame is an error, whereas 0 later means that too little sound has arrived
    // yet.
    if (!buffer || size < SONALINK_FRAME_BYTES)
        return -1;
    std::lock_guard<std::mutex> guard(g_library.lock);
    if (!g_library.capture)
        return -1;
    // Rounded down to whole frames so that the channels stay aligned: with 4-byte frames, a size
    // of 10 asks for 8.
    const size_t whole = static_cast<size_t>(size - size % SONALINK_FRAME_BYTES);
    return static_cast<int>(g_library.capture->Take(buffer, whole));
}

bool GetAudioDeviceNameByIndex(int index, wchar_t* name)
{
    if (index < 0 || !name)
        return false;
    // The list is built anew on each call, so an index can shift when devices come or go.
    const std::vector<std::string> inputs = sonalink::CaptureInputs(sonalink::SystemPcmHints());
    if (static_cast<size_t>(index) >= inputs.size())
        return false;
    const std::wstring wide = platform::Utf8ToWide(inputs[static_cast<size_t>(index)]);
    // wcsncpy fills the unused rest with zeros, so name must have room for SONALINK_NAME_CHARS
    // characters however short the name is.
    std::wcsncpy(name, wide.c_str(), SONALINK_NAME_CHARS - 1);
    name[SONALINK_NAME_CHARS - 1] = L'\0';
    return true;
}

void SetAudioDeviceName(const wchar_t* name)
{
    std::lock_guard<std::mutex> guard(g_library.lock);
    // An open capture keeps its device; the name counts from the next OpenAudioDevice.
    g_library.selected = name && *name ? platform::WideToUtf8(name) : kDefaultInput;
}

} // extern "C"
