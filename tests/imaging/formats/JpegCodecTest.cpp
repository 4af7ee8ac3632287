/*
 * Takes pictures through the JPEG codec and back, checking both what comes out and what is
 * refused. A picture is encoded to a file or to memory, then read by the codec's own decoder, by
 * OpenCV or by a header parser, so that a mistake made the same way in both directions still
 * shows. The refusal tests feed damaged, oversized or wrongly ordered data and expect an empty
 * picture or false, with older files left alone. The last test stops a long decode from another
 * thread through a shared atomic flag.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "imaging/ImagingTestSupport.h"
#include "imaging/formats/JpegCodec.h"
#include "support/CraftedJpeg.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

using namespace imagingtest;
using testsupport::FileSizeLimit;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Copies the encoder's buffer into a string and releases it with std::free, so callers own
// nothing. A refusal by the encoder comes back as an empty string, which is why tests that go on
// to use the bytes check for that first.
std::string Encode(const cv::Mat& image, int xDpi = 96, int yDpi = 96, int quality = 80)
{
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    if (!EncodeJpegToMemory(&buf, &size, image, xDpi, yDpi, quality))
        return {};
    std::string bytes(reinterpret_cast<char*>(buf), size);
    std::free(buf);
    return bytes;
}

// An empty picture is the sign of failure here. The flag is handed over as a pointer, so the
// caller must keep it alive until the decode returns.
cv::Mat Decode(const std::string& bytes, const std::atomic<bool>* stop = nullptr)
{
    return DecodeJpegToMat(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), stop);
}

// libjpeg's own progressive coding, through OpenCV's writer.
std::string EncodeProgressive(const cv::Mat& image)
{
    std::vector<uchar> bytes;
    EXPECT_TRUE(cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(JpegCodec, DensityInDotsPerInchReadBackByLibjpeg)
{
    struct Case {
        int xDpi, yDpi, wantX, wantY;
    };
    // The density fields hold 16 bits.
    for (const Case& c : {Case{300, 200, 300, 200}, Case{70000, 96, 70000 % 65536, 96}}) {
        TempDir dir;
        const std::string path = dir.file("page.jpg");
        std::string converted;
        ASSERT_TRUE(SaveJpegWithDpi(NoisyImage(640, 480, CV_8UC3), W(path), c.xDpi, c.yDpi, 80, &converted));
        EXPECT_EQ(converted, path);
        JpegHeader h = ReadJpegHeader(ReadFileBytes(path));
        ASSERT_TRUE(h.ok);
        EXPECT_TRUE(h.jfif);
        // Unit 1 is dots per inch in the JFIF header. With another unit the same numbers would
        // mean a different print size.
        EXPECT_EQ(h.densityUnit, 1);
        EXPECT_EQ(h.xDensity, c.wantX);
        EXPECT_EQ(h.yDensity, c.wantY);
        EXPECT_EQ(h.components, 3);
        EXPECT_EQ(h.width, 640);
        EXPECT_EQ(h.height, 480);
    }
}

TEST(JpegCodec, FileAndMemoryHoldTheSameBytes)
{
    TempDir dir;
    // Neither side is a multiple of 8 or 16 (333 = 20 x 16 + 13, 217 = 13 x 16 + 9), so partly
    // filled blocks at the right and bottom edges are compared too.
    cv::Mat image = NoisyImage(333, 217, CV_8UC3, 7);
    ASSERT_TRUE(SaveJpegWithDpi(image, W(dir.file("a.jpg")), 150, 150, 90));
    const std::string memory = Encode(image, 150, 150, 90);
    ASSERT_FALSE(memory.empty());
    // Equal bytes mean that both ways out use the same tables, sampling and density, not merely
    // that the pictures look alike.
    EXPECT_EQ(ReadFileBytes(dir.file("a.jpg")), memory);
}

TEST(JpegCodec, GreyStaysOneChannel)
{
    cv::Mat grey(120, 90, CV_8UC1, cv::Scalar(77));
    const std::string bytes = Encode(grey);
    EXPECT_EQ(ReadJpegHeader(bytes).components, 1);
    cv::Mat back = Decode(bytes);
    ASSERT_EQ(back.type(), CV_8UC1);
    EXPECT_EQ(back.size(), grey.size());
    // JPEG is lossy, so even a flat grey may come back a level or two away.
    EXPECT_NEAR(back.at<uchar>(60, 45), 77, 2);
}

TEST(JpegCodec, ColourOrderSurvivesBothWays)
{
    cv::Mat image = RedBlue(128, 64);
    TempDir dir;
    ASSERT_TRUE(SaveJpegWithDpi(image, W(dir.file("c.jpg")), 96, 96, 95));
    // OpenCV reads the file independently. If the codec swapped red and blue both when writing and
    // when reading, its own round trip would hide the error, but imread would show it.
    for (const cv::Mat& back : {cv::imread(dir.file("c.jpg"), cv::IMREAD_UNCHANGED),
                                Decode(ReadFileBytes(dir.file("c.jpg")))}) {
        ASSERT_EQ(back.type(), CV_8UC3);
        // Columns 16 and 112 of 128 lie far from the middle, where the two colours meet and
        // coarser chroma samples could blend them. Channel 2 is red and channel 0 blue.
        cv::Vec3b red = back.at<cv::Vec3b>(32, 16);
        cv::Vec3b blue = back.at<cv::Vec3b>(32, 112);
        EXPECT_GT(red[2], 240);
        EXPECT_LT(red[0], 15);
        EXPECT_GT(blue[0], 240);
        EXPECT_LT(blue[2], 15);
    }
}

TEST(JpegCodec, RowsOfAViewAreWrittenWithoutItsNeighbours)
{
    // A region of a bigger picture has a row step larger than its width.
    cv::Mat big(100, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    // The view's rows hold 60 x 3 = 180 bytes but start 200 x 3 = 600 bytes apart. A writer that
    // took the rows as packed would pick up white from outside the black region and lift the mean.
    big(cv::Rect(50, 20, 60, 40)).setTo(cv::Scalar(0, 0, 0));
    cv::Mat back = Decode(Encode(big(cv::Rect(50, 20, 60, 40)), 96, 96, 95));
    ASSERT_EQ(back.size(), cv::Size(60, 40));
    EXPECT_LT(cv::mean(back)[0], 5.0);
}

TEST(JpegCodec, BadInputDecodesToNothing)
{
    const std::string good = Encode(NoisyImage(200, 150, CV_8UC3));
    ASSERT_FALSE(good.empty());
    std::string huge = Encode(cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)));
    // Claim 20000 x 20000 in the frame header (400 megapixels).
    const size_t sof = huge.find("\xFF\xC0", 2);
    ASSERT_NE(sof, std::string::npos);
    // After the two marker bytes come two of length and one of precision, so the height sits at
    // offsets 5 and 6 and the width at 7 and 8, high byte first. 20000 is 0x4E20, giving 0x4E and
    // 0x20 for both.
    huge[sof + 5] = huge[sof + 7] = static_cast<char>(20000 >> 8);
    huge[sof + 6] = huge[sof + 8] = static_cast<char>(20000 & 0xFF);

    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 200)},
        {"garbage", std::string(5000, '\x5A')},
        {"one byte", std::string(1, '\xFF')},
        {"CMYK", MakeCmykJpeg(40, 30)},
        {"above the picture-size cap", huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty bytes would also decode to nothing, so a fixture that failed to build must not
        // count as a refusal.
        ASSERT_FALSE(c.bytes.empty());
        EXPECT_TRUE(Decode(c.bytes).empty());
    }
    EXPECT_TRUE(DecodeJpegToMat(nullptr, 100).empty());
    // The undamaged picture still decodes, so the cut versions above failed because of the cut.
    EXPECT_FALSE(Decode(good).empty());
}

TEST(JpegCodec, UnusableImagesAreRefused)
{
    TempDir dir;
    // An empty picture, four channels, 16-bit samples and two channels. The last one's pixels are
    // left unset, as its type alone is reason to refuse it.
    const cv::Mat cases[] = {cv::Mat(), cv::Mat(10, 10, CV_8UC4, cv::Scalar::all(1)),
                             cv::Mat(10, 10, CV_16UC1, cv::Scalar::all(1)), cv::Mat(10, 10, CV_8UC2)};
    for (const cv::Mat& image : cases) {
        EXPECT_FALSE(SaveJpegWithDpi(image, W(dir.file("x.jpg")), 96, 96, 80));
        // Starts as a non-null dummy to show that a refusal resets the pointer. A caller that
        // frees it regardless would otherwise free an address it never got from the encoder.
        unsigned char* buf = reinterpret_cast<unsigned char*>(1);
        unsigned long size = 1;
        EXPECT_FALSE(EncodeJpegToMemory(&buf, &size, image, 96, 96, 80));
        EXPECT_EQ(buf, nullptr);
    }
    EXPECT_EQ(ListFolder(dir.str()), "");
}

TEST(JpegCodec, WriteFailuresReturnFalseAndKeepTheOldFile)
{
    cv::Mat image = NoisyImage(640, 480, CV_8UC3);
    // A device that is always full: the codec's write error comes back as false.
    EXPECT_FALSE(SaveJpegWithDpi(image, L"/dev/full", 96, 96, 80));

    TempDir dir;
    const std::string path = dir.file("scan.jpg");
    WriteFileBytes(path, "older picture");
    {
        // The limit lasts to the end of this block, so the checks after it run without it.
        FileSizeLimit limit(4096); // the disk fills up in the middle of the picture
        EXPECT_FALSE(SaveJpegWithDpi(image, W(path), 96, 96, 80));
    }
    EXPECT_EQ(ReadFileBytes(path), "older picture");
    // The listing also shows that no half-written file stays beside the old one.
    EXPECT_EQ(ListFolder(dir.str()), "scan.jpg\n");

    // The folders are the caller's business; none is made here.
    EXPECT_FALSE(SaveJpegWithDpi(image, W(dir.file("missing/scan.jpg")), 96, 96, 80));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    // A regular file where the folder should be.
    EXPECT_FALSE(SaveJpegWithDpi(image, W(dir.file("scan.jpg/inner.jpg")), 96, 96, 80));
    EXPECT_EQ(ReadFileBytes(path), "older picture");
}

TEST(JpegCodec, ScansAreBoundedAndAScanOutOfTurnIsRefused)
{
    using testsupport::DistinctScans;
    using testsupport::ProgressiveArithmeticJpeg;
    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;
    };
    // The braces give first coefficient, last coefficient, previous bit position and new bit
    // position. {0,0,0,1} sends the DC value without its lowest bit; a proper refinement would
    // follow as {0,0,1,0}, so {0,0,0,0} starts the coefficient over and is refused.
    const Case cases[] = {
        {"libjpeg's progression, colour", EncodeProgressive(NoisyImage(200, 150, CV_8UC3)), true},
        {"libjpeg's progression, grey", EncodeProgressive(NoisyImage(200, 150, CV_8UC1)), true},
        {"as many scans as allowed", ProgressiveArithmeticJpeg(64, 48, DistinctScans(kMaxJpegScans)), true},
        {"one scan more", ProgressiveArithmeticJpeg(64, 48, DistinctScans(kMaxJpegScans + 1)), false},
        {"the same scan a thousand times", ProgressiveArithmeticJpeg(64, 48, testsupport::RepeatedScans(1000)), false},
        {"a bit of the DC coefficient again", ProgressiveArithmeticJpeg(64, 48, {{0, 0, 0, 1}, {0, 0, 0, 0}}), false},
        {"AC coefficients before the DC one", ProgressiveArithmeticJpeg(64, 48, {{1, 63, 0, 0}, {0, 0, 0, 0}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both decoding entry points must give the same verdict, and the error text must be filled
        // exactly when there is no picture.
        EXPECT_EQ(Decode(c.bytes).empty(), !c.decodes);
        std::string error;
        EXPECT_EQ(DecodeJpegPicture(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), &error)
                      .empty(),
                  !c.decodes);
        EXPECT_EQ(error.empty(), c.decodes) << error;
    }
}

TEST(JpegCodec, AStopSignalEndsADecodeInProgress)
{
    const std::string good = Encode(NoisyImage(200, 150, CV_8UC3));
    std::atomic<bool> stop{true};
    EXPECT_TRUE(Decode(good, &stop).empty());
    // The same bytes decode once the flag is cleared, so the empty result above came from the
    // signal.
    stop = false;
    EXPECT_FALSE(Decode(good, &stop).empty());

    // Scans over 64 megapixels, within the limits: a second or more of work.
    const std::string heavy =
        testsupport::ProgressiveArithmeticJpeg(8000, 8000, testsupport::DistinctScans(24));
    // Starts non-empty, so that the check for an empty result can't pass merely because nothing
    // was assigned.
    cv::Mat result(1, 1, CV_8UC1);
    std::chrono::steady_clock::time_point ended;
    std::thread decoder([&] {
        result = Decode(heavy, &stop);
        ended = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto signalled = std::chrono::steady_clock::now();
    stop = true;
    // The decoder thread writes the result and the end time without a lock; they may be read only
    // after this join.
    decoder.join();
    EXPECT_TRUE(result.empty()) << "the decode ran to its end";
    // The signal is seen between rows; the time is a hang check only: before
    // its first row the library clears the picture's coefficients, hundreds
    // of megabytes that a busy machine takes seconds over.
    EXPECT_LT(ended - signalled, std::chrono::seconds(30));
}
