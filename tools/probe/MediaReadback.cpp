/*
 * Demuxes a media file, decodes what it can and tallies packets, frames and errors per stream.
 * ReadMedia feeds packets to the decoders, and Receive drains the finished frames and passes them
 * to the visitor, which can call FrameToBgr for plain pixels. Decoder state and stream reports sit
 * in two parallel arrays indexed by stream number. Once the packets run out, the decoders are
 * flushed and the durations are settled.
 */
#include "MediaReadback.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace probe {
namespace {

// Owns the codec context, so it must not be copied: two destructors would free one context. The
// vector in ReadMedia is sized once and never grows. A null context marks a stream that cannot be
// decoded.
struct Decoder {
    AVCodecContext* context = nullptr;
    // Earliest start and latest end among the stream's packets, in time base units; AV_NOPTS_VALUE
    // until a packet carries a timestamp.
    int64_t firstPts = AV_NOPTS_VALUE;
    int64_t endPts = AV_NOPTS_VALUE;
    ~Decoder() { avcodec_free_context(&context); }
};

std::string Text(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(error, text, sizeof text);
    return text;
}

// Drains the decoder completely, because one packet may yield no frame or several, and a decoder
// with output pending can refuse the next packet.
void Receive(Decoder& d, StreamReport& report, AVFrame* frame, AVRational timeBase, const FrameVisitor& visit)
{
    for (;;) {
        const int result = avcodec_receive_frame(d.context, frame);
        // EAGAIN means the decoder wants another packet, EOF that a flush has finished; neither
        // counts as an error.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0) {
            ++report.decodeErrors;
            return;
        }
        ++report.frames;
        // The decoded frame overrides the container's values, so the report ends up with the size
        // and format of the last picture.
        if (report.type == AVMEDIA_TYPE_VIDEO) {
            report.width = frame->width;
            report.height = frame->height;
            report.format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
        }
        if (visit)
            visit(report, *frame, timeBase);
        // The frame is reused for the next picture, so a visitor must copy or reference whatever
        // it keeps.
        av_frame_unref(frame);
    }
}

} // namespace

MediaReport ReadMedia(const std::string& path, const FrameVisitor& visit)
{
    MediaReport media;
    AVFormatContext* format = nullptr;
    if (const int error = avformat_open_input(&format, path.c_str(), nullptr, nullptr); error < 0) {
        media.error = Text(error);
        return media;
    }
    // Closes the input on every later return. The decoders are declared after it and are therefore
    // freed before it.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closer(&format, avformat_close_input);
    if (const int error = avformat_find_stream_info(format, nullptr); error < 0) {
        media.error = Text(error);
        return media;
    }
    media.opened = true;
    media.container = format->iformat->name;
    std::vector<Decoder> decoders(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters* p = stream->codecpar;
        StreamReport report;
        report.index = static_cast<int>(i);
        report.type = p->codec_type;
        report.codec = avcodec_get_name(p->codec_id);
        report.width = p->width;
        report.height = p->height;
        report.sampleRate = p->sample_rate;
        report.channels = p->ch_layout.nb_channels;
        if (p->codec_type == AVMEDIA_TYPE_AUDIO)
            report.format = av_get_sample_fmt_name(static_cast<AVSampleFormat>(p->format)) ?: "";
        // Pushed before the decoder lookup can skip the rest, so that streams[i] and decoders[i]
        // describe the same stream.
        media.streams.push_back(report);
        const AVCodec* codec = avcodec_find_decoder(p->codec_id);
        if (!codec)
            continue;
        decoders[i].context = avcodec_alloc_context3(codec);
        if (decoders[i].context && (avcodec_parameters_to_context(decoders[i].context, p) < 0 ||
                                    avcodec_open2(decoders[i].context, codec, nullptr) < 0))
            avcodec_free_context(&decoders[i].context);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (packet && frame && av_read_frame(format, packet) >= 0) {
        const int i = packet->stream_index;
        // A demuxer may discover streams while reading; packets of those have no slot in either
        // array and are skipped.
        if (i >= 0 && i < static_cast<int>(decoders.size())) {
            Decoder& d = decoders[i];
            StreamReport& report = media.streams[i];
            ++report.packets;
            if (packet->pts != AV_NOPTS_VALUE) {
                // Packets arrive in decoding order, so timestamps can step backwards and both ends
                // need a running minimum and maximum. Packets at 0 and 1024, each lasting 1024,
                // span 0 to 2048, about 0.043 s at 1/48000.
                d.firstPts = d.firstPts == AV_NOPTS_VALUE ? packet->pts : std::min(d.firstPts, packet->pts);
                d.endPts = std::max(d.endPts == AV_NOPTS_VALUE ? packet->pts : d.endPts, packet->pts + packet->duration);
            }
            // Without a decoder each packet counts as an error, so such a stream shows as many
            // errors as packets.
            if (!d.context)
                ++report.decodeErrors;
            else if (avcodec_send_packet(d.context, packet) < 0)
                ++report.decodeErrors;
            else
                Receive(d, report, frame, format->streams[i]->time_base, visit);
        }
        av_packet_unref(packet);
    }
    for (size_t i = 0; i < decoders.size(); ++i) {
        Decoder& d = decoders[i];
        StreamReport& report = media.streams[i];
        const AVStream* stream = format->streams[i];
        // A null packet starts the flush, which releases the frames the decoder held back for
        // reordering or delay.
        if (d.context && avcodec_send_packet(d.context, nullptr) >= 0)
            Receive(d, report, frame, stream->time_base, visit);
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
            report.duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        else if (d.firstPts != AV_NOPTS_VALUE)
            report.duration = static_cast<double>(d.endPts - d.firstPts) * av_q2d(stream->time_base);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return media;
}

std::vector<uint8_t> FrameToBgr(const AVFrame& frame)
{
    std::vector<uint8_t> bgr;
    SwsContext* scaler = sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                        frame.width, frame.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                                        nullptr);
    if (!scaler)
        return bgr;
    // Rows are packed without padding: 640 x 480 gives a stride of 1920 and 921600 bytes.
    bgr.resize(static_cast<size_t>(frame.width) * frame.height * 3);
    uint8_t* const target[4] = {bgr.data(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {frame.width * 3, 0, 0, 0};
    sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, target, targetStride);
    sws_freeContext(scaler);
    return bgr;
}

} // namespace probe
