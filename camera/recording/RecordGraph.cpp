#include "camera/recording/RecordGraph.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include <alsa/asoundlib.h>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "camera/frames/Letterbox.h"
#include "platform/RecordingWriter.h"
#include "platform/TempSiblingFile.h"
#include "platform/TextCodec.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Longest wait for the sound device before the stop signal is looked at again.
constexpr int kAudioWaitMs = 100;
// The muxer's data packets, of a fixed size. It writes one when it is full
// (or cannot take what comes next): a picture may end in the one it is still
// filling, which a later write hands to the file.
constexpr int kAsfPacketBytes = 3200;
constexpr int kOutputBufferBytes = 64 * 1024;

// The muxer with the output context of our own that it writes through.
struct FormatContextDeleter {
    void operator()(AVFormatContext* c) const
    {
        if (c && c->pb) {
            av_freep(&c->pb->buffer);
            avio_context_free(&c->pb);
        }
        avformat_free_context(c);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct PcmDeleter {
    void operator()(snd_pcm_t* p) const { snd_pcm_close(p); }
};
struct CtlDeleter {
    void operator()(snd_ctl_t* c) const { snd_ctl_close(c); }
};
using FormatContext = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Scaler = std::unique_ptr<SwsContext, SwsDeleter>;
using Resampler = std::unique_ptr<SwrContext, SwrDeleter>;
using Pcm = std::unique_ptr<snd_pcm_t, PcmDeleter>;

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

// One running recording: the muxer shared by two encoding threads under a
// lock, each encoder used by its own thread only.
class RecordGraph::Recording {
public:
    ~Recording() { End(); }

    HRESULT Open(RecordFrameSource frames, const std::string& path, int width, int height, int fps, int bitRate,
                 const std::string& audioDevice);
    HRESULT End();
    const std::string& KeptPath() const { return m_keptPath; }
    std::string Failure() const
    {
        std::lock_guard lock(m_muxLock);
        return m_failure;
    }

private:
    bool OpenVideo(int width, int height, int fps, int bitRate);
    bool OpenAudio(const std::string& device);
    void VideoLoop();
    void AudioLoop();
    // Sends a frame (null flushes) and writes what the encoder gives back.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet);
    void Fail(const std::string& why);
    bool WaitUntil(SteadyClock::time_point when);  // false when stopping
    // The muxer's output context, on m_fd.
    static int WriteToFile(void* opaque, uint8_t* bytes, int size);
    static int64_t SeekInFile(void* opaque, int64_t offset, int whence);
    // With m_muxLock held: hands what the muxer wrote to the file; false once
    // it cannot be written.
    bool FlushLocked();
    void CloseFile();  // frees the muxer, closes m_fd
    // Whether the file may be removed: one made for the recording, not an
    // older one it has not begun to write, nor another's that took its name.
    bool Removable() const;
    void Discard();
    // After a write failed: the file cut back to where its last picture
    // written whole ends, or removed when it holds none. Beside an older file
    // it is kept under a name of its own; that file stays.
    void KeepWhatWasWritten();

    RecordFrameSource m_frames;
    platform::tempsibling::Target m_target;
    // Where the file is written: the target itself when no file had that
    // name (a recording cut off by a crash keeps its name), else a temporary
    // file beside it that replaces it at the end, locked through m_fd.
    platform::tempsibling::RecordingFile m_file;
    std::unique_ptr<platform::RecordingWriter> m_writer;  // the muxer's bytes into m_fd
    std::string m_writePath;
    bool m_inPlace = false;
    int m_fd = -1;  // m_writePath's
    std::string m_keptPath;  // beside the older file, when it could not take its place
    FormatContext m_format;
    mutable std::mutex m_muxLock;  // the muxer, m_failure and the counts below
    std::string m_failure;
    // A picture may end in the data packet the muxer is still filling, so
    // the file holds it whole only once that packet is written: the first
    // one the muxer writes after the picture was handed over.
    int64_t m_position = 0;         // where the file's next bytes go
    int64_t m_picturesGiven = 0;    // pictures handed to the muxer
    int64_t m_handedAt = 0;         // the file's end when the muxer last got a packet (or the trailer began)
    int64_t m_picturesBefore = 0;   // pictures given by then
    int64_t m_wholePictures = 0;    // pictures the file holds whole
    int64_t m_wholeBytes = 0;       // the file up to the packet that ends the last of them
    bool m_headerWritten = false;
    bool m_ended = false;

    CodecContext m_video;
    AVStream* m_videoStream = nullptr;
    Scaler m_scaler;
    int m_fps = 0;

    Pcm m_pcm;
    CodecContext m_audio;
    AVStream* m_audioStream = nullptr;
    Resampler m_resampler;

    std::mutex m_stopLock;
    std::condition_variable m_stopSignal;
    std::atomic<bool> m_stop{false};
    std::thread m_videoThread;
    std::thread m_audioThread;
};

void RecordGraph::Recording::Fail(const std::string& why)
{
    std::lock_guard lock(m_muxLock);
    if (m_failure.empty()) {
        m_failure = why;
        std::fprintf(stderr, "Recording to %s: %s\n", m_target.path.c_str(), why.c_str());
    }
}

bool RecordGraph::Recording::WaitUntil(SteadyClock::time_point when)
{
    std::unique_lock lock(m_stopLock);
    return !m_stopSignal.wait_until(lock, when, [this] { return m_stop.load(); });
}

bool RecordGraph::Recording::OpenVideo(int width, int height, int fps, int bitRate)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    if (!codec) {
        Fail("no wmv2 encoder");
        return false;
    }
    m_video.reset(avcodec_alloc_context3(codec));
    if (!m_video)
        return false;
    m_video->width = width;
    m_video->height = height;
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    m_video->time_base = AVRational{1, fps};
    m_video->framerate = AVRational{fps, 1};
    m_video->gop_size = fps;
    if (bitRate > 0)
        m_video->bit_rate = bitRate;
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int rc = avcodec_open2(m_video.get(), codec, nullptr); rc < 0) {
        Fail("wmv2 encoder: " + AvError(rc));
        return false;
    }
    m_videoStream = avformat_new_stream(m_format.get(), nullptr);
    if (!m_videoStream || avcodec_parameters_from_context(m_videoStream->codecpar, m_video.get()) < 0)
        return false;
    m_videoStream->time_base = m_video->time_base;
    m_videoStream->avg_frame_rate = m_video->framerate;
    m_scaler.reset(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                  nullptr, nullptr, nullptr));
    return m_scaler != nullptr;
}

bool RecordGraph::Recording::OpenAudio(const std::string& device)
{
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (rc < 0) {
        std::fprintf(stderr, "Recording: sound device %s: %s; recording without sound\n", device.c_str(),
                     snd_strerror(rc));
        return false;
    }
    m_pcm.reset(pcm);
    rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kRecordAudioChannels,
                            kRecordAudioRate, 1, 500000);
    if (rc < 0) {
        std::fprintf(stderr, "Recording: sound device %s: %s; recording without sound\n", device.c_str(),
                     snd_strerror(rc));
        m_pcm.reset();
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!codec)
        return false;
    m_audio.reset(avcodec_alloc_context3(codec));
    if (!m_audio)
        return false;
    m_audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    m_audio->sample_rate = kRecordAudioRate;
    av_channel_layout_default(&m_audio->ch_layout, kRecordAudioChannels);
    m_audio->bit_rate = kRecordAudioBitRate;
    m_audio->time_base = AVRational{1, kRecordAudioRate};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(m_audio.get(), codec, nullptr)) < 0) {
        Fail("wmav2 encoder: " + AvError(rc));
        return false;
    }
    m_audioStream = avformat_new_stream(m_format.get(), nullptr);
    if (!m_audioStream || avcodec_parameters_from_context(m_audioStream->codecpar, m_audio.get()) < 0)
        return false;
    m_audioStream->time_base = m_audio->time_base;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &m_audio->ch_layout, m_audio->sample_fmt, kRecordAudioRate, &m_audio->ch_layout,
                            AV_SAMPLE_FMT_S16, kRecordAudioRate, 0, nullptr) < 0)
        return false;
    m_resampler.reset(swr);
    return swr_init(swr) >= 0;
}

HRESULT RecordGraph::Recording::Open(RecordFrameSource frames, const std::string& path, int width, int height,
                                     int fps, int bitRate, const std::string& audioDevice)
{
    m_frames = std::move(frames);
    m_fps = fps;
    if (!platform::tempsibling::Resolve(path, m_target))
        return E_FAIL;
    for (const auto& r : platform::tempsibling::RecoverRecordings(m_target.folder))
        std::fprintf(stderr, "An unfinished recording, %s, is kept as %s\n", r.temporary.c_str(), r.kept.c_str());
    if (!platform::tempsibling::CreateInPlaceOrBeside(m_target, m_file)) {
        Fail(std::string("cannot create the file: ") + std::strerror(errno));
        return E_FAIL;
    }
    m_fd = m_file.fd;
    m_writePath = m_file.path;
    m_inPlace = m_file.inPlace;
    m_writer = std::make_unique<platform::RecordingWriter>(m_fd, m_file.overOlder);
    if (m_file.overOlder)
        std::fprintf(stderr, "Recording to %s: no file can be made beside it, so it is written in place from the "
                             "first picture on, and a failure after that cuts it\n", m_target.path.c_str());

    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "asf", m_writePath.c_str()) < 0 || !format) {
        Discard();
        return E_FAIL;
    }
    m_format.reset(format);
    if (!OpenVideo(width, height, fps, bitRate)) {
        Discard();
        return E_FAIL;
    }
    if (!audioDevice.empty() && !OpenAudio(audioDevice)) {
        if (m_audioStream) {  // the stream exists in the muxer: no way back but to fail
            Discard();
            return E_FAIL;
        }
        m_pcm.reset();
        m_audio.reset();
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBufferBytes));
    m_format->pb = buffer ? avio_alloc_context(buffer, kOutputBufferBytes, 1, this, nullptr, &Recording::WriteToFile,
                                               &Recording::SeekInFile)
                          : nullptr;
    if (!m_format->pb)
        av_free(buffer);
    int rc = m_format->pb ? 0 : AVERROR(ENOMEM);
    if (rc >= 0) {
        AVDictionary* options = nullptr;
        av_dict_set_int(&options, "packet_size", kAsfPacketBytes, 0);
        rc = avformat_write_header(m_format.get(), &options);
        av_dict_free(&options);
    }
    if (rc >= 0) {
        std::lock_guard lock(m_muxLock);
        rc = FlushLocked() ? 0 : m_format->pb->error;
    }
    if (rc < 0) {
        Fail("cannot write the file: " + AvError(rc));
        Discard();
        return E_FAIL;
    }
    m_headerWritten = true;
    m_videoThread = std::thread(&Recording::VideoLoop, this);
    if (m_pcm)
        m_audioThread = std::thread(&Recording::AudioLoop, this);
    return S_OK;
}

bool RecordGraph::Recording::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet)
{
    if (const int rc = avcodec_send_frame(codec, frame); rc < 0) {
        Fail("encoder: " + AvError(rc));
        return false;
    }
    for (;;) {
        const int rc = avcodec_receive_packet(codec, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            Fail("encoder: " + AvError(rc));
            return false;
        }
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        std::unique_lock lock(m_muxLock);
        if (!m_failure.empty()) {
            av_packet_unref(packet);
            return false;
        }
        // An older file written in place is cut only now that media comes.
        int written = m_writer->Waiting() ? m_writer->Cut() : 0;
        // Straight to the muxer, not through its interleaving queue, so what
        // it was given is known. The two streams come in time order anyway,
        // each as the clock gives it.
        if (written >= 0)
            written = av_write_frame(m_format.get(), packet);
        if (written >= 0) {
            if (codec == m_video.get())
                ++m_picturesGiven;
            if (!FlushLocked())
                written = m_format->pb->error;
        }
        av_packet_unref(packet);
        lock.unlock();
        if (written < 0) {
            Fail("cannot write the file: " + AvError(written));
            return false;
        }
    }
}

void RecordGraph::Recording::VideoLoop()
{
    const int width = m_video->width, height = m_video->height;
    Frame frame(av_frame_alloc());
    Packet packet(av_packet_alloc());
    if (!frame || !packet)
        return Fail("out of memory");
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return Fail("out of memory");
    cv::Mat canvas(height, width, CV_8UC3, cv::Scalar::all(0));
    const auto period = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::seconds(1)) / m_fps;
    const SteadyClock::time_point start = SteadyClock::now();
    int64_t shown = -1;  // the tick of the last picture encoded
    for (int64_t tick = 0; WaitUntil(start + tick * period);) {
        const cv::Mat picture = m_frames();
        if (!picture.empty() && picture.depth() == CV_8U)
            Letterbox(picture, canvas, cv::INTER_AREA);
        if (av_frame_make_writable(frame.get()) < 0)
            return Fail("out of memory");
        const uint8_t* source[1] = {canvas.data};
        const int sourceStride[1] = {static_cast<int>(canvas.step[0])};
        sws_scale(m_scaler.get(), source, sourceStride, 0, height, frame->data, frame->linesize);
        frame->pts = tick;
        if (!Encode(m_video.get(), m_videoStream, frame.get(), packet.get()))
            return;
        shown = tick;
        // One frame per period; when encoding fell behind, the missed periods
        // are skipped so the file's time line keeps to the clock.
        const int64_t due = (SteadyClock::now() - start) / period;
        tick = std::max(tick + 1, due);
    }
    // Stopped: when the last periods were skipped, the last picture is shown
    // once more in the last one, so the file lasts until the stop.
    const int64_t last = (SteadyClock::now() - start) / period - 1;
    if (shown >= 0 && last > shown) {
        frame->pts = last;
        Encode(m_video.get(), m_videoStream, frame.get(), packet.get());
    }
}

void RecordGraph::Recording::AudioLoop()
{
    const int samplesPerFrame = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    Frame frame(av_frame_alloc());
    Packet packet(av_packet_alloc());
    if (!frame || !packet)
        return Fail("out of memory");
    frame->format = m_audio->sample_fmt;
    frame->nb_samples = samplesPerFrame;
    frame->sample_rate = kRecordAudioRate;
    if (av_channel_layout_copy(&frame->ch_layout, &m_audio->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
        return Fail("out of memory");
    std::vector<int16_t> captured(static_cast<size_t>(samplesPerFrame) * kRecordAudioChannels);
    snd_pcm_t* pcm = m_pcm.get();
    snd_pcm_start(pcm);
    const SteadyClock::time_point start = SteadyClock::now();
    int64_t samples = 0;
    while (!m_stop) {
        // Read no faster than the clock: a device that answers at once
        // ("null") must not run ahead of the pictures.
        const auto due = start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(
                                     static_cast<double>(samples + samplesPerFrame) / kRecordAudioRate));
        if (!WaitUntil(due))
            break;
        int filled = 0;
        while (filled < samplesPerFrame && !m_stop) {
            const snd_pcm_sframes_t n = snd_pcm_readi(pcm, captured.data() + filled * kRecordAudioChannels,
                                                      static_cast<snd_pcm_uframes_t>(samplesPerFrame - filled));
            if (n > 0) {
                filled += static_cast<int>(n);
            } else if (n == -EAGAIN || n == 0) {
                snd_pcm_wait(pcm, kAudioWaitMs);
            } else if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
                std::fprintf(stderr, "Recording: sound device: %s; the rest is silent\n",
                             snd_strerror(static_cast<int>(n)));
                std::fill(captured.begin() + filled * kRecordAudioChannels, captured.end(), 0);
                filled = samplesPerFrame;
            }
        }
        if (filled < samplesPerFrame)
            break;
        if (av_frame_make_writable(frame.get()) < 0)
            return Fail("out of memory");
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(captured.data())};
        if (swr_convert(m_resampler.get(), frame->data, samplesPerFrame, in, samplesPerFrame) < 0)
            return Fail("sound conversion failed");
        frame->pts = samples;
        samples += samplesPerFrame;
        if (!Encode(m_audio.get(), m_audioStream, frame.get(), packet.get()))
            return;
    }
}

bool RecordGraph::Recording::FlushLocked()
{
    AVIOContext* pb = m_format->pb;
    avio_flush(pb);
    if (pb->error < 0)
        return false;
    m_handedAt = m_position;
    m_picturesBefore = m_picturesGiven;
    return true;
}

int RecordGraph::Recording::WriteToFile(void* opaque, uint8_t* bytes, int size)
{
    auto* self = static_cast<Recording*>(opaque);
    if (const int error = self->m_writer->Write(bytes, size); error < 0)
        return error;
    self->m_position += size;
    // The first data packet written after the muxer got a packet is the one
    // it was filling then: every picture given before is now whole.
    if (self->m_picturesBefore > self->m_wholePictures && self->m_position >= self->m_handedAt + kAsfPacketBytes) {
        self->m_wholePictures = self->m_picturesBefore;
        self->m_wholeBytes = self->m_handedAt + kAsfPacketBytes;
    }
    return size;
}

int64_t RecordGraph::Recording::SeekInFile(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<Recording*>(opaque);
    if (whence == AVSEEK_SIZE)
        return self->m_writer->Size();
    const int64_t at = self->m_writer->Seek(offset, whence & ~AVSEEK_FORCE);
    if (at >= 0)
        self->m_position = at;
    return at;
}

void RecordGraph::Recording::CloseFile()
{
    m_format.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RecordGraph::Recording::Removable() const
{
    if (m_file.overOlder && m_writer && m_writer->Waiting())
        return false;
    return !m_inPlace || platform::tempsibling::NameAsFound(m_target, m_file);
}

void RecordGraph::Recording::Discard()
{
    if (!m_writePath.empty() && Removable())
        ::unlink(m_writePath.c_str());  // before the lock goes
    CloseFile();
    m_writePath.clear();
}

void RecordGraph::Recording::KeepWhatWasWritten()
{
    if (m_writePath.empty())
        return CloseFile();
    if (m_wholePictures == 0 || m_writer->Waiting() || ::ftruncate(m_fd, m_wholeBytes) != 0) {
        const bool olderStays = !m_inPlace || m_writer->Waiting();
        Discard();
        std::fprintf(stderr, "Recording to %s: not one picture was written whole, so nothing is kept%s\n",
                     m_target.path.c_str(), olderStays ? " (the older file stays)" : "");
        return;
    }
    if (m_inPlace) {
        std::fprintf(stderr, "Recording to %s: kept the first %lld bytes, up to its last picture written whole\n",
                     m_target.path.c_str(), static_cast<long long>(m_wholeBytes));
        if (platform::tempsibling::KeepIfDisplaced(m_file, m_target, m_keptPath) > 0)
            std::fprintf(stderr, "Recording to %s: another file took the name meanwhile, so it stays; this "
                                 "recording is kept as %s\n", m_target.path.c_str(), m_keptPath.c_str());
    } else if (platform::tempsibling::KeepBeside(m_writePath, m_target, m_keptPath) > 0) {
        // A recording that failed never takes the older file's place.
        std::fprintf(stderr, "Recording to %s: the older file stays; the first %lld bytes, up to the last picture "
                             "written whole, are kept as %s\n",
                     m_target.path.c_str(), static_cast<long long>(m_wholeBytes), m_keptPath.c_str());
    } else {
        std::fprintf(stderr, "Recording to %s: the older file stays; what was recorded stays as %s: %s\n",
                     m_target.path.c_str(), m_writePath.c_str(), std::strerror(errno));
    }
    CloseFile();  // the lock goes last: the file has its name
    m_writePath.clear();
}

HRESULT RecordGraph::Recording::End()
{
    if (m_ended)
        return S_FALSE;
    m_ended = true;
    {
        std::lock_guard lock(m_stopLock);
        m_stop = true;
    }
    m_stopSignal.notify_all();
    if (m_videoThread.joinable())
        m_videoThread.join();
    if (m_audioThread.joinable())
        m_audioThread.join();
    if (!m_headerWritten) {
        Discard();
        return E_FAIL;
    }
    Packet packet(av_packet_alloc());
    if (packet && m_failure.empty()) {
        Encode(m_video.get(), m_videoStream, nullptr, packet.get());
        if (m_audio)
            Encode(m_audio.get(), m_audioStream, nullptr, packet.get());
    }
    if (m_failure.empty()) {
        if (const int rc = av_write_trailer(m_format.get()); rc < 0)
            Fail("cannot finish the file: " + AvError(rc));
    }
    if (m_failure.empty()) {
        avio_flush(m_format->pb);
        if (m_format->pb->error < 0)
            Fail("cannot finish the file: " + AvError(m_format->pb->error));
    }
    if (!m_failure.empty()) {
        KeepWhatWasWritten();
        return E_FAIL;
    }
    int kept = 0;
    bool taken = false;
    if (m_writer->Waiting()) {
        std::fprintf(stderr, "Recording to %s: nothing was recorded, so the older file stays as it was\n",
                     m_target.path.c_str());
    } else if (!m_inPlace) {
        kept = platform::tempsibling::CommitRecording(m_file, m_target, m_keptPath, &taken);
    } else {
        // Another file took the name meanwhile: the recording is not lost with it.
        kept = platform::tempsibling::KeepIfDisplaced(m_file, m_target, m_keptPath);
        taken = kept != 0;
    }
    if (kept > 0)
        std::fprintf(stderr, "Recording to %s: %s; this recording is kept as %s\n", m_target.path.c_str(),
                     taken ? "another file took the name meanwhile, so it stays"
                           : "it cannot take the name, so the older file stays",
                     m_keptPath.c_str());
    else if (kept < 0 && taken && m_inPlace)
        std::fprintf(stderr, "Recording to %s: another file took the name meanwhile, and this recording could "
                             "not be kept beside it: %s\n", m_target.path.c_str(), std::strerror(errno));
    else if (kept < 0)
        std::fprintf(stderr, "Recording to %s: %s; this recording stays as %s\n", m_target.path.c_str(),
                     taken ? "another file took the name meanwhile, so it stays"
                           : "it cannot take the name, so the older file stays",
                     m_writePath.c_str());
    CloseFile();
    m_writePath.clear();
    return kept >= 0 ? S_OK : E_FAIL;
}

RecordGraph::RecordGraph() = default;
RecordGraph::~RecordGraph() { StopRecordGraph(*this); }

std::string FindAudioInputFilter()
{
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) {
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0)
            continue;
        const std::unique_ptr<snd_ctl_t, CtlDeleter> owned(ctl);
        snd_pcm_info_t* info = nullptr;
        snd_pcm_info_alloca(&info);
        for (int device = -1; snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0;) {
            snd_pcm_info_set_device(info, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(info, 0);
            snd_pcm_info_set_stream(info, SND_PCM_STREAM_CAPTURE);
            if (snd_ctl_pcm_info(ctl, info) == 0)
                return "plughw:" + std::to_string(card) + "," + std::to_string(device);
        }
    }
    return {};
}

HRESULT BuildRecordGraph(RecordGraph& graph, RecordFrameSource frames, const std::wstring& path, int width,
                         int height, int fps, int bitRate, const std::optional<std::string>& audioDevice)
{
    if (graph.Running())
        StopRecordGraph(graph);
    width &= ~1;
    height &= ~1;
    if (!frames || width < 2 || height < 2)
        return E_INVALIDARG;
    if (fps < 1)
        fps = kRecordFallbackFps;
    auto recording = std::make_unique<RecordGraph::Recording>();
    const std::string device = audioDevice ? *audioDevice : FindAudioInputFilter();
    const HRESULT hr = recording->Open(std::move(frames), platform::WideToUtf8(path), width, height, fps, bitRate,
                                       device);
    if (FAILED(hr))
        return hr;
    graph.recording = std::move(recording);
    return S_OK;
}

std::string RecordGraphFailure(const RecordGraph& graph)
{
    return graph.recording ? graph.recording->Failure() : std::string();
}

HRESULT StopRecordGraph(RecordGraph& graph, std::string* keptPath)
{
    if (!graph.recording)
        return S_FALSE;
    const HRESULT hr = graph.recording->End();
    if (keptPath)
        *keptPath = graph.recording->KeptPath();
    graph.recording.reset();
    return hr;
}
