/*
 * Sets up the encoder for a recording stream, fills its frames from raw pictures or sound, and
 * passes finished packets to the muxer. CreateOutputStream picks the encoder and its parameters,
 * then OpenVideoEncoder or OpenAudioEncoder opens it and makes the frames and converters that
 * ConvertPicture or ConvertAudioFrame need. Sending frames to the encoder and collecting its
 * packets is left to the caller, who hands each packet to WritePacket. These steps share one
 * EncoderStream, and CloseOutputStream releases whatever they have put there, after a failure part
 * way as well.
 */
#include "recorder/encoding/EncoderStream.h"

#include <cstdio>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "recorder/log/EngineLog.h"

namespace encodra {
namespace {

// What CheckHWSupport opens an encoder for.
constexpr int kProbeWidth = 640;
constexpr int kProbeHeight = 480;
constexpr int kProbeFps = 30;
// Hardware encoders in rising preference: a later one that opens wins.
constexpr const char* kHardwareEncoders[] = {"h264_qsv", "h264_nvenc"};
constexpr const char* kPreferredHardwareEncoder = "h264_amf";
// Frames are allocated with rows aligned for the SIMD converters.
constexpr int kFrameAlign = 32;
// Samples per frame for an encoder that takes any frame size.
constexpr int kVariableFrameSamples = 10000;

// Finds a usable hardware encoder by really opening each candidate, since FFmpeg can know an
// encoder by name on a machine that lacks the hardware or driver. Null means that none opened, and
// the caller then keeps the muxer's default.
const AVCodec* ProbeVideoEncoder(int bitRate)
{
    const char* taken = nullptr;
    for (const char* name : kHardwareEncoders)
        if (EncoderOpens(name, bitRate)) {
            taken = name;
            break;
        }
    // This probe runs even when an earlier one succeeded, and its success replaces that result.
    if (EncoderOpens(kPreferredHardwareEncoder, bitRate))
        taken = kPreferredHardwareEncoder;
    return taken ? avcodec_find_encoder_by_name(taken) : nullptr;
}

// The list ends with a zero. An encoder without a list gives false here although it states no
// limit, so the caller checks for the list first.
bool HasSampleRate(const AVCodec* codec, int rate)
{
    for (const int* r = codec->supported_samplerates; r && *r; ++r)
        if (*r == rate)
            return true;
    return false;
}

// Makes the scaler once and keeps it. Both sides have the same size, so only the pixel format
// changes. After a failure the pointer stays null and the next picture tries again.
bool MakeScaler(EncoderStream& video)
{
    if (video.scaler)
        return true;
    const AVCodecContext* c = video.encoder;
    video.scaler = sws_getContext(c->width, c->height, AV_PIX_FMT_BGR24, c->width, c->height, c->pix_fmt,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!video.scaler)
        WriteLog("Could not initialize the conversion context\n");
    return video.scaler != nullptr;
}

} // namespace

std::string ErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(error, text, sizeof text);
    return text;
}

std::string VideoSettingsProblem(const VideoSettings& s)
{
    char text[160];
    if (s.fps < 1) {
        std::snprintf(text, sizeof text, "frame rate %d is not positive", s.fps);
        return text;
    }
    if (s.width < 2 || s.height < 2 || s.width % 2 || s.height % 2) {
        std::snprintf(text, sizeof text, "picture size %dx%d: both sides must be positive and even", s.width,
                      s.height);
        return text;
    }
    // Both sides are at least 2 by now, so the casts to unsigned cannot turn a negative size into
    // a huge one.
    if (av_image_check_size(static_cast<unsigned>(s.width), static_cast<unsigned>(s.height), 0, nullptr) < 0) {
        std::snprintf(text, sizeof text, "picture size %dx%d is too large", s.width, s.height);
        return text;
    }
    return {};
}

bool EncoderOpens(const char* name, int bitRate)
{
    if (!name)
        return false;
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return false;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return false;
    context->time_base = AVRational{1, kProbeFps};
    // The same choice of pixel format as in CreateOutputStream, so the probe tests the format a
    // recording would use.
    context->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    context->width = kProbeWidth;
    context->height = kProbeHeight;
    context->bit_rate = bitRate;
    context->gop_size = kGroupOfPictures;
    context->max_b_frames = 0;
    context->codec_id = codec->id;
    const bool opens = avcodec_open2(context, codec, nullptr) == 0;
    // Closes the encoder as well as freeing it, and is needed whether or not it opened.
    avcodec_free_context(&context);
    return opens;
}

int CreateOutputStream(EncoderStream& s, AVFormatContext* muxer, const AVCodec** chosen, AVCodecID id,
                       const VideoSettings& settings, const EncoderChoice& choice)
{
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) {
        WriteLog("Could not find encoder for '%s'\n", avcodec_get_name(id));
        return -1;
    }
    // A name that was chosen is binding: if FFmpeg does not know it, the recording fails instead
    // of falling back to another encoder. Without a chosen name, a failed hardware probe leaves
    // the default found above in place.
    if (codec->type == AVMEDIA_TYPE_VIDEO) {
        if (choice.chosen)
            codec = avcodec_find_encoder_by_name(choice.name.c_str());
        else if (const AVCodec* hardware = ProbeVideoEncoder(settings.bitRate))
            codec = hardware;
        if (!codec) {
            WriteLog("Could not find encoder for '%s'\n", avcodec_get_name(id));
            return -1;
        }
    }
    *chosen = codec;
    s.stream = avformat_new_stream(muxer, nullptr);
    if (!s.stream) {
        WriteLog("Could not allocate stream\n");
        return -1;
    }
    // The new stream is already counted, so the first gets id 0 and the second id 1.
    s.stream->id = static_cast<int>(muxer->nb_streams) - 1;
    s.encoder = avcodec_alloc_context3(codec);
    if (!s.encoder) {
        WriteLog("Could not alloc an encoding context\n");
        return -1;
    }
    AVCodecContext* c = s.encoder;
    if (codec->type == AVMEDIA_TYPE_VIDEO) {
        c->codec_id = muxer->oformat->video_codec;
        c->bit_rate = settings.bitRate;
        c->width = settings.width;
        c->height = settings.height;
        // One tick is one picture slot: at 10 frames per second, timestamp 25 stands for 2.5
        // seconds.
        s.stream->time_base = AVRational{1, settings.fps};
        c->time_base = s.stream->time_base;
        c->gop_size = kGroupOfPictures;
        // Pictures come at the slots the machine could keep, not at every
        // slot. With B-frames the decoding times lag the picture times by a
        // number of pictures, so a recording whose last pictures were sparse
        // would state a length seconds shorter than it plays.
        c->max_b_frames = 0;
        c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        // As many threads as the encoder finds useful for the machine: on one
        // thread a large picture cannot keep its pace once other work runs.
        c->thread_count = 0;
    } else if (codec->type == AVMEDIA_TYPE_AUDIO) {
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        c->bit_rate = kAudioBitRate;
        c->sample_rate = kAudioSampleRate;
        if (codec->supported_samplerates && !HasSampleRate(codec, kAudioSampleRate))
            c->sample_rate = codec->supported_samplerates[0];
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        const AVChannelLayout* layout = &stereo;
        // Stereo is used when the encoder lists it or lists nothing; otherwise the first listed
        // layout is taken. The list ends with an entry of zero channels.
        if (codec->ch_layouts && codec->ch_layouts[0].nb_channels) {
            layout = &codec->ch_layouts[0];
            for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
                if (av_channel_layout_compare(l, &stereo) == 0)
                    layout = &stereo;
        }
        av_channel_layout_copy(&c->ch_layout, layout);
        // One tick is one sample, which lets ConvertAudioFrame stamp frames from a running sample
        // count.
        s.stream->time_base = AVRational{1, c->sample_rate};
        c->time_base = s.stream->time_base;
    }
    // Such a container keeps the codec's headers once, apart from the packets. The flag has to be
    // set before the encoder is opened, because that is when the headers are produced.
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return 0;
}

AVFrame* AllocVideoFrame(AVPixelFormat format, int width, int height)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, kFrameAlign) < 0) {
        std::fprintf(stderr, "Could not allocate frame data.\n");
        // Also sets frame to null, so the return below reports the failure.
        av_frame_free(&frame);
    }
    return frame;
}

AVFrame* AllocAudioFrame(AVSampleFormat format, const AVChannelLayout* layout, int sampleRate, int samples)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame) {
        std::fprintf(stderr, "Error allocating an audio frame\n");
        return nullptr;
    }
    frame->format = format;
    av_channel_layout_copy(&frame->ch_layout, layout);
    frame->sample_rate = sampleRate;
    frame->nb_samples = samples;
    // With zero samples the frame comes back without a buffer, which does not count as a failure.
    if (samples && av_frame_get_buffer(frame, 0) < 0) {
        std::fprintf(stderr, "Error allocating an audio buffer\n");
        av_frame_free(&frame);
    }
    return frame;
}

int OpenVideoEncoder(AVFormatContext*, const AVCodec* codec, EncoderStream& s)
{
    AVCodecContext* c = s.encoder;
    if (const int error = avcodec_open2(c, codec, nullptr); error < 0) {
        WriteLog("Could not open video pCodec: %s\n", ErrorText(error).c_str());
        return -1;
    }
    s.frame = AllocVideoFrame(c->pix_fmt, c->width, c->height);
    if (!s.frame) {
        WriteLog("Could not allocate video frame\n");
        return -1;
    }
    // Has to follow avcodec_open2, which can adjust the parameters and fills in the codec headers
    // that the muxer needs.
    if (avcodec_parameters_from_context(s.stream->codecpar, c) < 0) {
        WriteLog("Could not copy the stream parameters\n");
        return -1;
    }
    // Made now, so the first picture's slot is not spent on it; a scaler that
    // cannot be made then fails the first picture.
    MakeScaler(s);
    // Set last, so a stream marked as opened has its encoder, frame and stream parameters ready.
    s.opened = true;
    return 0;
}

int OpenAudioEncoder(AVFormatContext*, const AVCodec* codec, EncoderStream& s)
{
    AVCodecContext* c = s.encoder;
    if (const int error = avcodec_open2(c, codec, nullptr); error < 0) {
        WriteLog("Could not open audio pCodec: %s\n", ErrorText(error).c_str());
        return -1;
    }
    // frame_size is known only once the encoder is open. An encoder with fixed frames must be fed
    // exactly this many samples at a time.
    const int samples =
        (c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? kVariableFrameSamples : c->frame_size;
    s.frame = AllocAudioFrame(c->sample_fmt, &c->ch_layout, c->sample_rate, samples);
    // Same layout, rate and sample count as the encoder's frame, only in interleaved 16-bit form.
    // For 1024 stereo samples the caller fills 1024 * 2 * 2 = 4096 bytes.
    s.tempFrame = AllocAudioFrame(AV_SAMPLE_FMT_S16, &c->ch_layout, c->sample_rate, samples);
    if (!s.frame || !s.tempFrame)
        return -1;
    if (avcodec_parameters_from_context(s.stream->codecpar, c) < 0) {
        WriteLog("Could not copy the stream parameters\n");
        return -1;
    }
    // The output's layout, format and rate come first, then the input's. Only the sample format
    // differs between them.
    if (swr_alloc_set_opts2(&s.resampler, &c->ch_layout, c->sample_fmt, c->sample_rate, &c->ch_layout,
                            AV_SAMPLE_FMT_S16, c->sample_rate, 0, nullptr) < 0 ||
        !s.resampler) {
        WriteLog("Could not allocate resampler context\n");
        return -1;
    }
    if (swr_init(s.resampler) < 0) {
        std::fprintf(stderr, "Failed to initialize the resampling context\n");
        return -1;
    }
    s.opened = true;
    return 0;
}

// Fills the frame but does not stamp it; its timestamp is up to the caller.
bool ConvertPicture(EncoderStream& video, const uint8_t* bgr)
{
    AVCodecContext* c = video.encoder;
    // The conversion overwrites the whole picture: a frame still shared with
    // the encoder gets a fresh buffer rather than a copy of the old picture.
    if (!av_frame_is_writable(video.frame)) {
        // av_frame_unref resets these fields and av_frame_get_buffer needs them to size the new
        // buffer, so they are saved across the two calls. If the allocation fails, the frame has
        // no buffer and so counts as not writable, and the next call comes through here again.
        const int format = video.frame->format, width = video.frame->width, height = video.frame->height;
        av_frame_unref(video.frame);
        video.frame->format = format;
        video.frame->width = width;
        video.frame->height = height;
        if (av_frame_get_buffer(video.frame, kFrameAlign) < 0)
            return false;
    }
    if (!MakeScaler(video))
        return false;
    const uint8_t* const source[4] = {bgr, nullptr, nullptr, nullptr};
    // Rows must follow one another without padding: a width of 350 means 1050 bytes per row, not
    // the 1052 that BgrStride gives for the decoders' output.
    const int sourceStride[4] = {c->width * 3, 0, 0, 0};
    sws_scale(video.scaler, source, sourceStride, 0, c->height, video.frame->data, video.frame->linesize);
    return true;
}

bool ConvertAudioFrame(EncoderStream& audio)
{
    AVCodecContext* c = audio.encoder;
    AVFrame* input = audio.tempFrame;
    // Input and output rates are equal, so this is the input's count.
    const int64_t outSamples = av_rescale_rnd(swr_get_delay(audio.resampler, c->sample_rate) + input->nb_samples,
                                              c->sample_rate, c->sample_rate, AV_ROUND_UP);
    // The encoder may still hold a reference to the last frame's buffer; writing into it would
    // change sound that is waiting to be encoded.
    if (av_frame_make_writable(audio.frame) < 0)
        return false;
    if (swr_convert(audio.resampler, audio.frame->data, static_cast<int>(outSamples),
                    const_cast<const uint8_t**>(input->data), input->nb_samples) < 0) {
        WriteLog("Error while converting\n");
        return false;
    }
    // Stamped with the count before this frame is added: with 1024 samples a frame, the timestamps
    // run 0, 1024, 2048.
    audio.frame->pts = av_rescale_q(audio.samplesCount, AVRational{1, c->sample_rate}, c->time_base);
    audio.samplesCount += outSamples;
    return true;
}

int WritePacket(AVFormatContext* muxer, AVRational encoderTimeBase, AVStream* stream, AVPacket* packet)
{
    // The muxer may replace the stream's time base when it writes the file header, so the two can
    // differ. From 1/10 to 1/10000, timestamp 25 becomes 25000.
    av_packet_rescale_ts(packet, encoderTimeBase, stream->time_base);
    packet->stream_index = stream->index;
    // The muxer takes over the packet's data, even on failure, so the caller must not use its
    // contents afterwards.
    return av_interleaved_write_frame(muxer, packet);
}

void CloseOutputStream(AVFormatContext*, EncoderStream& s)
{
    // Cleared before anything is freed, as it is the video-encoding thread's signal to stop.
    // Nothing here waits for that thread, so it must be done with the encoder, frame and scaler
    // before this call.
    s.opened = false;
    avcodec_free_context(&s.encoder);
    av_frame_free(&s.frame);
    av_frame_free(&s.tempFrame);
    sws_freeContext(s.scaler);
    // sws_freeContext takes the pointer by value, unlike the other calls here, which null theirs.
    // With all of them null, closing the same stream twice does no harm.
    s.scaler = nullptr;
    swr_free(&s.resampler);
}

} // namespace encodra
