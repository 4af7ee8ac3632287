#pragma once
/*
 * libSonalink.so: the audio-capture library the recording engine loads from
 * its own folder. Ours captures through ALSA; a fake of the same name sits in
 * bin/fake-audio/ for tests. C linkage; any library offering these five entries
 * with these results and delivering the sound below in real time fits.
 *
 * Sound: signed 16-bit little-endian samples, 2 channels interleaved,
 * 44100 Hz. The engine asks for chunks of 1024 sample pairs (4096 bytes, about
 * 23 ms). Entries may be called from any thread.
 */
#include <stdbool.h>
#include <wchar.h>

#define SONALINK_API __attribute__((visibility("default")))

enum {
    SONALINK_SAMPLE_RATE = 44100,  /* sample pairs per second */
    SONALINK_CHANNELS = 2,
    SONALINK_FRAME_BYTES = 4,      /* one sample pair */
    SONALINK_CHUNK_BYTES = 4096,   /* what the engine asks for at a time */
    SONALINK_NAME_CHARS = 1024,    /* a name buffer, terminator included */
};

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the selected input and starts capturing (the argument is 0). 0 when
 * capturing; anything else when the input cannot be opened, which the library
 * says in one line on standard error. An open capture is closed first. */
SONALINK_API int OpenAudioDevice(int reserved);
/* Stops capturing and closes the input; harmless when none is open. 0. */
SONALINK_API int CloseAudioDevice(int reserved);
/* Once size bytes (rounded down to whole sample pairs) of newly captured sound
 * are there, copies exactly that many into buffer and returns their number;
 * 0 until then, never a part. -1 when no input is open, for a null buffer or
 * a size below one sample pair. */
SONALINK_API int GetAudioBuffer(unsigned char* buffer, int size);
/* Writes the name of the input at index, at most 1023 characters and a
 * terminator, into name (SONALINK_NAME_CHARS characters); false past the last
 * input, for a negative index or a null buffer. */
SONALINK_API bool GetAudioDeviceNameByIndex(int index, wchar_t* name);
/* Selects the input of that name for the next OpenAudioDevice; null or empty
 * selects the default input. */
SONALINK_API void SetAudioDeviceName(const wchar_t* name);

#ifdef __cplusplus
}
#endif
