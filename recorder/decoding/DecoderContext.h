#pragma once
// What a frame decoder handle holds (Encodra.h's DecoderContext), and the
// rules the decoding exports share.

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// One MJPEG decoder, opened once and used by one thread at a time.
struct DecoderContext {
    const AVCodec* decoder = nullptr;   // FFmpeg's own, not owned
    AVCodecContext* context = nullptr;  // opened; owned
    // Points at the caller's bytes during a call, never owns data. Allocated
    // by FFmpeg: the record's size is not part of FFmpeg 5's interface.
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;           // receives pictures; owned

    DecoderContext() = default;
    ~DecoderContext();  // frees all of it
    DecoderContext(const DecoderContext&) = delete;
    DecoderContext& operator=(const DecoderContext&) = delete;
};

namespace encodra {

// The largest picture side the decoders accept, in pixels: more than any
// camera gives, and it bounds what a forged header can make FFmpeg allocate.
inline constexpr int kMaxDecodedSide = 8192;

// Bytes per BGR24 output row: width * 3 rounded up to a multiple of 4.
// width is 1 to kMaxDecodedSide.
inline int BgrStride(int width)
{
    return (width * 3 + 3) / 4 * 4;
}

} // namespace encodra
