// The recording exports: parameters, the encoder choice and test, start and
// stop, all handed to the process's Recorder.
#include "recorder/Encodra.h"
#include "recorder/encoding/EncoderStream.h"
#include "recorder/recording/Recorder.h"

extern "C" {

// The values go to the one Recorder and count from its next start. While a recording starts or
// runs, SetParams refuses them, and as its result is dropped here, the log line is the host's only
// sign of it.
void InitEncodeParams(int fps, int width, int height, int bitRate, GetVideoFrameCallback getVideo,
                      ReleaseVideoFrameCallback releaseVideo, int useAudioLibrary, GetAudioBufferCallback getAudio,
                      ReleaseAudioBufferCallback releaseAudio)
{
    encodra::RecordingParams params;
    params.video = {fps, width, height, bitRate};
    params.getVideo = getVideo;
    params.releaseVideo = releaseVideo;
    params.useAudioLibrary = useAudioLibrary;
    params.getAudio = getAudio;
    params.releaseAudio = releaseAudio;
    encodra::Recorder::Engine().SetParams(params);
}

void SetVideoCodec(const char* name)
{
    encodra::Recorder::Engine().SetCodec(name);
}

bool CheckHWSupport(const char* name)
{
    // The encoder is tried at the bit rate the Recorder holds, so the answer can depend on an
    // earlier InitEncodeParams.
    return encodra::EncoderOpens(name, encodra::Recorder::Engine().BitRate());
}

int StartEncode(const char* path)
{
    // Blocks the host's thread until the encoding thread has reported.
    return encodra::Recorder::Engine().Start(path);
}

int StopEncode(void)
{
    return encodra::Recorder::Engine().Stop();
}

int GetEncodeState(void)
{
    return encodra::Recorder::Engine().State();
}

int GetKeptPart(void)
{
    return encodra::Recorder::Engine().KeptPart();
}

} // extern "C"
