// The exports that list and select audio inputs: straight to the audio library.
#include <string>

#include "recorder/Encodra.h"
#include "recorder/WideText.h"
#include "recorder/audio/AudioLibrary.h"
#include "recorder/log/EngineLog.h"
#include "recorder/recording/Recorder.h"

namespace {

constexpr size_t kLoggedNameBytes = 1023;  // a 1024-byte field with its terminator

} // namespace

extern "C" {

bool GetAudioDeviceList(int index, wchar_t* name)
{
    return encodra::AudioLibrary::Engine().DeviceName(index, name);
}

void SetAudioDevice(const wchar_t* name)
{
    encodra::WriteLog("%s(%d)\n", "SetAudioDevice", __LINE__);
    if (encodra::Recorder::Engine().Busy()) {
        encodra::WriteLog("%s refused: a recording is running\n", "SetAudioDevice");
        return;
    }
    if (!encodra::AudioLibrary::Engine().SelectDevice(name))
        return;
    encodra::WriteLog("audioDeviceName :  %s\n", encodra::WideToUtf8(name, kLoggedNameBytes).c_str());
}

} // extern "C"
