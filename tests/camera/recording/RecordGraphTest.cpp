// ASF recordings from fake frame callbacks, read back with libavformat and
// decoded with libavcodec. No sound card: "null" is ALSA's silent device.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/recording/AsfReadback.h"
#include "camera/recording/RecordGraph.h"
#include "camera/capture/CaptureTestSupport.h"
#include "platform/TextCodec.h"
#include "support/FileSizeLimit.h"
#include "support/FolderRefusal.h"
#include "support/ShapeProportions.h"
#include "support/SmallTmpfs.h"
#include "support/TempDir.h"

using capturetest::kPatience;
using capturetest::WaitUntil;
using recordtest::Read;
using recordtest::Readback;

namespace {

// A frame callback counting its calls: white pictures twice as wide as high.
struct WidePictures {
    cv::Mat operator()()
    {
        ++*calls;
        return cv::Mat(240, 640, CV_8UC3, cv::Scalar::all(255));
    }
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
};

std::wstring Wide(const std::string& path) { return platform::Utf8ToWide(path); }

// A folder holding an older recording, "take.asf", and a recording of white
// pictures into that name.
struct OverAnOlderTake {
    OverAnOlderTake() { testsupport::WriteFileBytes(file, "old recording"); }
    HRESULT Start() { return BuildRecordGraph(graph, pictures, Wide(file), 320, 240, 15, 400000, std::string()); }
    bool FewPicturesTaken() { return WaitUntil([&] { return *pictures.calls >= 4; }, kPatience); }

    testsupport::TempDir dir;
    const std::string file = dir.file("take.asf");
    RecordGraph graph;
    WidePictures pictures;
};

} // namespace

TEST(RecordGraph, RecordsAsfAtTheFrameSizeAndRateWithOrWithoutSound)
{
    struct Case { const char* name; const char* file; int fps; const char* sound; double frameMs; size_t streams; };
    const Case cases[] = {
        {"15 fps, no sound", "clip.asf", 15, "", 1000.0 / 15, 1},
        {"15 fps, the null sound device", "clip.asf", 15, "null", 1000.0 / 15, 2},
        {"fps 0 records at 20, an .avi name too", "clip.avi", 0, "", 1000.0 / 20, 1},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string path = dir.file(c.file);
        WidePictures pictures;
        RecordGraph graph;
        // The recording lies between the graph's start and its stop: at least
        // from when the build returned to when the stop was asked, at most
        // from before the build to after the stop.
        const auto outerStart = std::chrono::steady_clock::now();
        ASSERT_EQ(BuildRecordGraph(graph, pictures, Wide(path), 320, 240, c.fps, 400000, std::string(c.sound)), S_OK)
            << c.name;
        const auto innerStart = std::chrono::steady_clock::now();
        EXPECT_TRUE(graph.Running());
        ASSERT_TRUE(WaitUntil([&] { return *pictures.calls >= 20; }, kPatience)) << c.name;
        const auto innerEnd = std::chrono::steady_clock::now();
        EXPECT_EQ(StopRecordGraph(graph), S_OK) << c.name;
        const auto seconds = [](auto span) { return std::chrono::duration<double>(span).count(); };
        const double least = seconds(innerEnd - innerStart);
        const double most = seconds(std::chrono::steady_clock::now() - outerStart);
        EXPECT_FALSE(graph.Running());

        const Readback r = Read(path);
        ASSERT_TRUE(r.opened) << c.name;
        EXPECT_EQ(r.format, "asf") << c.name;
        ASSERT_EQ(r.streams.size(), c.streams) << c.name;
        EXPECT_EQ(r.streams[0].codec, AV_CODEC_ID_WMV2);
        EXPECT_EQ(r.streams[0].width, 320);
        EXPECT_EQ(r.streams[0].height, 240);
        if (c.streams == 2) {
            EXPECT_EQ(r.streams[1].codec, AV_CODEC_ID_WMAV2);
        }
        EXPECT_GE(r.duration, least - 0.35) << c.name;
        EXPECT_LE(r.duration, most + 0.35) << c.name;
        // Frames sit on the period's grid, each at least one period after the
        // last (ASF stamps in milliseconds); a loaded machine may skip periods.
        const std::vector<double>& times = r.streams[0].times;
        ASSERT_GE(times.size(), 15u) << c.name;
        long previousSlot = -1;
        for (size_t i = 0; i < times.size(); ++i) {
            const double ms = (times[i] - times[0]) * 1000;
            const long slot = std::lround(ms / c.frameMs);
            EXPECT_NEAR(ms, slot * c.frameMs, 1.5) << c.name << ", frame " << i;
            EXPECT_GT(slot, previousSlot) << c.name << ", frame " << i;
            previousSlot = slot;
        }
        // The wide picture is letterboxed: black above and below, white in the middle band.
        ASSERT_EQ(r.firstLuma.size(), cv::Size(320, 240)) << c.name;
        EXPECT_LT(cv::mean(r.firstLuma(cv::Rect(0, 0, 320, 50)))[0], 30) << c.name;
        EXPECT_GT(cv::mean(r.firstLuma(cv::Rect(0, 80, 320, 80)))[0], 220) << c.name;
        EXPECT_LT(cv::mean(r.firstLuma(cv::Rect(0, 190, 320, 50)))[0], 30) << c.name;
        EXPECT_EQ(testsupport::ListFolder(dir.str()), std::string(c.file) + "\n") << "no temporary file left";
    }
}

TEST(RecordGraph, NoFrameIsAskedForAfterStopAndEmptyFramesRepeat)
{
    testsupport::TempDir dir;
    std::atomic<int> calls{0};
    std::atomic<bool> displayGone{false};
    std::atomic<bool> askedAfterStop{false};
    RecordGraph graph;
    const auto frames = [&] {
        if (displayGone)
            askedAfterStop = true;
        return ++calls % 2 ? cv::Mat(100, 100, CV_8UC1, cv::Scalar(128)) : cv::Mat();
    };
    ASSERT_EQ(BuildRecordGraph(graph, frames, Wide(dir.file("a.asf")), 101, 75, 30, 0, std::string()), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return calls >= 6; }, kPatience));
    EXPECT_EQ(StopRecordGraph(graph), S_OK);
    displayGone = true;
    EXPECT_FALSE(askedAfterStop);
    const Readback r = Read(dir.file("a.asf"));
    ASSERT_EQ(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].width, 100) << "cut to an even size";
    EXPECT_EQ(r.streams[0].height, 74);
}

TEST(RecordGraph, FailuresLeaveNoFileAndNothingRunning)
{
    testsupport::TempDir dir;
    RecordGraph graph;
    EXPECT_EQ(StopRecordGraph(graph), S_FALSE) << "nothing records";
    EXPECT_EQ(BuildRecordGraph(graph, nullptr, Wide(dir.file("a.asf")), 320, 240, 15, 0, std::string()),
              E_INVALIDARG);
    EXPECT_EQ(BuildRecordGraph(graph, WidePictures(), Wide(dir.file("a.asf")), 1, 240, 15, 0, std::string()),
              E_INVALIDARG);
    EXPECT_EQ(BuildRecordGraph(graph, WidePictures(), Wide(dir.file("missing/a.asf")), 320, 240, 15, 0,
                               std::string()),
              E_FAIL);
    EXPECT_FALSE(graph.Running());
}

// A recording that runs out of room (the file-size limit, a full disk) stops
// writing and says why; its file is cut back to where its last picture written
// whole ends, so it plays, under its own name, and no temporary file stays.
// Over an older file of the name it never replaces that file, which stays byte
// for byte: what was recorded is kept beside it ("take (1).asf"). A picture may
// still sit in the muxer's open data packet when the file is full: when not
// one picture reached the file whole, nothing is kept.
TEST(RecordGraph, ARecordingOutOfRoomKeepsOnlyWholePictures)
{
    const auto noise = [] {
        cv::Mat picture(240, 320, CV_8UC3);
        cv::randu(picture, 0, 255);
        return picture;
    };
    // A picture of noise takes some 70 KB, some twenty data packets: the
    // limits cut the file inside the first picture, just after it, and a few
    // pictures on.
    const rlim_t limits[] = {2000, 16 * 1024, 64 * 1024, 100 * 1024, 200 * 1024, 300000};
    int kept = 0, none = 0;
    for (const bool older : {false, true}) {
        for (const rlim_t limit : limits) {
            SCOPED_TRACE(std::string(older ? "over an older file, " : "a new name, ") + std::to_string(limit));
            testsupport::TempDir dir;
            const std::string file = dir.file("take.asf");
            if (older)
                testsupport::WriteFileBytes(file, "old recording");
            RecordGraph graph;
            HRESULT started = E_FAIL, stopped = S_OK;
            std::string why, keptPath;
            {
                testsupport::FileSizeLimit fileLimit(limit);
                ASSERT_TRUE(fileLimit.ok());
                started = BuildRecordGraph(graph, noise, Wide(file), 320, 240, 30, 2000000, std::string());
                ASSERT_EQ(started, S_OK);
                EXPECT_TRUE(WaitUntil([&] { return !RecordGraphFailure(graph).empty(); }, kPatience));
                why = RecordGraphFailure(graph);
                stopped = StopRecordGraph(graph, &keptPath);
            }
            EXPECT_FALSE(graph.Running());
            EXPECT_EQ(stopped, E_FAIL);
            EXPECT_NE(why.find("File too large"), std::string::npos) << why;
            std::string part;
            if (older) {
                EXPECT_EQ(testsupport::ReadFileBytes(file), "old recording") << "the older file stays";
                part = keptPath;
                if (!part.empty()) {
                    EXPECT_EQ(part, dir.file("take (1).asf"));
                }
                EXPECT_EQ(testsupport::ListFolder(dir.str()), part.empty() ? "take.asf\n" : "take (1).asf\ntake.asf\n")
                    << "no temporary file";
            } else {
                EXPECT_EQ(keptPath, "");
                part = std::filesystem::exists(file) ? file : "";
                EXPECT_EQ(testsupport::ListFolder(dir.str()), part.empty() ? "" : "take.asf\n") << "no temporary file";
            }
            if (part.empty()) {
                ++none;
                continue;
            }
            ++kept;
            EXPECT_LE(std::filesystem::file_size(part), limit);
            const Readback r = Read(part);
            ASSERT_TRUE(r.opened);
            ASSERT_GE(r.streams.size(), 1u);
            EXPECT_FALSE(r.streams[0].times.empty());
            EXPECT_FALSE(r.firstLuma.empty()) << "the first picture decodes";
        }
    }
    EXPECT_GE(kept, 4) << "a few pictures fit at the larger limits";
    EXPECT_GE(none, 4) << "none fits whole at the smaller ones";
}

// A finished recording whose rename fails (the name became a folder
// meanwhile) is kept beside it, whole, never removed.
TEST(RecordGraph, AFinishedRecordingThatCannotTakeItsNameIsKept)
{
    OverAnOlderTake take;
    ASSERT_EQ(take.Start(), S_OK);
    ASSERT_TRUE(take.FewPicturesTaken());
    std::filesystem::remove(take.file);
    std::filesystem::create_directory(take.file);
    std::string keptPath;
    EXPECT_EQ(StopRecordGraph(take.graph, &keptPath), S_OK) << "it was written whole";
    EXPECT_EQ(keptPath, take.dir.file("take (1).asf"));
    EXPECT_TRUE(std::filesystem::is_directory(take.file));
    const Readback r = Read(keptPath);
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.firstLuma.empty());
}

// A folder that refuses new files still lets an older writable file be
// recorded over: in place, said on standard error.
TEST(RecordGraph, WhereNoFileCanBeMadeBesideItTheOlderFileIsRecordedOver)
{
    OverAnOlderTake take;
    std::string said;
    {
        testsupport::FolderRefusal refusal(take.dir.str());
        if (!refusal.ok())
            GTEST_SKIP() << "this process cannot be refused a file";
        testing::internal::CaptureStderr();
        const HRESULT started = take.Start();
        said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(started, S_OK);
        ASSERT_TRUE(take.FewPicturesTaken());
        EXPECT_EQ(StopRecordGraph(take.graph), S_OK);
    }
    EXPECT_NE(said.find("no file can be made beside it, so it is written in place"), std::string::npos) << said;
    EXPECT_EQ(testsupport::ListFolder(take.dir.str()), "take.asf\n");
    const Readback r = Read(take.file);
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.firstLuma.empty());
}

// A start that fails over an older file written in place (the folder
// refuses a file beside it; here the encoder refuses the size) leaves that
// file byte for byte: it is cut only once the first picture is written.
TEST(RecordGraph, AFailedStartInPlaceLeavesTheOlderFileByteForByte)
{
    OverAnOlderTake take;
    HRESULT started = S_OK;
    {
        testsupport::FolderRefusal refusal(take.dir.str());
        if (!refusal.ok())
            GTEST_SKIP() << "this process cannot be refused a file";
        // Too many pixels for any encoder.
        started = BuildRecordGraph(take.graph, take.pictures, Wide(take.file), 4000000, 2, 15, 400000, std::string());
    }
    EXPECT_EQ(started, E_FAIL);
    EXPECT_FALSE(take.graph.Running());
    EXPECT_EQ(testsupport::ReadFileBytes(take.file), "old recording");
    EXPECT_EQ(testsupport::ListFolder(take.dir.str()), "take.asf\n");
}

// Two recordings into one name at once: neither writes over the other,
// whichever ends first. The first, under the new name, keeps it; the second,
// which found the first's file there, is kept beside it and says where. A
// recording whose name another writer took meanwhile (renamed over it) is
// kept beside that file too. Each file plays.
TEST(RecordGraph, TwoRecordingsIntoOneNameAreBothKept)
{
    enum class Order { SecondStopsFirst, FirstStopsFirst, NameTakenFromTheFirst };
    const struct Case { const char* name; Order order; } cases[] = {
        {"the second stops first", Order::SecondStopsFirst},
        {"the first stops first", Order::FirstStopsFirst},
        {"another file renamed over the first", Order::NameTakenFromTheFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string file = dir.file("race.asf");
        RecordGraph first, second;
        WidePictures firstPictures, secondPictures;
        ASSERT_EQ(BuildRecordGraph(first, firstPictures, Wide(file), 320, 240, 15, 400000, std::string()), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return *firstPictures.calls >= 4; }, kPatience));
        std::string firstKept = "unset", secondKept = "unset";
        if (c.order == Order::NameTakenFromTheFirst) {
            testsupport::WriteFileBytes(dir.file("other"), "another writer's file");
            std::filesystem::rename(dir.file("other"), file);
            ASSERT_TRUE(WaitUntil([&] { return *firstPictures.calls >= 8; }, kPatience));
            EXPECT_EQ(StopRecordGraph(first, &firstKept), S_OK);
            EXPECT_EQ(firstKept, dir.file("race (1).asf"));
            EXPECT_EQ(testsupport::ReadFileBytes(file), "another writer's file");
        } else {
            ASSERT_EQ(BuildRecordGraph(second, secondPictures, Wide(file), 320, 240, 15, 400000, std::string()),
                      S_OK);
            ASSERT_TRUE(WaitUntil([&] { return *secondPictures.calls >= 4; }, kPatience));
            if (c.order == Order::SecondStopsFirst) {
                EXPECT_EQ(StopRecordGraph(second, &secondKept), S_OK);
                ASSERT_TRUE(WaitUntil([&] { return *firstPictures.calls >= *secondPictures.calls + 4; }, kPatience));
                EXPECT_EQ(StopRecordGraph(first, &firstKept), S_OK);
            } else {
                EXPECT_EQ(StopRecordGraph(first, &firstKept), S_OK);
                ASSERT_TRUE(WaitUntil([&] { return *secondPictures.calls >= 8; }, kPatience));
                EXPECT_EQ(StopRecordGraph(second, &secondKept), S_OK);
            }
            EXPECT_EQ(firstKept, "") << "the first keeps its name";
            EXPECT_EQ(secondKept, dir.file("race (1).asf"));
            const Readback r = Read(file);
            ASSERT_TRUE(r.opened);
            ASSERT_EQ(r.streams.size(), 1u);
            EXPECT_GE(r.streams[0].times.size(), 4u);
            EXPECT_FALSE(r.firstLuma.empty());
        }
        EXPECT_EQ(testsupport::ListFolder(dir.str()), "race (1).asf\nrace.asf\n") << "no temporary file left";
        const Readback kept = Read(dir.file("race (1).asf"));
        ASSERT_TRUE(kept.opened);
        ASSERT_EQ(kept.streams.size(), 1u);
        EXPECT_GE(kept.streams[0].times.size(), 4u);
        EXPECT_FALSE(kept.firstLuma.empty());
    }
}

// A picture turned a quarter (the view turned) keeps its shape at the
// recording size, between black bars, as does one upright: the square and the
// circle of a decoded frame keep their proportions at every turn.
TEST(RecordGraph, TurnedPicturesKeepTheirShape)
{
    const cv::Size size(1280, 720);
    for (const int turn : {0, 90, 180, 270}) {
        SCOPED_TRACE(turn);
        testsupport::TempDir dir;
        const cv::Mat picture = testsupport::SquareAndCircle(size, turn);
        std::atomic<int> calls{0};
        RecordGraph graph;
        ASSERT_EQ(BuildRecordGraph(
                      graph, [&] { ++calls; return picture; }, Wide(dir.file("turned.asf")), size.width,
                      size.height, 15, 2000000, std::string()),
                  S_OK);
        ASSERT_TRUE(WaitUntil([&] { return calls >= 3; }, kPatience));
        EXPECT_EQ(StopRecordGraph(graph), S_OK);
        const Readback r = Read(dir.file("turned.asf"));
        ASSERT_TRUE(r.opened);
        ASSERT_FALSE(r.firstLuma.empty());
        EXPECT_EQ(r.firstLuma.size(), size);
        const testsupport::ShapeProportions p = testsupport::MeasureShapes(r.firstLuma);
        ASSERT_TRUE(p.found);
        std::printf("ASF, turned %3d: square %dx%d (%.3f), circle %dx%d (%.3f)\n", turn, p.squareSize.width,
                    p.squareSize.height, p.square, p.circleSize.width, p.circleSize.height, p.circle);
        EXPECT_NEAR(p.square, 1.0, 0.04);
        EXPECT_NEAR(p.circle, 1.0, 0.04);
    }
}

// When not even the header fits, the start fails and an older file stays.
TEST(RecordGraph, AStartWithoutRoomForTheHeaderFails)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("take.asf");
    testsupport::WriteFileBytes(file, "old recording");
    RecordGraph graph;
    {
        testsupport::FileSizeLimit limit(300);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(BuildRecordGraph(graph, WidePictures(), Wide(file), 320, 240, 30, 2000000, std::string()), E_FAIL);
    }
    EXPECT_FALSE(graph.Running());
    EXPECT_EQ(testsupport::ListFolder(dir.str()), "take.asf\n");
    EXPECT_EQ(testsupport::ReadFileBytes(file), "old recording");
}

// A full disk (a small tmpfs) ends the recording the same way.
TEST(RecordGraph, AFullDiskEndsTheRecordingWithAPlayableFile)
{
    testsupport::SmallTmpfs disk(1024 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string file = disk.file("take.asf");
    RecordGraph graph;
    const auto noise = [] {
        cv::Mat picture(240, 320, CV_8UC3);
        cv::randu(picture, 0, 255);
        return picture;
    };
    ASSERT_EQ(BuildRecordGraph(graph, noise, Wide(file), 320, 240, 30, 4000000, std::string()), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return !RecordGraphFailure(graph).empty(); }, kPatience));
    EXPECT_NE(RecordGraphFailure(graph).find("No space left"), std::string::npos) << RecordGraphFailure(graph);
    EXPECT_EQ(StopRecordGraph(graph), E_FAIL);
    EXPECT_EQ(testsupport::ListFolder(disk.str()), "take.asf\n");
    const Readback r = Read(file);
    ASSERT_TRUE(r.opened);
    ASSERT_GE(r.streams.size(), 1u);
    EXPECT_GT(r.streams[0].times.size(), 3u);
}
