#pragma once
// The process's one recording and the parameters of the next: what the
// recording exports of Encodra.h do. A recording runs on two threads of its
// own, the encoding thread (muxer, audio, the choice of what comes next) and
// the video-encoding thread (the host's pictures); the caller's thread only
// starts and stops it.
//
// The steady clock paces both streams (not the sound, whose input may run
// fast, slow or not at all), and a stop ends the streams within a bound
// whatever the sound input does; a host's getVideo that hangs holds it, as
// the video thread is joined before the file is finished.
//
// One guarded state: idle, starting, running, stopping. Start while starting
// or running answers 1 at once, also for two threads at once; Stop during a
// start waits for the start's report. A recording that ended by itself (its
// file full, ten hours reached, both streams gone) has its thread joined at
// the next Start or Stop, or when the library unloads.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "recorder/Encodra.h"
#include "recorder/encoding/EncoderStream.h"

namespace encodra {

struct RecordingParams {
    VideoSettings video;
    GetVideoFrameCallback getVideo = nullptr;
    ReleaseVideoFrameCallback releaseVideo = nullptr;
    int useAudioLibrary = 1;  // only the low 8 bits count: non-zero takes libSonalink.so
    GetAudioBufferCallback getAudio = nullptr;
    ReleaseAudioBufferCallback releaseAudio = nullptr;
};

class Recorder {
public:
    // The one the exports use; made on first use, it stops a recording still
    // running when the library unloads.
    static Recorder& Engine();

    Recorder();
    ~Recorder();  // finishes a running recording and joins its thread
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Setters for the next recording; false, logged and nothing changed, while
    // a recording starts or runs. caller names the export in the log line.
    bool SetParams(const RecordingParams& params);
    bool SetCodec(const char* name);
    // True while a recording starts, runs or stops.
    bool Busy() const;
    int BitRate() const;

    // StartEncode: 0 recording; 1 one already starts or runs, or the audio
    // input did not open; -1 the audio library, a callback or the path is
    // missing; -2 the set-up failed (logged) or no sound came. Blocks until
    // the encoding thread reports; never while holding the state's lock.
    int Start(const char* path);
    // StopEncode: ends a running recording by the stop rule (the video clock's
    // whole seconds + 1) and returns once its file is finished. 0, or -2 when
    // the last recording could not write its file whole (a full disk), until
    // the next start.
    int Stop();
    // GetEncodeState: 1 starting or running, 0 idle or stopped, 2 ended by
    // itself with its file whole, -2 ended by itself as its file could not be
    // written; 2 and -2 until the next Start or Stop.
    int State() const;
    // GetKeptPart: n of the name the last recording was kept under beside an
    // older file of its name, 0 when none; until the next Start.
    int KeptPart() const;

private:
    enum class Phase { Idle, Starting, Running, Stopping };
    struct Job;

    bool BusyLocked() const;
    int Begin(const char* path);
    int Settle(int result);  // back to idle after a start that ran no thread
    void EncodingThread(const Job& job);
    // From the encoding thread of recording generation: its start report,
    // and its end.
    void Report(uint64_t generation, int status);
    void Ended(uint64_t generation);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    Phase m_phase = Phase::Idle;
    RecordingParams m_params;
    EncoderChoice m_choice;
    std::thread m_thread;        // the encoding thread, until joined
    uint64_t m_generation = 0;   // of the newest recording
    bool m_threadDone = true;    // its thread has ended
    int m_startStatus = 0;       // its report: 100 pending, 0, 1, -1
    int m_stopResult = 0;
    int m_keptPart = 0;
};

} // namespace encodra
