#pragma once
// A media file read back with libavformat and every packet decoded with
// libavcodec: what the recording probe prints and the recorder tests check.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace probe {

struct StreamReport {
    int index = 0;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string codec;   // the decoder's name
    std::string format;  // pixel or sample format
    int width = 0, height = 0;          // video
    int sampleRate = 0, channels = 0;   // audio
    double duration = 0;  // seconds: the stream's own, else its packets' span
    int64_t packets = 0;
    int64_t frames = 0;        // decoded
    int64_t decodeErrors = 0;  // packets or frames the decoder refused
};

struct MediaReport {
    bool opened = false;
    std::string error;      // why not, when not opened
    std::string container;  // the demuxer's name
    std::vector<StreamReport> streams;
};

// Receives every decoded frame with its stream's report (filled so far) and
// time base.
using FrameVisitor = std::function<void(const StreamReport&, const AVFrame&, AVRational)>;

MediaReport ReadMedia(const std::string& path, const FrameVisitor& visit = nullptr);

// The decoded picture as packed BGR24 rows of width * 3 bytes; empty when it
// cannot be converted.
std::vector<uint8_t> FrameToBgr(const AVFrame& frame);

} // namespace probe
