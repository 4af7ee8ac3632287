#pragma once
// One stream of an MP4 recording: the muxer's stream, its encoder, the frames
// it encodes from and the converters that fill them. The video stream takes
// packed BGR24 pictures (converted, bicubic, to the encoder's first pixel
// format); the audio stream takes signed 16-bit stereo chunks (resampled to
// the encoder's sample format at the same rate). Every failure is logged with
// its cause (recorder/log/EngineLog.h) and returns -1 or null, leaving what
// was made for CloseOutputStream.
#include <atomic>
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct SwsContext;
struct SwrContext;

namespace encodra {

// The video settings of a recording, as InitEncodeParams stored them.
struct VideoSettings {
    int fps = 10;
    int width = 352;
    int height = 288;
    int bitRate = 400000;  // bits per second
};

// Which video encoder a recording uses: the one named, once a name was
// chosen; else the first of the hardware encoders that opens, else the
// muxer's default.
struct EncoderChoice {
    std::string name = "libx264";
    bool chosen = false;
};

// The audio encoder's fixed settings; the audio input must deliver this.
inline constexpr int kAudioSampleRate = 44100;
inline constexpr int kAudioBitRate = 128000;
// A video encoder's group of pictures.
inline constexpr int kGroupOfPictures = 12;

// Zero-filled before use. The encoding thread owns both; the video-encoding
// thread uses the video one's encoder, frame and scaler while it runs, and
// stops when opened is cleared.
struct EncoderStream {
    AVStream* stream = nullptr;         // the muxer's
    AVCodecContext* encoder = nullptr;  // owned
    std::atomic<bool> opened{false};
    std::atomic<int64_t> nextTimestamp{0};  // video: frame slots; audio: samples
    int64_t samplesCount = 0;           // audio: samples converted so far
    AVFrame* frame = nullptr;           // the encoder's format; owned
    AVFrame* tempFrame = nullptr;       // audio: the signed 16-bit input; owned
    SwsContext* scaler = nullptr;       // video, made when its encoder opens; owned
    SwrContext* resampler = nullptr;    // audio; owned
};

// FFmpeg's text for an error code (at most 63 characters).
std::string ErrorText(int error);

// Empty when a recording can encode pictures of width x height at fps frames
// per second; else why not. Sides must be positive and even (4:2:0 halves
// them) and the picture one that FFmpeg accepts.
std::string VideoSettingsProblem(const VideoSettings& settings);

// True when the encoder registered under name opens for 640 x 480 pictures at
// bitRate (time base 1/30, its first pixel format, 12 pictures a group, no
// B-frames). False for null or an unknown name. Changes no state.
bool EncoderOpens(const char* name, int bitRate);

// Adds a stream for codec id to the muxer, with its encoder context set up
// (not opened). Video takes its encoder from choice (see EncoderChoice) and
// its parameters from settings; *chosen receives the encoder.
int CreateOutputStream(EncoderStream& stream, AVFormatContext* muxer, const AVCodec** chosen, AVCodecID id,
                       const VideoSettings& settings, const EncoderChoice& choice);
// Open the encoder, allocate its frames, copy its parameters into the stream
// and (audio) make the resampler; opened is set on success.
int OpenVideoEncoder(AVFormatContext* muxer, const AVCodec* codec, EncoderStream& stream);
int OpenAudioEncoder(AVFormatContext* muxer, const AVCodec* codec, EncoderStream& stream);

// Frames with buffers, or null (said on standard error).
AVFrame* AllocVideoFrame(AVPixelFormat format, int width, int height);
AVFrame* AllocAudioFrame(AVSampleFormat format, const AVChannelLayout* layout, int sampleRate, int samples);

// Converts one packed BGR24 picture of the encoder's size into the video
// frame; false (logged) when the frame or the scaler cannot be had.
bool ConvertPicture(EncoderStream& video, const uint8_t* bgr);
// Converts the audio stream's filled input frame into its encoder frame and
// stamps it; false (logged) on failure.
bool ConvertAudioFrame(EncoderStream& audio);

// Rescales the packet's times from the encoder's time base to the stream's
// and hands it to the muxer's interleaving writer: its result.
int WritePacket(AVFormatContext* muxer, AVRational encoderTimeBase, AVStream* stream, AVPacket* packet);

// Frees the encoder, frames and converters; clears opened. The stream stays
// the muxer's.
void CloseOutputStream(AVFormatContext* muxer, EncoderStream& stream);

} // namespace encodra
