#pragma once
// The MP4 file of one recording: the "mp4" muxer (whatever the path's
// extension) with the video stream 0 and the audio stream 1, their encoders,
// the file and its header, the packets and the trailer. Written as fragments
// of at most kMostFragmentSeconds, each handed to the system as soon as it is
// complete, so a recording cut off at any moment (the process killed, the
// disk full) plays up to its last fragment. A file of a new name is written
// under that name from the start. Over an existing file the recording is
// written beside it under a hidden temporary name, locked while it is
// written, and takes the name once finished; one that fails never replaces
// the older file: what it recorded is kept beside it under a name of its own
// (KeptName in platform/TempSiblingFile.h), as is a finished one whose final
// rename fails, and one whose name meanwhile came to hold another file than
// the one it found at its start (another recording into the name): nothing
// is written over. One whose process is killed is given such a name by the
// next recording started in that folder or by the program's start. Where
// the folder refuses a file beside the older one, the older file is written
// in place: untouched until the first picture or sound is written, so a
// start that fails leaves it as it was; a failure after that cuts it. Used
// by the encoding thread alone.
#include <cstdint>
#include <string>

#include <memory>

#include "platform/RecordingWriter.h"
#include "platform/TempSiblingFile.h"
#include "recorder/encoding/EncoderStream.h"

namespace encodra {

// A fragment ends at every key picture, and at the latest after this long.
inline constexpr int kMostFragmentSeconds = 2;

struct Mp4Output {
    AVFormatContext* muxer = nullptr;
    EncoderStream video;
    EncoderStream audio;
    bool hasVideo = false;
    bool hasAudio = false;
    std::string path;       // the recording's name
    platform::tempsibling::Target target;
    platform::tempsibling::RecordingFile file;  // path itself, or a temporary file beside it
    std::unique_ptr<platform::RecordingWriter> writer;  // the muxer's bytes into file.fd
    bool fileOpened = false;
    int keptPart = 0;       // n > 0: kept beside the older file under KeptPath(target, n)
    std::string keptPath;
    bool nameTaken = false; // kept as another file took the name meanwhile
    int64_t headerBytes = 0;  // the file's start, which holds no media
    int64_t wholeBytes = 0;   // the file up to the end of its last whole fragment
    int64_t endMicros = 0;    // where the latest packet handed to the muxer ends

    Mp4Output() = default;
    Mp4Output(const Mp4Output&) = delete;
    Mp4Output& operator=(const Mp4Output&) = delete;
};

// Makes the muxer, both streams and encoders, opens path and writes the
// header. False after a logged failure; the caller then calls DiscardMp4Output.
bool OpenMp4Output(Mp4Output& out, const std::string& path, const VideoSettings& settings,
                   const EncoderChoice& choice);

// Writes one packet (timestamps in encoderTimeBase) and hands what the muxer
// wrote to the system. 0, or negative once the file cannot be written (a full
// disk, the file-size limit): then nothing more should be written.
int WriteRecordedPacket(Mp4Output& out, AVRational encoderTimeBase, AVStream* stream, AVPacket* packet);

// Writes the trailer, closes both streams and the file, frees the muxer,
// writes the recording's length into the file's header, where players that
// do not walk the fragments look for it, and gives the file its name. False
// (logged) when the file could not be written whole: it is then cut back to
// its last whole fragment, so it plays up to there, or removed when not even
// one fragment was written. Beside an older file of the name, that file stays
// as it was whenever the recording failed: what was recorded is kept beside
// it (keptPart, keptPath), as is a whole recording that could not take the
// name or whose name came to hold another file meanwhile (nameTaken; one
// written in place is copied there then). Logged either way.
bool FinishMp4Output(Mp4Output& out);

// After a failed start: frees everything and removes the file when it was
// made for the recording, so no header-only file stays behind; an older file
// opened in place is left as it was.
void DiscardMp4Output(Mp4Output& out);

} // namespace encodra
