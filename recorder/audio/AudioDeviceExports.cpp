// The exports that list and select audio inputs: straight to the audio library.
#include <string>

#include "platform/TextCodec.h"
#include "recorder/Encodra.h"
#include "recorder/audio/AudioLibrary.h"
#include "recorder/log/EngineLog.h"
#include "recorder/recording/Recorder.h"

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
    // The log cuts the line to its field.
    encodra::WriteLog("audioDeviceName :  %s\n", platform::WideToUtf8(name ? name : L"").c_str());
}

} // extern "C"
