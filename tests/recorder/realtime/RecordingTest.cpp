// Recordings in real time through the engine copy over the fake audio (a
// 1 kHz tone at -12 dBFS), read back and decoded with libavformat.
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <future>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "EngineHost.h"
#include "MediaReadback.h"
#include "platform/Folders.h"
#include "support/FileSizeLimit.h"
#include "support/FolderRefusal.h"
#include "support/SmallTmpfs.h"
#include "support/ToolRun.h"

using namespace std::chrono_literals;
using hosttest::EngineHost;
using hosttest::g_script;

namespace {

constexpr double kDurationTolerance = 0.1;  // seconds

// The pictures of slots of the clock: one a slot at most (and one for the
// rounding of the last); a busy machine skips slots, so fewer say nothing
// here (the recording benchmark counts skipped slots against its goal).
void ExpectAtMostOneAPeriod(int64_t frames, double slots)
{
    EXPECT_GE(frames, 1);
    EXPECT_LE(static_cast<double>(frames), slots + 1) << "more pictures than slots";
}

// The picture shown at a time of the file was asked for no later than the
// slot of that time (pictures are numbered as the host is asked for them).
void ExpectPictureOfItsTime(int index, double slot, double tolerance)
{
    EXPECT_GE(index, 0);
    EXPECT_LE(static_cast<double>(index), slot + tolerance) << "pictures keep to the clock";
}

const probe::StreamReport* Stream(const probe::MediaReport& media, AVMediaType type)
{
    for (const probe::StreamReport& s : media.streams)
        if (s.type == type)
            return &s;
    return nullptr;
}

// The tone's share of the sound's energy (Goertzel at 1 kHz), and its RMS.
struct Tone {
    double share = 0;
    double rms = 0;
};

Tone Measure(const std::vector<float>& samples, int rate)
{
    const double w = 2.0 * std::numbers::pi * 1000.0 / rate;
    double s1 = 0, s2 = 0, energy = 0;
    for (const float x : samples) {
        const double s0 = x + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += double{x} * x;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    Tone t;
    if (!samples.empty() && energy > 0) {
        t.share = 2.0 * power / (samples.size() * energy);
        t.rms = std::sqrt(energy / samples.size());
    }
    return t;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// What a recording holds beyond the stream reports: the first channel's
// samples, and the decoded picture nearest the middle with the source
// picture it says it came from.
struct Content {
    probe::MediaReport media;
    std::vector<float> left;
    int sampleRate = 0;
    double middlePsnr = 0;
    int middleIndex = -1;
};

Content ReadContent(const std::string& path, double middleSeconds)
{
    Content c;
    double bestDistance = 1e9;
    c.media = probe::ReadMedia(path, [&](const probe::StreamReport& s, const AVFrame& frame, AVRational tb) {
        if (s.type == AVMEDIA_TYPE_AUDIO && frame.format == AV_SAMPLE_FMT_FLTP) {
            const auto* data = reinterpret_cast<const float*>(frame.data[0]);
            c.left.insert(c.left.end(), data, data + frame.nb_samples);
            c.sampleRate = frame.sample_rate;
        }
        if (s.type == AVMEDIA_TYPE_VIDEO) {
            const double distance = std::abs(frame.best_effort_timestamp * av_q2d(tb) - middleSeconds);
            if (distance >= bestDistance)
                return;
            bestDistance = distance;
            const std::vector<uint8_t> bgr = probe::FrameToBgr(frame);
            c.middleIndex = probe::ReadFrameIndex(bgr.data(), frame.width, frame.height, frame.width * 3);
            std::vector<uint8_t> source(bgr.size());
            probe::SyntheticFrame(frame.width, frame.height, c.middleIndex, source.data());
            c.middlePsnr = Psnr(bgr, source);
        }
    });
    return c;
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// The engine's state once a recording that ends by itself has ended (or
// after 30 s).
int StateOnceEnded(decltype(&GetEncodeState) state)
{
    const auto begin = std::chrono::steady_clock::now();
    while (state() == 1 && std::chrono::steady_clock::now() - begin < 30s)
        std::this_thread::sleep_for(20ms);
    return state();
}

// A recording cut off where its file was full: it opens, holds pictures, and
// every packet decodes, as it was cut back to whole fragments.
void ExpectPlaysWhole(const std::string& path)
{
    const probe::MediaReport media = probe::ReadMedia(path);
    ASSERT_TRUE(media.opened) << media.error;
    const probe::StreamReport* video = Stream(media, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_GT(video->frames, 0);
    for (const probe::StreamReport& s : media.streams)
        EXPECT_EQ(s.decodeErrors, 0) << "cut back to whole fragments";
}

} // namespace

TEST_F(EngineHost, RecordsH264AndAacThatReadBackAndLogsEveryStep)
{
    Init(15);
    const std::string path = m_folder.file("take.mp4");
    int started = -9;
    EXPECT_EQ(Record(path, 1500ms, &started), 0);
    ASSERT_EQ(started, 0);

    const Content c = ReadContent(path, 1.0);
    ASSERT_TRUE(c.media.opened) << c.media.error;
    ASSERT_EQ(c.media.streams.size(), 2u);
    const probe::StreamReport& video = c.media.streams[0];
    const probe::StreamReport& audio = c.media.streams[1];
    EXPECT_EQ(video.type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    EXPECT_EQ(audio.type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.sampleRate, 44100);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_NEAR(video.duration, 2.0, kDurationTolerance);
    EXPECT_NEAR(audio.duration, 2.0, kDurationTolerance);
    ExpectAtMostOneAPeriod(video.frames, 30.0);
    EXPECT_EQ(video.decodeErrors + audio.decodeErrors, 0);
    EXPECT_EQ(video.packets, video.frames);

    const Tone tone = Measure(c.left, c.sampleRate);
    EXPECT_GT(tone.share, 0.9) << "the 1 kHz tone is heard";
    EXPECT_NEAR(tone.rms, 0.251 / std::sqrt(2.0), 0.03);
    ExpectPictureOfItsTime(c.middleIndex, 15, 1);
    EXPECT_GT(c.middlePsnr, 30.0) << "picture " << c.middleIndex;
    EXPECT_EQ(m_fake.Calls().close, 1);

    // The steps in order, the file's real size last.
    const std::string log = Log();
    size_t at = 0;
    for (const char* line : {" : 启动视频录制 \n", " : Open audio device\n", " : Begin encoding ... ... \n",
                             " : EncodeVideoFrame \n", " : Starting encode frame 00001\n", " : Get frame.\n",
                             " : EncodeAudioFrame \n", " : 请求停止视频录制\n", " : 视频录制停止\n",
                             " : 关闭视频文件成功\n", " : 视频文件大小 ", " : 停止视频录制成功\n"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << log.substr(at, 2000);
        at = found;
    }
    std::smatch size;
    ASSERT_TRUE(std::regex_search(log, size, std::regex("视频文件大小 (\\d+) 字节")));
    EXPECT_EQ(std::stoull(size[1]), std::filesystem::file_size(path));
}

TEST_F(EngineHost, StopRuleExtensionAndEncoderChoice)
{
    struct Case {
        const char* name;
        const char* file;
        const char* codec;  // null: the engine chooses
        std::chrono::milliseconds stopAfter;
        double seconds;
        const char* decodedFormat;
    };
    const Case cases[] = {
        {"stopped at 0.4 s: the next whole second", "short.mp4", nullptr, 400ms, 1.0, "yuv420p"},
        {"an .avi path still gives MP4", "take.avi", nullptr, 1500ms, 2.0, "yuv420p"},
        {"libx264rgb encodes its first pixel format, BGR", "rgb.mp4", "libx264rgb", 1500ms, 2.0, "gbrp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.setCodec(c.codec ? c.codec : "libx264");
        Init(15);
        const std::string path = m_folder.file(c.file);
        int started = -9;
        EXPECT_EQ(Record(path, c.stopAfter, &started), 0);
        ASSERT_EQ(started, 0);
        const Content content = ReadContent(path, c.seconds / 2);
        ASSERT_TRUE(content.media.opened) << content.media.error;
        EXPECT_NE(content.media.container.find("mp4"), std::string::npos) << content.media.container;
        const probe::StreamReport* video = Stream(content.media, AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->format, c.decodedFormat);
        EXPECT_NEAR(video->duration, c.seconds, kDurationTolerance);
        ExpectAtMostOneAPeriod(video->frames, 15.0 * c.seconds);
        EXPECT_GT(content.middlePsnr, 30.0);
    }
}

TEST_F(EngineHost, StartFailuresLeaveNoFileAndCloseTheAudioOnce)
{
    struct Case {
        const char* name;
        int width, height;
        const char* codec;
        const char* file;  // null: a null path
        bool videoCallback;
        int useAudioLibrary;  // 0: callbacks, getAudio only
        const char* openEnv;
        const char* delayEnv;
        int result;
        const char* logged;
        int opens;  // OpenAudioDevice calls
    };
    const Case cases[] = {
        {"odd width", 641, 480, "libx264", "a.mp4", true, 1, nullptr, nullptr, -2, "positive and even", 0},
        {"no picture", 0, 0, "libx264", "a.mp4", true, 1, nullptr, nullptr, -2, "positive and even", 0},
        {"a picture FFmpeg refuses", 20000, 20000, "libx264", "a.mp4", true, 1, nullptr, nullptr, -2, "too large", 0},
        {"an unknown encoder", 320, 240, "nonesuch", "a.mp4", true, 1, nullptr, nullptr, -2,
         "Could not find encoder for 'h264'\n", 0},
        {"a missing folder", 320, 240, "libx264", "missing/a.mp4", true, 1, nullptr, nullptr, -2, "Could not open '", 0},
        {"a null path", 320, 240, "libx264", nullptr, true, 1, nullptr, nullptr, -1, "no path given", 0},
        {"no video callback", 320, 240, "libx264", "a.mp4", false, 1, nullptr, nullptr, -1, "video callback", 0},
        {"one audio callback missing", 320, 240, "libx264", "a.mp4", true, 0, nullptr, nullptr, -1,
         "audio callback is missing", 0},
        {"the audio input does not open", 320, 240, "libx264", "a.mp4", true, 1, "5", nullptr, 1,
         "打开录音设备失败", 1},
        {"the audio input stays silent", 320, 240, "libx264", "a.mp4", true, 1, nullptr, "60000", -2,
         "录音设备采集失败", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::EnvGuard open("LUMICOR_FAKE_AUDIO_OPEN", c.openEnv);
        testsupport::EnvGuard delay("LUMICOR_FAKE_AUDIO_DELAY_MS", c.delayEnv);
        e.setCodec(c.codec);
        e.init(15, c.width, c.height, 400000, c.videoCallback ? hosttest::GetPicture : nullptr,
               hosttest::ReleasePicture, c.useAudioLibrary, c.useAudioLibrary ? nullptr : hosttest::GetSilence,
               nullptr);
        const FakeSonalinkCalls before = m_fake.Calls();
        const std::string path = c.file ? m_folder.file(c.file) : "";
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(e.start(c.file ? path.c_str() : nullptr), c.result);
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const FakeSonalinkCalls after = m_fake.Calls();
        EXPECT_EQ(after.open - before.open, c.opens);
        EXPECT_EQ(after.close - before.close, c.opens) << "closed once when opened";
        if (c.file) {
            EXPECT_FALSE(Exists(path)) << "no file left";
        }
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        if (c.delayEnv) {
            // 30 pauses of 200 ms, after the encoders' set-up.
            EXPECT_GE(waited, 6.0);
            EXPECT_LT(waited, 9.0);
        }
        EXPECT_EQ(e.stop(), 0);
        EXPECT_EQ(hosttest::g_asked, 0) << "no picture asked for";
    }
}

TEST_F(EngineHost, PictureFaultsKeepTheRestOfTheFile)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds nullAfter;
        int64_t shortAt;
        std::chrono::milliseconds takes;
        double videoSeconds;
        double tolerance;
        int64_t frames;  // -1: as many as the machine could take
        const char* logged;
    };
    const Case cases[] = {
        {"null pictures from 1 s on: the sound goes on", 1000ms, -1, 0ms, 1.0, 0.15, 15, nullptr},
        {"a picture 1000 bytes short is left unread", -1ms, 5, 0ms, 2.0, 0.15, 29, "left empty"},
        // Sparse pictures must not shorten what the file states it lasts:
        // the last one is held to the end, to the frame.
        {"a picture every 300 ms lasts until the end", -1ms, -1, 300ms, 2.0, 0.01, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hosttest::PictureScript script;
        script.nullAfter = c.nullAfter;
        script.shortAt = c.shortAt;
        script.takes = c.takes;
        Reset(script);
        Init(15);
        const std::string path = m_folder.file(std::to_string(&c - cases) + ".mp4");
        int started = -9;
        EXPECT_EQ(Record(path, 1500ms, &started), 0);
        ASSERT_EQ(started, 0);
        const probe::MediaReport media = probe::ReadMedia(path);
        ASSERT_TRUE(media.opened) << media.error;
        const probe::StreamReport* video = Stream(media, AVMEDIA_TYPE_VIDEO);
        const probe::StreamReport* audio = Stream(media, AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(video && audio);
        if (c.frames >= 0) {
            ExpectAtMostOneAPeriod(video->frames, static_cast<double>(c.frames));
        }
        EXPECT_NEAR(video->duration, c.videoSeconds, c.tolerance);
        EXPECT_NEAR(audio->duration, 2.0, kDurationTolerance);
        EXPECT_EQ(video->decodeErrors + audio->decodeErrors, 0);
        if (c.logged) {
            EXPECT_NE(Log().find(c.logged), std::string::npos);
        }
        EXPECT_EQ(hosttest::g_asked - hosttest::g_released, hosttest::g_null) << "every picture released once";
        EXPECT_LE(hosttest::g_null, 1) << "a null picture ends the video";
    }
    Reset();
}

// Whatever the audio input does, the file's length is the time that passed
// (the stop rule: the next whole second of the video clock), Stop returns
// within its bound, no thread spins and the file reads back.
TEST_F(EngineHost, AnyAudioInputKeepsTheClock)
{
    struct Case {
        const char* name;
        const char* variable;  // of the fake audio library
        const char* value;
        int lastSecond;        // 1: still the tone, 0: silence, -1: not looked at (chopped)
    };
    const Case cases[] = {
        {"real time", nullptr, nullptr, 1},
        {"as fast as it is read", "LUMICOR_FAKE_AUDIO_SPEED", "0", 1},
        {"twice real time", "LUMICOR_FAKE_AUDIO_SPEED", "200", 1},
        {"half real time", "LUMICOR_FAKE_AUDIO_SPEED", "50", -1},
        {"stalls for a second", "LUMICOR_FAKE_AUDIO_STALL_MS", "500:1000", 1},
        {"fails after 40 chunks", "LUMICOR_FAKE_AUDIO_ERROR_AFTER", "40", 0},
        {"stops delivering after 40 chunks", "LUMICOR_FAKE_AUDIO_CHUNKS", "40", 0},
    };
    constexpr int kFps = 15;
    constexpr double kPeriod = 1.0 / kFps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::EnvGuard script(c.variable ? c.variable : "LUMICOR_FAKE_AUDIO_UNUSED", c.value);
        Reset();
        Init(kFps);
        const std::string path = m_folder.file(std::string("audio-") + std::to_string(&c - cases) + ".mp4");
        const double cpuBefore = recordertest::ProcessCpuSeconds();
        ASSERT_EQ(e.start(path.c_str()), 0);
        const auto begin = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(begin + 2500ms);
        const auto stopAsked = std::chrono::steady_clock::now();
        EXPECT_EQ(e.stop(), 0);
        const auto stopped = std::chrono::steady_clock::now();
        const double stopSeconds = std::chrono::duration<double>(stopped - stopAsked).count();
        const double wall = std::chrono::duration<double>(stopped - begin).count();
        const double cpu = recordertest::ProcessCpuSeconds() - cpuBefore;

        // Stopped at 2.5 s: the file ends at 3 s.
        // A second of clock and the drain; the engine's bound of 2 s holds
        // for its own clock, a busy machine's threads come later: a hang check.
        EXPECT_LT(stopSeconds, 10.0) << "a second of clock and the drain";
        EXPECT_LT(cpu, 0.8 * wall) << "no thread spins";
        const Content content = ReadContent(path, 1.5);
        ASSERT_TRUE(content.media.opened) << content.media.error;
        const probe::StreamReport* video = Stream(content.media, AVMEDIA_TYPE_VIDEO);
        const probe::StreamReport* audio = Stream(content.media, AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(video && audio);
        EXPECT_NEAR(video->duration, 3.0, kPeriod + 0.01);
        EXPECT_NEAR(audio->duration, 3.0, kPeriod + 0.03);
        ExpectAtMostOneAPeriod(video->frames, 3.0 * kFps);
        EXPECT_EQ(video->decodeErrors + audio->decodeErrors, 0);
        ExpectPictureOfItsTime(content.middleIndex, 1.5 * kFps, 2);
        const size_t lastSecond = static_cast<size_t>(content.sampleRate) * 2;
        ASSERT_GT(content.left.size(), lastSecond);
        const Tone end = Measure(std::vector<float>(content.left.begin() + static_cast<std::ptrdiff_t>(lastSecond),
                                                    content.left.end()),
                                 content.sampleRate);
        // Early sound is dropped by whole chunks, which breaks the tone's phase:
        // its level, not its purity, shows it is there.
        if (c.lastSecond == 1) {
            EXPECT_NEAR(end.rms, 0.251 / std::sqrt(2.0), 0.03) << "the sound is there to the end";
        } else if (c.lastSecond == 0) {
            EXPECT_LT(end.rms, 0.01) << "silence after the input ended";
        }
        EXPECT_EQ(m_fake.Calls().close, static_cast<int>(&c - cases) + 1) << "closed once per recording";
    }
}

// A file that cannot grow (a full disk, the file-size limit) ends the
// recording; what was written plays, up to its last whole fragment, and a
// file that could not hold even one fragment is not left behind. Over an
// older file of its name it never replaces that file, which stays byte for
// byte: what was recorded is kept beside it under a name of its own, which
// the engine tells (GetKeptPart) and logs.
TEST_F(EngineHost, AFullFileEndsTheRecordingWithAPlayableFile)
{
    struct Case {
        const char* name;
        rlim_t limit;
        bool older;        // "full.mp4" holds an older file
        const char* kept;  // the file that holds the recording; empty: none
        int keptPart;
        const char* folder;  // what the folder holds afterwards: no hidden file
    };
    const Case cases[] = {
        {"200 KB", 200 * 1024, false, "full.mp4", 0, "full.mp4\n"},
        {"64 KB", 64 * 1024, false, "full.mp4", 0, "full.mp4\n"},
        {"no room past the header", 2 * 1024, false, "", 0, ""},
        {"200 KB over an older file", 200 * 1024, true, "full (1).mp4", 1, "full (1).mp4\nfull.mp4\n"},
        {"no room past the header over an older file", 2 * 1024, true, "", 0, "full.mp4\n"},
    };
    const std::string older = "an older recording of that name";
    e.stop();  // opens the log before any limit
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Init(15);
        testsupport::TempDir folder;
        const std::string path = folder.file("full.mp4");
        if (c.older)
            testsupport::WriteFileBytes(path, older);
        int started = -9;
        int stopped = 0;
        int stateAtEnd = 0;
        {
            testsupport::FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.ok());
            started = e.start(path.c_str());
            // It ends by itself, and says so, long before anyone stops it.
            stateAtEnd = StateOnceEnded(e.state);
            stopped = e.stop();
        }
        ASSERT_EQ(started, 0);
        EXPECT_EQ(stateAtEnd, -2);
        EXPECT_EQ(stopped, -2);
        EXPECT_EQ(e.state(), 0) << "Stop collected it";
        EXPECT_EQ(e.kept(), c.keptPart);
        EXPECT_NE(Log().find("Could not write packet: "), std::string::npos);
        if (c.older) {
            EXPECT_EQ(testsupport::ReadFileBytes(path), older);
        }
        EXPECT_EQ(testsupport::ListFolder(folder.str()), c.folder);
        if (!*c.kept)
            continue;
        EXPECT_LE(std::filesystem::file_size(folder.file(c.kept)), c.limit);
        ExpectPlaysWhole(folder.file(c.kept));
        if (c.keptPart > 0) {
            EXPECT_NE(Log().find("is kept as '" + folder.file(c.kept) + "'"), std::string::npos) << Log();
        }
    }
    EXPECT_EQ(m_fake.Calls().close, 5);

    // The next start clears the failure and what was kept.
    int again = -9;
    EXPECT_EQ(Record(m_folder.file("next.mp4"), 400ms, &again), 0);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(e.kept(), 0);
}

// A full disk (a small tmpfs) ends the recording the same way.
TEST_F(EngineHost, AFullDiskEndsTheRecordingWithAPlayableFile)
{
    testsupport::SmallTmpfs disk(512 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    hosttest::PictureScript script;
    script.width = 640;
    script.height = 480;
    Reset(script);
    e.init(15, 640, 480, 4000000, hosttest::GetPicture, hosttest::ReleasePicture, 1, nullptr, nullptr);
    const std::string path = disk.file("full.mp4");
    ASSERT_EQ(e.start(path.c_str()), 0);
    EXPECT_EQ(StateOnceEnded(e.state), -2);
    EXPECT_EQ(e.stop(), -2);
    EXPECT_EQ(testsupport::ListFolder(disk.str()), "full.mp4\n");
    ExpectPlaysWhole(path);
    Reset();
}

// A finished recording whose final rename fails (the name became a folder
// meanwhile) is kept beside it, whole, never removed.
TEST_F(EngineHost, AFinishedRecordingThatCannotTakeItsNameIsKept)
{
    Init(15);
    const std::string path = m_folder.file("over.mp4");
    testsupport::WriteFileBytes(path, "older");
    ASSERT_EQ(e.start(path.c_str()), 0);
    std::this_thread::sleep_for(300ms);
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(e.stop(), 0) << "it was written whole";
    EXPECT_EQ(e.kept(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    ExpectPlaysWhole(m_folder.file("over (1).mp4"));
    EXPECT_NE(Log().find("Another file took the name '" + path + "' meanwhile"), std::string::npos) << Log();
}

// A folder that refuses new files still lets an older writable file be
// recorded over: in place, said in the log; a failure then cuts that file.
TEST_F(EngineHost, WhereNoFileCanBeMadeBesideItTheOlderFileIsRecordedOver)
{
    e.stop();  // opens the log before the folder refuses
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "its file full" : "finished");
        const std::string folder = m_folder.file(full ? "full" : "finished");
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/over.mp4";
        testsupport::WriteFileBytes(path, "older");
        Reset();
        Init(15);
        int started = -9, stopped = -9;
        {
            testsupport::FolderRefusal refusal(folder);
            if (!refusal.ok())
                GTEST_SKIP() << "this process cannot be refused a file";
            std::optional<testsupport::FileSizeLimit> limit;
            if (full)
                limit.emplace(200 * 1024);
            started = e.start(path.c_str());
            if (full) {
                EXPECT_EQ(StateOnceEnded(e.state), -2);
            }
            else
                std::this_thread::sleep_for(800ms);
            stopped = e.stop();
        }
        ASSERT_EQ(started, 0);
        EXPECT_EQ(stopped, full ? -2 : 0);
        EXPECT_EQ(e.kept(), 0);
        if (full) {
            EXPECT_LE(std::filesystem::file_size(path), 200u * 1024);
        }
        EXPECT_EQ(testsupport::ListFolder(folder), "over.mp4\n");
        ExpectPlaysWhole(path);
        EXPECT_NE(Log().find("No file can be made beside '" + path + "': it is written in place"),
                  std::string::npos);
    }
}

// Where no file can be made beside it, a start that fails (no sound input,
// no sound coming) leaves the older file byte for byte: it is cut only once
// the first picture or sound is written.
TEST_F(EngineHost, AFailedStartInPlaceLeavesTheOlderFileByteForByte)
{
    struct Case {
        const char* name;
        const char* variable;
        const char* value;
        int started;
    };
    const Case cases[] = {
        {"the audio input does not open", "LUMICOR_FAKE_AUDIO_OPEN", "-1", 1},
        {"no sound comes", "LUMICOR_FAKE_AUDIO_CHUNKS", "0", -2},
    };
    e.stop();  // opens the log before the folder refuses
    const std::string older = "an older recording, 34 KB in the field";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = m_folder.file(c.variable);
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/over.mp4";
        testsupport::WriteFileBytes(path, older);
        Reset();
        Init(15);
        testsupport::EnvGuard fault(c.variable, c.value);
        int started = -9;
        {
            testsupport::FolderRefusal refusal(folder);
            if (!refusal.ok())
                GTEST_SKIP() << "this process cannot be refused a file";
            started = e.start(path.c_str());
        }
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(e.stop(), 0);
        EXPECT_EQ(testsupport::ReadFileBytes(path), older);
        EXPECT_EQ(testsupport::ListFolder(folder), "over.mp4\n");
        EXPECT_NE(Log().find("No file can be made beside '" + path + "'"), std::string::npos) << Log();
    }
}

// A recording whose process is killed still plays, up to a fragment or two
// before the end.
TEST(RecordingKilled, PlaysUpToItsLastFragment)
{
    ASSERT_TRUE(testsupport::ToolBuilt("recprobe"));
    testsupport::TempDir folder;
    testsupport::EnvGuard data("XDG_DATA_HOME", folder.str().c_str());
    const std::string file = folder.file("killed.mp4");
    const std::string tool = platform::ExecutableFolder() + "/recprobe";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(tool.c_str(), tool.c_str(), "--audio", "fake", "record", "--size", "320x240", "--fps", "15",
              "--seconds", "60", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Killed about four seconds into its recording.
    const auto begin = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - begin < 20s &&
           (!Exists(file) || std::filesystem::file_size(file) < 20000))
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(3s);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const probe::MediaReport media = probe::ReadMedia(file);
    ASSERT_TRUE(media.opened) << media.error;
    const probe::StreamReport* video = Stream(media, AVMEDIA_TYPE_VIDEO);
    const probe::StreamReport* audio = Stream(media, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_GT(video->duration, 1.5) << "no more than two seconds of it lost";
    EXPECT_GT(video->frames, 20);
    EXPECT_GT(audio->duration, 1.5);
}

TEST_F(EngineHost, OneRecordingAtATime)
{
    Init(15);
    const std::string first = m_folder.file("first.mp4");
    ASSERT_EQ(e.start(first.c_str()), 0);
    EXPECT_EQ(e.start(m_folder.file("second.mp4").c_str()), 1);
    EXPECT_FALSE(Exists(m_folder.file("second.mp4")));

    // Settings are refused while it runs.
    e.init(30, 640, 480, 400000, hosttest::GetPicture, hosttest::ReleasePicture, 1, nullptr, nullptr);
    e.setCodec("libx264rgb");
    e.setDevice(L"测试麦克风");
    EXPECT_EQ(e.stop(), 0);
    const std::string log = Log();
    for (const char* name : {"InitEncodeParams refused", "SetVideoCodec refused", "SetAudioDevice refused"})
        EXPECT_NE(log.find(name), std::string::npos) << name;
    EXPECT_EQ(std::wstring(m_fake.Calls().selected), L"");
    const probe::MediaReport media = probe::ReadMedia(first);
    ASSERT_TRUE(media.opened);
    EXPECT_EQ(media.streams[0].width, 320) << "the running recording kept its settings";
    EXPECT_EQ(media.streams[0].format, "yuv420p");

    // Two threads at once: one records.
    std::promise<void> go;
    std::shared_future<void> ready = go.get_future().share();
    auto racer = [&](const std::string& file) {
        ready.wait();
        return e.start(m_folder.file(file).c_str());
    };
    auto a = std::async(std::launch::async, racer, "a.mp4");
    auto b = std::async(std::launch::async, racer, "b.mp4");
    go.set_value();
    const int ra = a.get(), rb = b.get();
    EXPECT_EQ(std::min(ra, rb), 0);
    EXPECT_EQ(std::max(ra, rb), 1);
    EXPECT_EQ(e.stop(), 0);
    EXPECT_NE(Exists(m_folder.file("a.mp4")), Exists(m_folder.file("b.mp4")));
    EXPECT_EQ(m_fake.Calls().close, 2) << "closed once per recording";
}

TEST_F(EngineHost, StopDuringAStartWaitsForItsReport)
{
    testsupport::EnvGuard delay("LUMICOR_FAKE_AUDIO_DELAY_MS", "700");
    Init(15);
    const std::string path = m_folder.file("late.mp4");
    auto start = std::async(std::launch::async, [&] { return e.start(path.c_str()); });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(e.stop(), 0);
    EXPECT_EQ(start.get(), 0);
    const probe::MediaReport media = probe::ReadMedia(path);
    ASSERT_TRUE(media.opened) << media.error;
    const probe::StreamReport* video = Stream(media, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->duration, 1.0, kDurationTolerance) << "stopped at once: one second";
    EXPECT_EQ(e.stop(), 0) << "nothing runs now";
}
