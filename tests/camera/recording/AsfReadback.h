/*
 * Opens a recording with libavformat and walks its packets once, gathering each stream's codec,
 * size and time stamps and decoding until a first video picture comes out. Read reports trouble
 * through its result: opened and firstLuma tell how far it got.
 */
#pragma once
// What libavformat reads back from a recorded file, for the recording tests.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace recordtest {

struct StreamInfo {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    std::vector<double> times;  // packet time stamps in seconds
};

// What libavformat reads from the file; the first video frame decoded.
struct Readback {
    // True only when the stream details could be read too, not merely the file opened.
    bool opened = false;
    std::string format;
    double duration = 0;  // seconds
    std::vector<StreamInfo> streams;
    cv::Mat firstLuma;    // Y plane of the first video frame
};

inline Readback Read(const std::string& path)
{
    Readback r;
    AVFormatContext* format = nullptr;
    // On failure libavformat frees the context itself, so nothing is left to close.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return r;
    r.opened = avformat_find_stream_info(format, nullptr) >= 0;
    r.format = format->iformat->name;
    // An unknown duration is negative in libavformat and becomes 0; 2500000 units give 2.5
    // seconds.
    r.duration = format->duration > 0 ? format->duration / double(AV_TIME_BASE) : 0;
    AVCodecContext* decoder = nullptr;
    int videoIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        r.streams.push_back({p->codec_id, p->width, p->height, {}});
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
            videoIndex = static_cast<int>(i);
            const AVCodec* codec = avcodec_find_decoder(p->codec_id);
            decoder = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(decoder, p);
            avcodec_open2(decoder, codec, nullptr);
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* s = format->streams[packet->stream_index];
        r.streams[packet->stream_index].times.push_back(packet->pts * av_q2d(s->time_base));
        // Tried on each packet of the first video stream until one yields a picture, then skipped.
        // The clone is needed because the Mat only points into the frame's buffer, which is freed
        // below; linesize steps over padding at the row ends.
        if (packet->stream_index == videoIndex && r.firstLuma.empty() && avcodec_send_packet(decoder, packet) >= 0 &&
            avcodec_receive_frame(decoder, frame) >= 0)
            r.firstLuma = cv::Mat(frame->height, frame->width, CV_8UC1, frame->data[0], frame->linesize[0]).clone();
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return r;
}

} // namespace recordtest
