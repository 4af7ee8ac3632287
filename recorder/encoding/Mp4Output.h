#pragma once
// The MP4 file of one recording: the "mp4" muxer (whatever the path's
// extension) with the video stream 0 and the audio stream 1, their encoders,
// the file and its header; packets written only while room for the trailer
// is left; the trailer. Used by the encoding thread alone.
#include <cstdint>
#include <string>

#include "recorder/encoding/EncoderStream.h"

namespace encodra {

// Kept free for the trailer (the sample tables grow with every packet): the
// file must be able to take this much more after any packet written.
inline constexpr int64_t kTrailerReserveBytes = 64 * 1024;
inline constexpr int64_t kTrailerReservePerPacket = 64;

struct Mp4Output {
    AVFormatContext* muxer = nullptr;
    EncoderStream video;
    EncoderStream audio;
    bool hasVideo = false;
    bool hasAudio = false;
    std::string path;
    bool fileOpened = false;
    int64_t packetsWritten = 0;
    int64_t bytesHanded = 0;  // header and packets given to the muxer

    Mp4Output() = default;
    Mp4Output(const Mp4Output&) = delete;
    Mp4Output& operator=(const Mp4Output&) = delete;
};

// Makes the muxer, both streams and encoders, opens path and writes the
// header. False after a logged failure; the caller then calls DiscardMp4Output.
bool OpenMp4Output(Mp4Output& out, const std::string& path, const VideoSettings& settings,
                   const EncoderChoice& choice);

// Writes one packet (timestamps in encoderTimeBase) unless that would leave
// less room than the trailer needs, on the disk (the folder's free space) or
// under the process's file-size limit: then AVERROR(ENOSPC) and nothing is
// written. Else the muxer's result; negative once the file cannot be written.
int WriteRecordedPacket(Mp4Output& out, AVRational encoderTimeBase, AVStream* stream, AVPacket* packet);

// Writes the trailer, closes both streams and the file, frees the muxer.
// False (logged) when the trailer or the file's last bytes cannot be written.
bool FinishMp4Output(Mp4Output& out);

// After a failed start: frees everything and removes the file when it was
// opened, so no header-only file stays behind.
void DiscardMp4Output(Mp4Output& out);

} // namespace encodra
