#include "recorder/recording/Recorder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "recorder/Sonalink.h"
#include "recorder/audio/AudioLibrary.h"
#include "recorder/encoding/Mp4Output.h"
#include "recorder/log/EngineLog.h"

namespace encodra {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A recording nobody stops ends after ten hours of media time.
constexpr double kUnstoppedSeconds = 36000.0;
constexpr int kStartPending = 100;
// The start's handshake: the first sound must come within 30 pauses.
constexpr int kHandshakePolls = 31;
constexpr auto kHandshakePause = 200ms;
// While recording the steady clock paces both streams: a picture is asked
// for at its slot's time, and a chunk of sound is taken kSoundSlack after the
// time it ends, so a library that delivers in lumps is not late for it.
constexpr auto kSoundSlack = 100ms;
// A chunk not there at its time is polled for a little longer, then the
// chunk is silent: a stall or an error of the input never ends the sound.
constexpr int kChunkPolls = 10;
constexpr auto kChunkPause = 5ms;
constexpr int kChunkBytes = SONALINK_CHUNK_BYTES;
// Sound that came early waits in the backlog; beyond this much the oldest is
// dropped, so an input faster than real time cannot run ahead of the pictures.
constexpr int kMostBacklogChunks = 16;
// More than a handshake pause captures; a library that never runs dry stops.
constexpr int kMostDiscardedChunks = 64;
// After a stop request the file ends at the next whole second of the video
// clock; should the streams not get there (an input that hangs, pictures
// slower than their slots), they are ended this long after the request. The
// file is finished once the video thread is joined, so a getVideo that never
// returns holds the stop until it does: the host must bound its callback (the
// program's gives up on a missing picture within two seconds, and at once
// when the stop begins).
constexpr auto kStopBound = 2s;

constexpr const char* kOpenFailedText = "打开录音设备失败，请检查！\r\n视频录制失败！";
constexpr const char* kNoSoundText = "录音设备采集失败，请检查！\r\n视频录制失败！";

// Set by Start, cleared by Stop as the request, set again by the encoding
// thread once it has taken the request.
std::atomic<bool> g_isRecording{false};
// Where both streams end, in seconds; moved by a stop request.
std::atomic<double> g_streamDuration{kUnstoppedSeconds};

// One queued packet with the time base of its encoder and its stream.
struct AVPacketInfo {
    AVPacket* pAVPacket = av_packet_alloc();  // owned
    AVRational timeBase{0, 1};
    AVStream* stream = nullptr;

    AVPacketInfo() = default;
    ~AVPacketInfo() { av_packet_free(&pAVPacket); }
    AVPacketInfo(const AVPacketInfo&) = delete;
    AVPacketInfo& operator=(const AVPacketInfo&) = delete;
};
using PacketRecord = std::unique_ptr<AVPacketInfo>;

enum class Picture { Frame, Empty, End };

// What the encoding thread and the video-encoding thread share: on the
// encoding thread's stack for one recording.
struct Session {
    explicit Session(const RecordingParams& p) : params(p) {}

    const RecordingParams& params;
    bool audioLibrary = false;
    Mp4Output out;
    Clock::time_point begin;

    std::mutex packetQueueLock;
    std::list<PacketRecord> packetQueue;  // front first
    std::atomic<bool> packetsReady{false};
    std::atomic<bool> writeFailed{false};
    // Set before the video thread is told to end: the pictures it has queued
    // are dropped rather than encoded (the file cannot take them, or the
    // recording is cut short).
    std::atomic<bool> dropPictures{false};

    // The video hand-over: 0 idle, 1 a picture requested or in work, -1 the
    // video stream has ended. The encoding thread moves 0 to 1, the video
    // thread 1 to 0 or -1.
    std::mutex handoverLock;
    std::condition_variable handover;
    std::atomic<int> videoRequestState{0};
    int64_t requestedSlot = 0;  // under handoverLock

    // The video thread's: the slot of the last picture queued for the
    // encoder, and whether the host stopped giving pictures.
    int64_t lastPictureSlot = -1;
    bool hostEnded = false;

    // Sound read ahead of its turn, oldest first (the encoding thread's).
    std::vector<unsigned char> backlog;
    int64_t silentChunks = 0;   // turns that found no sound
    int64_t droppedBytes = 0;   // sound that came too early, dropped
};

// Whole seconds where both streams end.
int64_t EndSecond()
{
    return static_cast<int64_t>(g_streamDuration.load());
}

void Trace(const char* text)
{
    WriteLog("%s", text);
    std::printf("%s", text);
}

// Video packets go before the first queued one at the same decoding time or
// later; audio packets at the end.
void Enqueue(Session& s, PacketRecord record, bool inTimeOrder)
{
    std::lock_guard<std::mutex> guard(s.packetQueueLock);
    auto at = s.packetQueue.end();
    if (inTimeOrder) {
        const AVPacket* p = record->pAVPacket;
        at = std::find_if(s.packetQueue.begin(), s.packetQueue.end(), [&](const PacketRecord& queued) {
            return av_compare_ts(p->dts, record->timeBase, queued->pAVPacket->dts, queued->timeBase) <= 0;
        });
    }
    s.packetQueue.insert(at, std::move(record));
}

// Queues every packet the encoder has ready (until it wants input or has
// ended). False on an encoder error.
bool TakePackets(Session& s, EncoderStream& stream, bool video)
{
    for (;;) {
        PacketRecord record = std::make_unique<AVPacketInfo>();
        if (!record->pAVPacket)
            return false;
        const int result = avcodec_receive_packet(stream.encoder, record->pAVPacket);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        record->timeBase = stream.encoder->time_base;
        record->stream = stream.stream;
        // A picture lasts its slot, the last one too.
        if (video && record->pAVPacket->duration == 0)
            record->pAVPacket->duration = 1;
        if (video)
            std::printf("pAPI->pAVPacket->pts : %lld\n", static_cast<long long>(record->pAVPacket->pts));
        Enqueue(s, std::move(record), video);
        if (video)
            s.packetsReady = true;
    }
}

// Signals the end of input and queues what the encoder still holds.
void Drain(Session& s, EncoderStream& stream, bool video)
{
    if (stream.encoder && avcodec_send_frame(stream.encoder, nullptr) >= 0)
        TakePackets(s, stream, video);
}

// Writes every queued packet, front first. A failure (the disk is full, the
// file refuses) ends both streams: logged, writeFailed set, the rest dropped.
void WriteQueued(Session& s)
{
    std::list<PacketRecord> queued;
    {
        std::lock_guard<std::mutex> guard(s.packetQueueLock);
        queued.swap(s.packetQueue);
    }
    for (const PacketRecord& record : queued) {
        if (s.writeFailed)
            return;
        const int result = WriteRecordedPacket(s.out, record->timeBase, record->stream, record->pAVPacket);
        if (result < 0) {
            WriteLog("Could not write packet: %s\n", ErrorText(result).c_str());
            s.writeFailed = true;
        }
    }
}

bool PollAudioLibrary(unsigned char* chunk, int polls, std::chrono::milliseconds pause, int& got)
{
    for (int i = 0; i < polls; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(pause);
        std::memset(chunk, 0, kChunkBytes);
        got = AudioLibrary::Engine().Read(chunk, kChunkBytes);
        if (got > 0)
            return true;
    }
    return false;
}

// The handshake: true once the first sound came, within 30 pauses of 200 ms.
// The sound is discarded, with all the audio library has captured by then:
// the file's sound starts with the pictures, not up to a pause earlier.
bool WaitAudioData(const Session& s)
{
    if (s.audioLibrary) {
        unsigned char chunk[kChunkBytes];
        int got = 0;
        if (!PollAudioLibrary(chunk, kHandshakePolls, kHandshakePause, got))
            return false;
        for (int i = 0; i < kMostDiscardedChunks && AudioLibrary::Engine().Read(chunk, kChunkBytes) > 0; ++i) {
        }
        return true;
    }
    for (int i = 0; i < kHandshakePolls; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(kHandshakePause);
        int reserved = 0;
        if (unsigned char* chunk = s.params.getAudio(&reserved)) {
            s.params.releaseAudio(chunk);
            return true;
        }
    }
    return false;
}

// When a stream's next frame is due on the steady clock: a picture at its
// slot's start, a chunk of sound kSoundSlack after its end.
Clock::time_point VideoDue(const Session& s, int64_t slot)
{
    const auto at = std::chrono::duration<double>(static_cast<double>(slot) / s.params.video.fps);
    return s.begin + std::chrono::duration_cast<Clock::duration>(at);
}

Clock::time_point AudioDue(const Session& s)
{
    const EncoderStream& audio = s.out.audio;
    const auto end = std::chrono::duration<double>(
        static_cast<double>(audio.nextTimestamp + audio.tempFrame->nb_samples) / audio.encoder->sample_rate);
    return s.begin + std::chrono::duration_cast<Clock::duration>(end) + kSoundSlack;
}

// Moves what the audio library has captured into the backlog, a bounded
// number of reads a turn (an input faster than real time never runs dry),
// and drops the oldest sound beyond kMostBacklogChunks.
void FillBacklog(Session& s)
{
    unsigned char chunk[kChunkBytes];
    for (int i = 0; i <= kMostBacklogChunks; ++i) {
        const int got = AudioLibrary::Engine().Read(chunk, kChunkBytes);
        if (got <= 0)
            break;
        s.backlog.insert(s.backlog.end(), chunk, chunk + std::min(got, kChunkBytes));
    }
    constexpr size_t kMost = size_t{kMostBacklogChunks} * kChunkBytes;
    if (s.backlog.size() > kMost) {
        // Whole sample pairs, so the channels stay in step.
        const size_t drop = std::min(s.backlog.size(), (s.backlog.size() - kMost + SONALINK_FRAME_BYTES - 1) /
                                                           SONALINK_FRAME_BYTES * SONALINK_FRAME_BYTES);
        s.backlog.erase(s.backlog.begin(), s.backlog.begin() + static_cast<std::ptrdiff_t>(drop));
        s.droppedBytes += static_cast<int64_t>(drop);
    }
}

// Fills the audio stream's input frame with the next chunk and stamps it;
// false at the end time. Sound that is not there by a little after its time
// (a stall, an error, an input that ended) leaves the chunk silent.
bool ReadAudioFrame(Session& s)
{
    EncoderStream& audio = s.out.audio;
    const AVRational timeBase{1, audio.encoder->sample_rate};
    if (av_compare_ts(audio.nextTimestamp, timeBase, EndSecond(), AVRational{1, 1}) >= 0)
        return false;
    AVFrame* input = audio.tempFrame;
    if (av_frame_make_writable(input) < 0)
        return false;
    const size_t frameBytes = static_cast<size_t>(input->nb_samples) * input->ch_layout.nb_channels * 2;
    std::memset(input->data[0], 0, frameBytes);
    size_t filled = 0;
    if (s.audioLibrary) {
        FillBacklog(s);
        const Clock::time_point lastPoll = AudioDue(s) + kChunkPolls * kChunkPause;
        while (s.backlog.size() < frameBytes && Clock::now() + kChunkPause <= lastPoll) {
            std::this_thread::sleep_for(kChunkPause);
            FillBacklog(s);
        }
        filled = std::min(s.backlog.size(), frameBytes);
        std::memcpy(input->data[0], s.backlog.data(), filled);
        s.backlog.erase(s.backlog.begin(), s.backlog.begin() + static_cast<std::ptrdiff_t>(filled));
    } else {
        int reserved = 0;
        if (unsigned char* chunk = s.params.getAudio(&reserved)) {
            filled = std::min(static_cast<size_t>(kChunkBytes), frameBytes);
            std::memcpy(input->data[0], chunk, filled);
            s.params.releaseAudio(chunk);
        }
    }
    if (filled == 0)
        ++s.silentChunks;
    input->pts = audio.nextTimestamp;
    audio.nextTimestamp += input->nb_samples;
    return true;
}

// One audio turn: 0 the stream goes on, 1 it has ended, -1 it failed.
int EncodeAudioFrame(Session& s)
{
    EncoderStream& audio = s.out.audio;
    if (!ReadAudioFrame(s))
        return 1;
    if (!ConvertAudioFrame(audio))
        return -1;
    if (const int error = avcodec_send_frame(audio.encoder, audio.frame); error < 0) {
        WriteLog("Error encoding audio frame: %s\n", ErrorText(error).c_str());
        return -1;
    }
    if (!TakePackets(s, audio, false)) {
        WriteLog("Error encoding audio frame: %s\n", "the encoder failed");
        return -1;
    }
    return 0;
}

// One video turn, taken at its slot's time: 0 the stream goes on, -1 it has
// ended. A request takes its slot at once; when the previous picture is still
// in work, the turn waits for it up to one period before it gives its slot up.
int EncodeVideoFrame(Session& s)
{
    EncoderStream& video = s.out.video;
    if (s.videoRequestState == -1)
        return -1;
    const int64_t slot = video.nextTimestamp;
    if (av_compare_ts(slot, video.encoder->time_base, EndSecond(), AVRational{1, 1}) >= 0)
        return -1;
    std::unique_lock<std::mutex> lock(s.handoverLock);
    if (s.videoRequestState == 1) {
        const auto period = VideoDue(s, 1) - VideoDue(s, 0);
        s.handover.wait_until(lock, std::max(VideoDue(s, slot + 1), Clock::now() + period),
                              [&] { return s.videoRequestState != 1; });
    }
    if (s.videoRequestState == -1)
        return -1;
    video.nextTimestamp = slot + 1;
    if (s.videoRequestState == 1) {
        std::printf("-----------------Skip-----------------\n");
        return 0;
    }
    s.requestedSlot = slot;
    s.videoRequestState = 1;
    lock.unlock();
    s.handover.notify_all();
    return 0;
}

// The host's picture for slot, converted into the video frame. Empty when
// the host said it is of another size (released unread); End at the end
// time, when the host has none, or when it cannot be converted.
Picture ReadVideoFrame(Session& s, int64_t slot)
{
    EncoderStream& video = s.out.video;
    const RecordingParams& p = s.params;
    if (av_compare_ts(slot, video.encoder->time_base, EndSecond(), AVRational{1, 1}) >= 0)
        return Picture::End;
    int size = 0;
    unsigned char* picture = p.getVideo(&size);
    if (!picture) {
        s.hostEnded = true;
        return Picture::End;
    }
    const int64_t expected = int64_t{p.video.width} * p.video.height * 3;
    if (size != 0 && size != expected) {
        WriteLog("Picture of %d bytes, not %lld: frame slot %lld left empty\n", size,
                 static_cast<long long>(expected), static_cast<long long>(slot));
        p.releaseVideo(picture);
        return Picture::Empty;
    }
    const bool converted = ConvertPicture(video, picture);
    p.releaseVideo(picture);
    if (!converted) {
        s.hostEnded = true;
        return Picture::End;
    }
    video.frame->pts = slot;
    return Picture::Frame;
}

// The video thread's answer to a request, told to a turn that waits for it.
void SetVideoRequestState(Session& s, int state)
{
    {
        std::lock_guard<std::mutex> guard(s.handoverLock);
        s.videoRequestState = state;
    }
    s.handover.notify_all();
}

// Converted pictures on their way to the encoder. While its threads start,
// the encoder can hold one picture for several periods; reading and
// converting run ahead of it by a few pictures, so no slot is lost then.
constexpr std::size_t kPicturesAhead = 8;

struct PictureQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<AVFrame*> frames;  // owned references, oldest first
    bool closed = false;          // no more pictures come
    bool abandoned = false;       // what is queued is dropped
    bool failed = false;          // the encoder refused a picture

    ~PictureQueue()
    {
        for (AVFrame* frame : frames)
            av_frame_free(&frame);
    }
};

// The encoder's side: every queued picture in order, until the queue is
// closed and empty, abandoned, or the encoder fails.
void EncodePictures(Session& s, PictureQueue& queue)
{
    EncoderStream& video = s.out.video;
    for (;;) {
        AVFrame* frame = nullptr;
        {
            std::unique_lock<std::mutex> lock(queue.lock);
            queue.changed.wait(lock, [&] { return !queue.frames.empty() || queue.closed || queue.abandoned; });
            if (queue.abandoned || queue.frames.empty())
                return;
            frame = queue.frames.front();
            queue.frames.pop_front();
        }
        queue.changed.notify_all();
        const bool encoded = avcodec_send_frame(video.encoder, frame) >= 0 && TakePackets(s, video, true);
        av_frame_free(&frame);
        if (!encoded) {
            {
                std::lock_guard<std::mutex> guard(queue.lock);
                queue.failed = true;
            }
            queue.changed.notify_all();
            return;
        }
    }
}

void VideoEncodeThread(Session& s)
{
    EncoderStream& video = s.out.video;
    PictureQueue queue;
    std::thread encoder;
    try {
        encoder = std::thread(EncodePictures, std::ref(s), std::ref(queue));
    } catch (const std::system_error& e) {
        WriteLog("Could not start the video thread: %s\n", e.what());
        SetVideoRequestState(s, -1);
        return;
    }
    // Ends the encoder's side: after the queued pictures, or dropping them.
    const auto finish = [&](bool drop) {
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            queue.closed = true;
            queue.abandoned = drop;
        }
        queue.changed.notify_all();
        encoder.join();
    };
    int requests = 0;
    for (;;) {
        int64_t slot = 0;
        {
            std::unique_lock<std::mutex> lock(s.handoverLock);
            s.handover.wait(lock, [&] { return s.videoRequestState == 1 || !video.opened; });
            if (!video.opened)
                return finish(s.dropPictures);
            slot = s.requestedSlot;
        }
        WriteLog("Starting encode frame %05d", ++requests);
        const Picture picture = ReadVideoFrame(s, slot);
        if (picture == Picture::Empty) {
            SetVideoRequestState(s, 0);
            continue;
        }
        if (picture == Picture::End) {
            finish(false);
            SetVideoRequestState(s, -1);
            return;
        }
        WriteLog("Get frame.");
        AVFrame* frame = av_frame_clone(video.frame);
        bool queued = false;
        if (frame) {
            std::unique_lock<std::mutex> lock(queue.lock);
            queue.changed.wait(lock, [&] { return queue.frames.size() < kPicturesAhead || queue.failed; });
            if (!queue.failed) {
                queue.frames.push_back(frame);
                queued = true;
            }
        }
        if (!queued) {
            av_frame_free(&frame);
            finish(true);
            SetVideoRequestState(s, -1);
            return;
        }
        queue.changed.notify_all();
        s.lastPictureSlot = slot;
        SetVideoRequestState(s, 0);
    }
}

// When the last slots before the end were given up (the machine busy), the
// last picture is shown once more in the last slot, so the pictures last as
// long as the recording and the sound. Not when the host stopped giving
// pictures: then the pictures end where they ended. The video thread has
// ended; video.frame still holds the last picture converted.
void HoldTheLastPicture(Session& s)
{
    EncoderStream& video = s.out.video;
    if (!s.out.hasVideo || s.hostEnded || s.lastPictureSlot < 0)
        return;
    const int64_t lastSlot = av_rescale_q(EndSecond(), AVRational{1, 1}, video.encoder->time_base) - 1;
    if (s.lastPictureSlot >= lastSlot || video.nextTimestamp < lastSlot)
        return;
    WriteLog("Frame slots %lld to %lld show the last picture again\n", static_cast<long long>(s.lastPictureSlot + 1),
             static_cast<long long>(lastSlot));
    video.frame->pts = lastSlot;
    if (avcodec_send_frame(video.encoder, video.frame) >= 0)
        TakePackets(s, video, true);
}

void LogFileSize(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    if (fseeko(file, 0, SEEK_END) == 0)
        WriteLog("视频文件大小 %lld 字节\n", static_cast<long long>(ftello(file)));
    std::fclose(file);
}

} // namespace

struct Recorder::Job {
    RecordingParams params;
    EncoderChoice choice;
    std::string path;
    uint64_t generation = 0;
};

Recorder& Recorder::Engine()
{
    static Recorder engine;
    return engine;
}

Recorder::Recorder()
{
    // Made first, so it is still there when a recording is stopped at unload.
    AudioLibrary::Engine();
}

Recorder::~Recorder()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_phase != Phase::Idle && !m_threadDone)
        g_isRecording = false;  // the host did not stop: finish the file
    std::thread thread = std::move(m_thread);
    lock.unlock();
    if (thread.joinable())
        thread.join();
}

bool Recorder::BusyLocked() const
{
    return m_phase == Phase::Starting || m_phase == Phase::Stopping || (m_phase == Phase::Running && !m_threadDone);
}

bool Recorder::Busy() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return BusyLocked();
}

bool Recorder::SetParams(const RecordingParams& params)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (BusyLocked()) {
        WriteLog("%s refused: a recording is running\n", "InitEncodeParams");
        return false;
    }
    m_params = params;
    return true;
}

bool Recorder::SetCodec(const char* name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (BusyLocked()) {
        WriteLog("%s refused: a recording is running\n", "SetVideoCodec");
        return false;
    }
    if (!name) {
        WriteLog("%s refused: no name given\n", "SetVideoCodec");
        return false;
    }
    m_choice.name = name;
    m_choice.chosen = true;
    return true;
}

int Recorder::BitRate() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_params.video.bitRate;
}

int Recorder::Start(const char* path)
{
    std::thread finished;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (BusyLocked())
            return 1;
        m_phase = Phase::Starting;
        finished = std::move(m_thread);
    }
    // The last recording ended by itself, or after a failed start.
    if (finished.joinable())
        finished.join();
    return Begin(path);
}

int Recorder::Settle(int result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_phase = Phase::Idle;
    m_changed.notify_all();
    return result;
}

int Recorder::Begin(const char* path)
{
    WriteLog("启动视频录制 \n");
    Job job;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        job.params = m_params;
        job.choice = m_choice;
    }
    const RecordingParams& p = job.params;
    const bool audioLibrary = (p.useAudioLibrary & 0xFF) != 0;
    if (audioLibrary && !AudioLibrary::Engine().LoadForCapture())
        return Settle(-1);
    if (!path) {
        WriteLog("Could not record: %s\n", "no path given");
        return Settle(-1);
    }
    if (!audioLibrary && (!p.getAudio || !p.releaseAudio)) {
        WriteLog("Could not record: %s\n", "an audio callback is missing");
        return Settle(-1);
    }
    if (!p.getVideo || !p.releaseVideo) {
        WriteLog("Could not record: %s\n", "a video callback is missing");
        return Settle(-1);
    }
    job.path = path;
    g_streamDuration = kUnstoppedSeconds;
    g_isRecording = true;

    std::unique_lock<std::mutex> lock(m_lock);
    job.generation = ++m_generation;
    m_startStatus = kStartPending;
    m_stopResult = 0;
    m_keptPart = 0;
    m_threadDone = false;
    try {
        m_thread = std::thread([this, job = std::move(job)] { EncodingThread(job); });
    } catch (const std::system_error& e) {
        WriteLog("Could not start the encoding thread: %s\n", e.what());
        m_threadDone = true;
        lock.unlock();
        return Settle(-2);
    }
    m_changed.wait(lock, [&] { return m_startStatus != kStartPending || m_threadDone; });
    // The report first: a thread that reported 1 may have gone already.
    const int result = m_startStatus == 0 ? 0 : m_startStatus == 1 ? 1 : -2;
    m_phase = result == 0 ? Phase::Running : Phase::Idle;
    if (result != 0)
        g_isRecording = false;
    m_changed.notify_all();
    return result;
}

int Recorder::Stop()
{
    WriteLog("请求停止视频录制\n");
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_phase != Phase::Starting && m_phase != Phase::Stopping; });
    if (m_phase == Phase::Running && !m_threadDone) {
        m_phase = Phase::Stopping;
        g_isRecording = false;
        std::thread thread = std::move(m_thread);
        lock.unlock();
        thread.join();
        AudioLibrary::Engine().Unload();
        WriteLog("停止视频录制成功\n");
        lock.lock();
        m_phase = Phase::Idle;
        m_changed.notify_all();
        return m_stopResult;
    }
    // No recording runs; one that ended by itself is joined here.
    m_phase = Phase::Idle;
    std::thread thread = std::move(m_thread);
    const int result = m_stopResult;
    lock.unlock();
    if (thread.joinable())
        thread.join();
    return result;
}

int Recorder::KeptPart() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_keptPart;
}

int Recorder::State() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (BusyLocked())
        return 1;
    if (m_phase == Phase::Running && m_threadDone)
        return m_stopResult < 0 ? -2 : 2;
    return 0;
}

void Recorder::Report(uint64_t generation, int status)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (generation != m_generation)
        return;
    m_startStatus = status;
    m_changed.notify_all();
}

void Recorder::Ended(uint64_t generation)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (generation != m_generation)
        return;
    m_threadDone = true;
    m_changed.notify_all();
}

void Recorder::EncodingThread(const Job& job)
{
    Session s(job.params);
    s.audioLibrary = (job.params.useAudioLibrary & 0xFF) != 0;
    AudioLibrary& audio = AudioLibrary::Engine();

    if (const std::string problem = VideoSettingsProblem(job.params.video); !problem.empty()) {
        WriteLog("Could not record: %s\n", problem.c_str());
        Ended(job.generation);
        return;
    }
    if (!OpenMp4Output(s.out, job.path, job.params.video, job.choice)) {
        DiscardMp4Output(s.out);
        Ended(job.generation);
        return;
    }
    if (s.audioLibrary) {
        Trace("Open audio device\n");
        if (audio.Open() != 0) {
            audio.Close();
            DiscardMp4Output(s.out);
            WriteLog("%s\n", kOpenFailedText);
            WriteLog("%s(%d) : 打开录音设备失败，请检查！\n", "EncodingThread", __LINE__);
            Report(job.generation, 1);
            Ended(job.generation);
            return;
        }
    }
    if (!WaitAudioData(s)) {
        if (s.audioLibrary)
            audio.Close();
        DiscardMp4Output(s.out);
        WriteLog("%s\n", kNoSoundText);
        Report(job.generation, -1);
        Ended(job.generation);
        return;
    }
    Report(job.generation, 0);
    Trace("Begin encoding ... ... \n");

    EncoderStream& video = s.out.video;
    EncoderStream& sound = s.out.audio;
    s.begin = Clock::now();
    std::thread videoThread;
    try {
        videoThread = std::thread(VideoEncodeThread, std::ref(s));
    } catch (const std::system_error& e) {
        WriteLog("Could not start the video thread: %s\n", e.what());
        s.videoRequestState = -1;
    }
    bool videoOn = s.out.hasVideo;
    bool audioOn = s.out.hasAudio;
    std::optional<Clock::time_point> stopTaken;
    while ((videoOn || audioOn) && !s.writeFailed) {
        const bool videoTurn =
            videoOn && (!audioOn || av_compare_ts(video.nextTimestamp, video.encoder->time_base, sound.nextTimestamp,
                                                  sound.encoder->time_base) <= 0);
        // Neither the sound nor the host sets the pace: each turn waits for
        // its time on the steady clock, so the file's length is the time that
        // passed, whatever the input does.
        std::this_thread::sleep_until(videoTurn ? VideoDue(s, video.nextTimestamp) : AudioDue(s));
        if (videoTurn) {
            WriteLog("EncodeVideoFrame \n");
            videoOn = EncodeVideoFrame(s) == 0;
        } else {
            WriteLog("EncodeAudioFrame \n");
            audioOn = EncodeAudioFrame(s) == 0;
        }
        if (s.packetsReady)
            WriteQueued(s);
        if (!g_isRecording) {
            g_streamDuration = static_cast<double>(video.nextTimestamp / job.params.video.fps + 1);
            g_isRecording = true;
            stopTaken = Clock::now();
        }
        if (stopTaken && Clock::now() - *stopTaken > kStopBound && (videoOn || audioOn)) {
            WriteLog("The streams did not reach their end in time: the recording is cut here\n");
            s.dropPictures = true;
            break;
        }
    }
    if (s.writeFailed)
        s.dropPictures = true;
    if (s.silentChunks > 0 || s.droppedBytes > 0)
        WriteLog("Sound: %lld chunks silent (none captured in time), %lld bytes dropped (captured too early)\n",
                 static_cast<long long>(s.silentChunks), static_cast<long long>(s.droppedBytes));

    WriteLog("视频录制停止\n");
    {
        std::lock_guard<std::mutex> guard(s.handoverLock);
        video.opened = false;
    }
    s.handover.notify_all();
    if (videoThread.joinable())
        videoThread.join();
    if (!s.writeFailed && !s.dropPictures)
        HoldTheLastPicture(s);
    if (!s.writeFailed) {
        Drain(s, sound, false);
        Drain(s, video, true);
    }
    // No other thread runs now.
    WriteQueued(s);
    s.packetQueue.clear();  // what a full disk left unwritten
    if (!FinishMp4Output(s.out))
        s.writeFailed = true;
    if (s.audioLibrary)
        audio.Close();
    WriteLog("关闭视频文件成功\n");
    LogFileSize(s.out.keptPart > 0 ? s.out.keptPath : job.path);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (job.generation == m_generation) {
            if (s.writeFailed)
                m_stopResult = -2;
            m_keptPart = s.out.keptPart;
        }
    }
    Ended(job.generation);
}

} // namespace encodra
