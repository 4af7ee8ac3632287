// What reading small hostile or very large picture files costs, measured on
// the whole docprobe process as a user runs it: every file the loader takes
// or refuses within a gigabyte, and ends (the seconds it takes are printed;
// on a busy machine they say little).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <png.h>
#include <tiffio.h>

#include "imaging/ImagingTestSupport.h"
#include "imaging/PictureFixtures.h"
#include "imaging/formats/JpegCodec.h"
#include "support/CraftedJpeg.h"
#include "support/TempDir.h"

using namespace imagingtest;
using testsupport::MeasureTool;
using testsupport::TempDir;
using testsupport::ToolCost;
using testsupport::WriteFileBytes;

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

constexpr int kSide = 10000; // 100 megapixels: the most the loader takes
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakKilobytes = (5L * kSide * kSide >> 10) + kProgramKilobytes;
#else
constexpr long kPeakKilobytes = kGoalKilobytes;
#endif

enum class Outcome {
    Taken,          // a picture comes out
    Refused,        // after decoding as much as the limits allow
    RefusedAtOnce,  // from the header, before any pixel is allocated
};

struct HostileFile {
    const char* name;
    std::function<void(const std::string& path)> make;
    Outcome outcome;
};

void WriteZeroPng(const std::string& path)
{
    PngSpec spec;
    spec.width = spec.height = kSide;
    spec.bitDepth = 16;
    spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    spec.level = 9;
    ASSERT_TRUE(WritePng(path, spec, [](int, unsigned char* row) { std::fill_n(row, kSide * 8, 0); }));
}

void WriteZeroTiff(const std::string& path, int samples)
{
    TiffSpec spec;
    spec.width = spec.height = kSide;
    spec.samples = samples;
    spec.photometric = samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    spec.compression = COMPRESSION_ADOBE_DEFLATE;
    spec.rowsPerStrip = 512; // the writer holds a strip; one of the whole page is above this process's limit
    ASSERT_TRUE(WriteTiff(path, spec, [samples](int, unsigned char* row) { std::fill_n(row, kSide * samples, 0); }));
}

// The largest picture a core (OS/2) header can declare top-down, read by Qt
// only: it cannot tell the size before it allocates.
std::string CoreHeaderBmp()
{
    std::string bmp = "BM";
    auto le = [&bmp](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    le(27, 4);
    le(0, 4);
    le(26, 4);
    le(12, 4);
    le(10759, 2);
    le(static_cast<std::uint16_t>(-12800), 2);
    le(1, 2);
    le(24, 2);
    return bmp + '\0';
}

// A logical screen of 100 megapixels and one pixel of picture.
std::string LargeScreenGif()
{
    std::string gif = "GIF89a";
    gif += {static_cast<char>(kSide & 0xFF), static_cast<char>(kSide >> 8), static_cast<char>(kSide & 0xFF),
            static_cast<char>(kSide >> 8), '\x80', 0, 0};
    gif += std::string("\0\0\0\xFF\xFF\xFF", 6);
    gif += std::string(",\0\0\0\0\x01\0\x01\0\0", 10);
    gif += std::string("\x02\x02\x44\x01\0;", 6);
    return gif;
}

const HostileFile kFiles[] = {
    {"scans-at-the-limit.jpg",
     [](const std::string& p) {
         const int scans = static_cast<int>(kMaxJpegScanBlocks / (kSide / 8 * (kSide / 8)));
         WriteFileBytes(p, testsupport::ProgressiveArithmeticJpeg(kSide, kSide, testsupport::DistinctScans(scans)));
     },
     Outcome::Taken},
    {"scans-past-the-limit.jpg",
     [](const std::string& p) {
         const int scans = static_cast<int>(kMaxJpegScanBlocks / (kSide / 8 * (kSide / 8))) + 1;
         WriteFileBytes(p, testsupport::ProgressiveArithmeticJpeg(kSide, kSide, testsupport::DistinctScans(scans)));
     },
     Outcome::Refused},
    {"one-scan-1000-times.jpg",
     [](const std::string& p) {
         WriteFileBytes(p, testsupport::ProgressiveArithmeticJpeg(kSide, kSide, testsupport::RepeatedScans(1000)));
     },
     Outcome::Refused},
    {"core-header-top-down.bmp", [](const std::string& p) { WriteFileBytes(p, CoreHeaderBmp()); },
     Outcome::RefusedAtOnce},
    {"large-screen.gif", [](const std::string& p) { WriteFileBytes(p, LargeScreenGif()); }, Outcome::Taken},
    {"16-bit-rgba.png", WriteZeroPng, Outcome::Taken},
    {"deflate-grey.tif", [](const std::string& p) { WriteZeroTiff(p, 1); }, Outcome::Taken},
    {"deflate-colour.tif", [](const std::string& p) { WriteZeroTiff(p, 3); }, Outcome::Taken},
};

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
    for (const HostileFile& f : kFiles) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.name);
        f.make(path);
        const std::string out = dir.file("saved.jpg");
        const ToolCost save = MeasureTool("docprobe", {"save", path, out}, kProbeEnvironment);
        EXPECT_EQ(save.exitCode, f.outcome == Outcome::Taken ? 0 : 1);
        if (f.outcome == Outcome::Taken) {
            const JpegHeader saved = ReadJpegHeader(testsupport::ReadFileBytes(out));
            EXPECT_EQ(saved.width, kSide);
            EXPECT_EQ(saved.height, kSide);
        }
        ExpectWithinTheGoal(save, f.outcome, std::string("save ") + f.name);
        // JPEG files go into the PDF as they are, undecoded.
        const ToolCost pdf = MeasureTool("docprobe", {"pdf", dir.file("pages.pdf"), path}, kProbeEnvironment);
        ExpectWithinTheGoal(pdf, f.outcome, std::string("pdf ") + f.name);
        std::filesystem::remove(out);
        std::filesystem::remove(dir.file("pages.pdf"));
        std::filesystem::remove(path);
    }
}
