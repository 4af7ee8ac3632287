// What reading small hostile or very large picture files costs, measured on
// the whole docprobe process as a user runs it: every file the loader takes
// or refuses within a gigabyte, and ends (the seconds it takes are printed;
// on a busy machine they say little).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/CostFiles.h"
#include "imaging/ImagingTestSupport.h"
#include "support/TempDir.h"

using namespace imagingtest;
using testsupport::MeasureTool;
using testsupport::TempDir;
using testsupport::ToolCost;

namespace {

// The goal, for any picture file, in the Release build.
constexpr double kGoalSeconds = 3;
constexpr long kGoalKilobytes = 1 << 20;
// Here the probe may be built with the sanitizers and shares the machine
// with other tests, so its time only shows that it ends: a decode that the
// limits no longer bounded (a thousand scans of 100 megapixels) takes many
// minutes.
constexpr double kHangSeconds = 20 * kGoalSeconds;
// The sanitizer's allocator, its quarantine of freed blocks off, gives large
// blocks back at once, so the peak shows what is alive together: at most the
// picture docprobe keeps (3 bytes a pixel), a grey source and a decoder's
// buffers, 5 bytes a pixel of the largest picture taken, and 64 MB for the
// program. Elsewhere glibc keeps freed blocks for reuse, and the goal bounds.
constexpr long kProgramKilobytes = 64 << 10;
const std::vector<std::string> kProbeEnvironment = {
    "ASAN_OPTIONS=max_allocation_size_mb=1024:quarantine_size_mb=0:detect_leaks=0"};

constexpr long kLargestPicture = 100'000'000; // pixels: the most the loader takes
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakKilobytes = (5L * kLargestPicture >> 10) + kProgramKilobytes;
#else
constexpr long kPeakKilobytes = kGoalKilobytes;
#endif

void ExpectWithinTheGoal(const ToolCost& cost, Outcome outcome, const std::string& what)
{
    EXPECT_LE(cost.cpuSeconds, kHangSeconds) << what;
    EXPECT_LE(cost.wallSeconds, 5 * kHangSeconds) << what << ": waits";
    EXPECT_LE(cost.peakKilobytes, outcome == Outcome::RefusedAtOnce ? kProgramKilobytes : kPeakKilobytes) << what;
    std::printf("%-32s %5.2f s CPU, %5.2f s wall, %4ld MB\n", what.c_str(), cost.cpuSeconds, cost.wallSeconds,
                cost.peakKilobytes >> 10);
}

} // namespace

TEST(DocprobeCost, AnyPictureFileTakenOrRefusedWithinSecondsAndAGigabyte)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow memory is several times the picture";
#endif
    if (!DocprobeBuilt())
        GTEST_SKIP() << "docprobe not built";
    static_assert(kPeakKilobytes <= kGoalKilobytes);
    TempDir dir;
    for (const CostFile& f : CostFiles()) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.name);
        ASSERT_TRUE(f.make(path));
        const std::string out = dir.file("saved.jpg");
        const ToolCost save = MeasureTool("docprobe", {"save", path, out}, kProbeEnvironment);
        EXPECT_EQ(save.exitCode, f.outcome == Outcome::Taken ? 0 : 1);
        if (f.outcome == Outcome::Taken) {
            const JpegHeader saved = ReadJpegHeader(testsupport::ReadFileBytes(out));
            EXPECT_EQ(saved.width, f.width);
            EXPECT_EQ(saved.height, f.height);
        } else {
            EXPECT_NE(save.output.find(std::string("cannot read ") + path + ": " + f.message), std::string::npos)
                << save.output;
        }
        ExpectWithinTheGoal(save, f.outcome, std::string("save ") + f.name);
        // A JPEG file the loader takes goes into the PDF as it is, undecoded;
        // every other file is read as docprobe save reads it.
        const ToolCost pdf = MeasureTool("docprobe", {"pdf", dir.file("pages.pdf"), path}, kProbeEnvironment);
        EXPECT_EQ(pdf.exitCode, save.exitCode);
        if (f.outcome != Outcome::Taken)
            EXPECT_NE(pdf.output.find(std::string("cannot decode image: ") + path + ": " + f.message),
                      std::string::npos)
                << pdf.output;
        ExpectWithinTheGoal(pdf, f.outcome, std::string("pdf ") + f.name);
        std::filesystem::remove(out);
        std::filesystem::remove(dir.file("pages.pdf"));
        std::filesystem::remove(path);
    }
}
