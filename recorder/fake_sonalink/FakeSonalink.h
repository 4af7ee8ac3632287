#pragma once
/*
 * The fake libSonalink.so (bin/fake-audio/, beside a copy of the engine, which
 * loads the audio library from its own folder): the five entries of
 * recorder/Sonalink.h without a sound card. Two inputs, "Fake Microphone" and
 * "测试麦克风". An open input delivers a 1 kHz tone at -12 dBFS on both
 * channels in real time: from OpenAudioDevice on, the steady clock makes one
 * 4096-byte chunk ready every 1024/44100 s; nothing runs in between.
 *
 * Environment variables, read at every OpenAudioDevice:
 *   LUMICOR_FAKE_AUDIO_OPEN=N      OpenAudioDevice returns N (default 0); any
 *                                  other value than 0 leaves no input open.
 *   LUMICOR_FAKE_AUDIO_DELAY_MS=N  the first sound comes N ms after the open
 *                                  (default 0).
 *   LUMICOR_FAKE_AUDIO_CHUNKS=N    the sound ends after N chunks of 4096 bytes:
 *                                  GetAudioBuffer gives 0 from then on
 *                                  (default: it never ends).
 *   LUMICOR_FAKE_AUDIO_SPEED=P     the sound comes at P percent of real time
 *                                  (default 100); 0: as fast as it is read,
 *                                  every call gives what it asks for.
 *   LUMICOR_FAKE_AUDIO_STALL_MS=A:B  from A ms after the first sound nothing
 *                                  comes for B ms; what was captured meanwhile
 *                                  is there at once afterwards.
 *   LUMICOR_FAKE_AUDIO_ERROR_AFTER=N  after N chunks GetAudioBuffer answers -1,
 *                                  as an input that went away.
 * A value that is not a whole number (N from 0 for the last four) is said on
 * standard error and the default applies.
 */
#include "recorder/Sonalink.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the library was asked since it was loaded. */
typedef struct FakeSonalinkCalls {
    int open;        /* OpenAudioDevice */
    int close;       /* CloseAudioDevice */
    int getBuffer;   /* GetAudioBuffer */
    int getName;     /* GetAudioDeviceNameByIndex */
    int setName;     /* SetAudioDeviceName */
    wchar_t selected[SONALINK_NAME_CHARS]; /* the last name SetAudioDeviceName got; empty for null */
} FakeSonalinkCalls;

/* Fills *calls; nothing for null. */
SONALINK_API void FakeSonalinkCallCounts(FakeSonalinkCalls* calls);

#ifdef __cplusplus
}
#endif
