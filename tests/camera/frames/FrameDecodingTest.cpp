/*
 * Checks decoding of raw YUY2 and of MJPG camera frames into packed BGR pixels. YUY2 output is
 * compared byte for byte with a plain reference formula, over all input values and over awkward
 * sizes. MJPG output is compared with OpenCV's reading of the same frame, including frames sent
 * without Huffman tables. Throughout, refused input must leave the destination as it was, and
 * guard bytes of 0xAB behind the buffer reveal writes past the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/frames/FrameDecoding.h"
#include "imaging/DeskScene.h"
#include "imaging/formats/JpegCodec.h"

namespace {

// The camera formula as written, in plain int arithmetic.
cv::Vec3b Reference(int y, int u, int v)
{
    // Fixed-point arithmetic scaled by 256, with 128 added for rounding and the result in the
    // order blue, green, red. For Y, U, V = 81, 90, 240 the terms are 65, -38 and 112: blue sums
    // to -110, which shifts to -1 and is clamped to 0, and red is 65306 >> 8 = 255.
    const int c = y - 16, d = u - 128, e = v - 128;
    auto clamp = [](int x) { return static_cast<uchar>(x < 0 ? 0 : x > 255 ? 255 : x); };
    return {clamp((298 * c + 516 * d + 128) >> 8), clamp((298 * c - 100 * d - 208 * e + 128) >> 8),
            clamp((298 * c + 409 * e + 128) >> 8)};
}

// The expected picture of YUY2 bytes; a half group at the end has V = 128.
cv::Mat ReferencePicture(const std::vector<unsigned char>& yuy2, int width, int height)
{
    cv::Mat out(height, width, CV_8UC3);
    auto* px = out.ptr<cv::Vec3b>();
    // Two pixels share four bytes, Y U Y V. Groups run on across row ends, so the index is over
    // the whole picture. With 7 x 3 = 21 pixels there are 42 bytes, and the last group has a Y and
    // a U at 40 and 41 but no V.
    for (int i = 0; i < width * height; ++i) {
        const std::size_t group = static_cast<std::size_t>(i / 2) * 4;
        const int v = group + 3 < yuy2.size() ? yuy2[group + 3] : 128;
        px[i] = Reference(yuy2[2 * static_cast<std::size_t>(i)], yuy2[group + 1], v);
    }
    return out;
}

// The fixed seed makes the noise the same on every run, so a failure can be repeated; the upper
// bound 256 is exclusive.
std::vector<unsigned char> NoisyYuy2(int pixels, unsigned seed)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(pixels) * 2);
    cv::RNG rng(seed);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(rng.uniform(0, 256));
    return bytes;
}

TEST(DecodeYuy2ToBgr, KnownColours)
{
    struct Case {
        const char* name;
        unsigned char y, u, v;
        cv::Vec3b bgr;
    };
    const Case cases[] = {
        {"black", 16, 128, 128, {0, 0, 0}},
        {"white after clamping", 235, 128, 128, {255, 255, 255}},
        {"red lands in the third byte", 81, 90, 240, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        const unsigned char yuy2[4] = {c.y, c.u, c.y, c.v};
        unsigned char bgr[6] = {};
        ASSERT_TRUE(DecodeYuy2ToBgr(yuy2, 2, 1, 4, bgr)) << c.name;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(bgr[i], c.bgr[i % 3]) << c.name << " byte " << i;
    }
}

// The fast form splits the formula's terms; every Y, U and V must still give
// the formula's bytes, on both pixels of a pair.
TEST(DecodeYuy2ToBgr, EveryInputGivesTheFormulasBytes)
{
    std::vector<unsigned char> yuy2(256 * 256 * 4);
    std::vector<unsigned char> bgr(256 * 256 * 6);
    // One picture of 512 x 256 holds 65536 pairs, one for each U and V. The second pixel gets 255
    // - y, so over the loop both positions see all Y values, and as the two are never equal,
    // swapped pixels would show.
    for (int y = 0; y < 256; ++y) {
        std::size_t k = 0;
        for (int u = 0; u < 256; ++u)
            for (int v = 0; v < 256; ++v) {
                yuy2[k++] = static_cast<unsigned char>(y);
                yuy2[k++] = static_cast<unsigned char>(u);
                yuy2[k++] = static_cast<unsigned char>(255 - y);
                yuy2[k++] = static_cast<unsigned char>(v);
            }
        ASSERT_TRUE(DecodeYuy2ToBgr(yuy2.data(), 512, 256, yuy2.size(), bgr.data()));
        const cv::Mat expected = ReferencePicture(yuy2, 512, 256);
        ASSERT_EQ(std::memcmp(bgr.data(), expected.data, bgr.size()), 0) << "Y = " << y;
    }
}

TEST(DecodeYuy2ToBgr, WritesExactlyTheFrame)
{
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        {"whole blocks and a tail of pairs", 130, 3},
        {"odd pixel count ends in half a group", 7, 3},
        {"one pixel", 1, 1},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> yuy2 = NoisyYuy2(c.width * c.height, 5);
        const std::size_t size = static_cast<std::size_t>(c.width) * c.height * 3;
        // The 16 extra bytes are guards: a decoder working in blocks could write past the end and
        // still get the picture right.
        std::vector<unsigned char> bgr(size + 16, 0xAB);
        ASSERT_TRUE(DecodeYuy2ToBgr(yuy2.data(), c.width, c.height, yuy2.size(), bgr.data())) << c.name;
        const cv::Mat expected = ReferencePicture(yuy2, c.width, c.height);
        EXPECT_EQ(std::memcmp(bgr.data(), expected.data, size), 0) << c.name;
        EXPECT_EQ(std::vector<unsigned char>(bgr.begin() + static_cast<long>(size), bgr.end()),
                  std::vector<unsigned char>(16, 0xAB))
            << c.name << ": written past the frame";
    }
}

TEST(DecodeYuy2ToBgr, RefusesAFrameOfTheWrongLength)
{
    const std::vector<unsigned char> yuy2 = NoisyYuy2(16, 1);
    struct Case {
        const char* name;
        const unsigned char* bytes;
        int width, height;
        std::size_t length;
    };
    const Case cases[] = {
        {"one byte short", yuy2.data(), 4, 4, 31},
        {"one byte over", yuy2.data(), 4, 4, 33},
        {"the buffer's capacity, not the frame's", yuy2.data(), 4, 2, 32},
        {"no width", yuy2.data(), 0, 4, 0},
        {"negative height", yuy2.data(), 4, -4, 32},
        {"no bytes", nullptr, 4, 4, 32},
    };
    // A 4 x 4 frame needs exactly 4 * 4 * 2 = 32 bytes. The case without width passes length 0,
    // which agrees with its size, so the dimensions need a check of their own. Refusal must come
    // before reading, as 33 is more than the source holds.
    for (const Case& c : cases) {
        std::vector<unsigned char> bgr(64, 0xAB);
        EXPECT_FALSE(DecodeYuy2ToBgr(c.bytes, c.width, c.height, c.length, bgr.data())) << c.name;
        EXPECT_EQ(bgr, std::vector<unsigned char>(64, 0xAB)) << c.name;
    }
}

TEST(DecodeYuy2ToMat, StillOfOddSizeBecomesAPackedPicture)
{
    const std::vector<unsigned char> yuy2 = NoisyYuy2(9, 3);
    cv::Mat still;
    ASSERT_TRUE(DecodeYuy2ToMat(yuy2.data(), 3, 3, yuy2.size(), still));
    ASSERT_EQ(still.type(), CV_8UC3);
    ASSERT_EQ(still.size(), cv::Size(3, 3));
    EXPECT_EQ(cv::norm(still, ReferencePicture(yuy2, 3, 3), cv::NORM_INF), 0);

    const uchar* buffer = still.data;
    const std::vector<unsigned char> next = NoisyYuy2(9, 4);
    ASSERT_TRUE(DecodeYuy2ToMat(next.data(), 3, 3, next.size(), still));
    EXPECT_EQ(still.data, buffer) << "same size: the buffer is reused";
    EXPECT_EQ(cv::norm(still, ReferencePicture(next, 3, 3), cv::NORM_INF), 0);

    // Two bytes too many are refused, and the still keeps both its buffer and its last picture.
    const cv::Mat before = still.clone();
    EXPECT_FALSE(DecodeYuy2ToMat(next.data(), 3, 3, next.size() + 2, still));
    EXPECT_EQ(still.data, buffer);
    EXPECT_EQ(cv::norm(still, before, cv::NORM_INF), 0);
}

std::vector<unsigned char> Encode(const cv::Mat& image, int quality)
{
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (!EncodeJpegToMemory(&buffer, &size, image, 96, 96, quality))
        return {};
    // The encoder hands over a buffer that is released with free, so the bytes are copied out
    // first. A failed encoding gives an empty vector.
    std::vector<unsigned char> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// The frame as many UVC cameras send it: the same data without its DHT
// segments, the decoder having to know the standard tables.
std::vector<unsigned char> WithoutHuffmanTables(const std::vector<unsigned char>& jpeg)
{
    // The first two bytes are the start marker, which has no length field, so they are copied
    // before the segment loop.
    std::vector<unsigned char> out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const int marker = jpeg[i + 1];
        if (marker == 0xDA) {  // start of scan: the rest is entropy-coded data
            out.insert(out.end(), jpeg.begin() + static_cast<long>(i), jpeg.end());
            return out;
        }
        // The length is stored high byte first and counts itself but not the two marker bytes,
        // hence the 2 added: length bytes 0x00 0x10 mean 18 bytes in all. A wrong step here would
        // land inside a segment and end the loop with an empty result.
        const std::size_t segment = 2 + (static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3]);
        if (marker != 0xC4)
            out.insert(out.end(), jpeg.begin() + static_cast<long>(i), jpeg.begin() + static_cast<long>(i + segment));
        i += segment;
    }
    return {};
}

bool HasHuffmanTables(const std::vector<unsigned char>& jpeg)
{
    // Compressed scan data cannot imitate this marker, since an 0xFF there is followed by a zero
    // or a restart marker.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4)
            return true;
    return false;
}

cv::Mat Scene()
{
    return deskscene::Frame(cv::Size(320, 240), deskscene::RotatedQuad({160, 120}, {180, 130}, -12));
}

TEST(DecodeMjpgToBgr, ColourFrameMatchesTheSceneWithinJpegTolerance)
{
    const cv::Mat scene = Scene();
    const std::vector<unsigned char> jpeg = Encode(scene, 85);
    std::vector<unsigned char> bgr(scene.total() * 3);
    int width = 0, height = 0, step = 0;
    ASSERT_TRUE(DecodeMjpgToBgr(jpeg.data(), jpeg.size(), bgr.data(), bgr.size(), width, height, step));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(step, 960);
    const cv::Mat decoded(height, width, CV_8UC3, bgr.data());
    // About 3.7 here; blue and red swapped would give about 19.
    EXPECT_LT(cv::norm(decoded, scene, cv::NORM_L1) / static_cast<double>(bgr.size()), 5.0);
}

TEST(DecodeMjpgToBgr, FramesAsLibjpegReadsThemOrRefused)
{
    const cv::Mat scene = Scene();
    cv::Mat grey;
    cv::cvtColor(scene, grey, cv::COLOR_BGR2GRAY);
    const std::vector<unsigned char> colour = Encode(scene, 85);
    const std::vector<unsigned char> greyJpeg = Encode(grey, 85);
    const std::vector<unsigned char> bare = WithoutHuffmanTables(colour);
    ASSERT_TRUE(HasHuffmanTables(colour));
    ASSERT_FALSE(bare.empty());
    ASSERT_FALSE(HasHuffmanTables(bare));
    // The headers survive in this half, so the frame looks valid at first and runs out only in its
    // compressed data.
    const std::vector<unsigned char> cut(colour.begin(), colour.begin() + static_cast<long>(colour.size() / 2));
    const std::vector<unsigned char> noise = NoisyYuy2(2000, 9);
    const std::size_t frame = scene.total() * 3;

    struct Case {
        const char* name;
        const std::vector<unsigned char>& jpeg;
        std::size_t capacity;
        const std::vector<unsigned char>* readAs;  // what libjpeg shows; null: refused
    };
    // The frame without tables is expected to read like the full one, as only the tables were
    // removed and the standard ones must fill in.
    const Case cases[] = {
        {"colour frame", colour, frame, &colour},
        {"grey frame comes out in three channels", greyJpeg, frame, &greyJpeg},
        {"frame without Huffman tables", bare, frame, &colour},
        {"destination larger than the frame", colour, frame + 1000, &colour},
        {"frame larger than the destination", colour, frame - 1, nullptr},
        {"cut off", cut, frame, nullptr},
        {"not a JPEG", noise, frame, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bgr(c.capacity + 16, 0xAB);
        int width = -1, height = -1, step = -1;
        const bool ok = DecodeMjpgToBgr(c.jpeg.data(), c.jpeg.size(), bgr.data(), c.capacity, width, height, step);
        if (!c.readAs) {
            EXPECT_FALSE(ok) << c.name;
            // This holds for the cut frame too, so a partly decoded picture must not reach the
            // destination, and the sizes keep their initial -1.
            EXPECT_EQ(bgr, std::vector<unsigned char>(bgr.size(), 0xAB)) << c.name << ": destination touched";
            EXPECT_EQ(width, -1) << c.name;
            continue;
        }
        ASSERT_TRUE(ok) << c.name;
        // The match must be exact here, with no JPEG tolerance, because both sides decode the same
        // compressed data.
        const cv::Mat expected = cv::imdecode(*c.readAs, cv::IMREAD_COLOR);
        ASSERT_EQ(expected.size(), cv::Size(width, height)) << c.name;
        EXPECT_EQ(step, width * 3) << c.name;
        EXPECT_EQ(cv::norm(cv::Mat(height, width, CV_8UC3, bgr.data()), expected, cv::NORM_INF), 0) << c.name;
        // This is the first byte behind the picture, whether it falls in the guard or in the spare
        // room of a larger destination.
        EXPECT_EQ(bgr[frame], 0xAB) << c.name << ": written past the picture";
    }
}

} // namespace
