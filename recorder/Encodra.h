#pragma once
/*
 * libEncodra.so: the recording engine library. The program loads it with
 * dlopen from its own folder and finds each entry below by its plain name (C
 * linkage, nothing else exported). It records MP4 files (H.264 video, AAC
 * audio) from pictures the host hands over through callbacks and from the
 * audio input that libSonalink.so, beside the engine, captures; it lists and
 * selects audio inputs, tests encoders by name, and decodes single MJPEG or
 * YUY2 frames into BGR24.
 *
 * Narrow text is UTF-8; wide text is wchar_t (UTF-32 here). No entry shows a
 * message or throws: results say what happened. The engine's log goes to
 * $XDG_DATA_HOME/Viewstead/ (else ~/.local/share/Viewstead/).
 */
#include <stdbool.h>
#include <wchar.h>

#define ENCODRA_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Callbacks of a recording. The int they receive holds 0 and is not read back. */

/* One picture of exactly width x height pixels, packed BGR24 (blue first),
 * rows of width * 3 bytes without padding, top row first; or null when none
 * can be given. Called on the engine's video-encoding thread. */
typedef unsigned char* (*GetVideoFrameCallback)(int* reserved);
/* Receives every non-null picture once, after the engine converted it; the
 * host frees it. */
typedef void (*ReleaseVideoFrameCallback)(unsigned char* picture);
/* 4096 bytes of sound: 1024 pairs of signed 16-bit samples, 2 channels
 * interleaved, 44100 Hz. Called on the engine's encoding thread. */
typedef unsigned char* (*GetAudioBufferCallback)(int* reserved);
/* Receives every buffer once, after its 4096 bytes were copied. */
typedef void (*ReleaseAudioBufferCallback)(unsigned char* buffer);

/* A frame decoder: owned by the caller from InitializeEngine to
 * DestoryEngine; one thread at a time per handle. */
typedef struct DecoderContext DecoderContext;

/* Frame decoders. Output rows are padded to a multiple of 4 bytes: a picture
 * w pixels wide has a stride of ((w * 3 + 3) / 4) * 4 bytes, top row first.
 * A picture wider or higher than 8192 pixels is refused. A call that fails
 * returns -1 and writes nothing: outputs and the caller's buffer stay as they
 * were. */

/* A decoder, or null when the MJPEG decoder cannot be opened. */
ENCODRA_API DecoderContext* InitializeEngine(void);
/* Frees the decoder: 0, or -1 for null. (The name is spelt so.) */
ENCODRA_API int DestoryEngine(DecoderContext* handle);
/* Decodes one MJPEG frame of size bytes into bgr. On entry a positive *width
 * and *height state the picture size the buffer holds (stride * height bytes);
 * a larger picture gives -1. With 0 the buffer must hold the picture whatever
 * its size. On success *width, *height and *stride are the picture's. -1 for
 * bytes that decode to no picture, or a null or non-positive argument. */
ENCODRA_API int DecodeJpegData(DecoderContext* handle, const unsigned char* data, int size, unsigned char* bgr,
                               int* width, int* height, int* stride);
/* Converts one packed YUY2 frame (Y0 U Y1 V, rows of width * 2 bytes) into
 * bgr, which holds stride * height bytes; *stride receives the stride. -1 for
 * a null argument, a width or height below 1, or an odd width. */
ENCODRA_API int DecodeYUY2Data(DecoderContext* handle, const unsigned char* yuy2, int width, int height,
                               unsigned char* bgr, int* stride);

/* Recording. One recording at a time per process. */

/* Stores the parameters of the next recording, unchecked: frames per second,
 * picture size in pixels, video bits per second, the video callbacks, the
 * audio source (low 8 bits non-zero: libSonalink.so; zero: the audio
 * callbacks) and the audio callbacks. The callbacks must stay valid until the
 * recording has ended. Not while a recording starts or runs. */
ENCODRA_API void InitEncodeParams(int fps, int width, int height, int bitRate, GetVideoFrameCallback getVideo,
                                  ReleaseVideoFrameCallback releaseVideo, int useAudioLibrary,
                                  GetAudioBufferCallback getAudio, ReleaseAudioBufferCallback releaseAudio);
/* Records with the encoder of that name from now on, instead of probing. Not
 * while a recording starts or runs. */
ENCODRA_API void SetVideoCodec(const char* name);
/* True when the encoder of that name opens for 640 x 480 pictures; false for
 * null or an unknown name. */
ENCODRA_API bool CheckHWSupport(const char* name);
/* Starts recording into the MP4 file at path (whatever its extension) and
 * returns once the recording reports how its start went: 0 recording; 1 a
 * recording already starts or runs, or the audio input did not open; -1 the
 * audio library, a required callback or the path is missing; -2 the
 * recording could not start (a picture size that is not positive and even,
 * an encoder or file that cannot be made: logged, no file left) or no sound
 * came. The host's picture callback may say a picture's size in its int: a
 * picture of another size than width * height * 3 bytes is released unread
 * and its frame slot stays empty; 0 is trusted. A null picture ends the
 * video, the sound goes on to the end time. The steady clock paces the
 * recording: sound the input does not deliver in time is silence, sound it
 * delivers early beyond a small backlog is dropped, so the file lasts as long
 * as the recording ran whatever the input does. The file is written in
 * fragments of at most 2 s, so it plays up to its last fragment when the
 * process dies. A file of a new name is written under that name; over an
 * existing file the recording is written beside it and takes its place once
 * finished. A recording that fails never takes the older file's place: what
 * it recorded is kept beside it under a name of its own (GetKeptPart), as is
 * a finished one whose final rename fails, and one whose name came to hold
 * another file than the one it found at its start (another recording into
 * that name, which it never replaces; logged); one whose process dies is
 * given such a name by the next start into that folder (logged). Where the
 * folder refuses a file beside an existing one, that file is written in
 * place (logged), untouched until the first picture or sound is written, so
 * a start that fails leaves it as it was; a failure after that cuts it. */
ENCODRA_API int StartEncode(const char* path);
/* Ends the recording, if any, at the next whole second of its video (the
 * streams are ended at the latest 2 s after the call, whatever the sound input
 * does; a picture callback that has not returned is waited for) and returns
 * once its file is finished (during a start: once the start has reported).
 * 0; -2 when the last recording had to end early because its file could not
 * be written whole (a full disk: the file, or beside an older file of its
 * name the part kept (GetKeptPart), holds its whole fragments; with none
 * nothing is kept), until the next start. */
ENCODRA_API int StopEncode(void);
/* How the recording stands, for a host that shows it: 1 while one starts or
 * runs; 0 when none does; 2 when one ended by itself (ten hours reached) with
 * its file finished; -2 when one ended by itself because its file could not
 * be written whole (a full disk, the file-size limit: the file holds what was
 * written up to then). 2 and -2 last until StopEncode or the next start. */
ENCODRA_API int GetEncodeState(void);
/* Where the last recording was kept when it did not take its name, an older
 * file having it (it failed, the final rename failed, or another file took
 * the name meanwhile): n > 0 for
 * "NAME (n).EXT" beside the file the name leads to (a link's destination),
 * as KeptName in platform/TempSiblingFile.h makes it; 0 when it took its
 * name or nothing was kept. Until the next start. */
ENCODRA_API int GetKeptPart(void);

/* Audio inputs, through libSonalink.so. */

/* Writes the name of the audio input at index into name, which holds 1024
 * characters; false past the last input or when libSonalink.so cannot be
 * loaded. Callers ask for 0, 1, 2, ... until false. */
ENCODRA_API bool GetAudioDeviceList(int index, wchar_t* name);
/* Selects the audio input of that name for the next recording. Reports
 * nothing. Not while a recording starts or runs. */
ENCODRA_API void SetAudioDevice(const wchar_t* name);

#ifdef __cplusplus
}
#endif
