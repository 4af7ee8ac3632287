/*
 * Builds picture files in a temporary directory, reads them back and compares the pixels with a
 * reference: OpenCV's, Qt's or libtiff's reading of the same file, or known pixels. The helpers at
 * the top append byte fields, assemble whole files and make repeatable noise, so a test can state
 * a layout and get a file of it. Many tests walk a table of cases under SCOPED_TRACE, so a failure
 * names its case. Refusals are judged by the error text, which must hold the cause. Limits are
 * tested with files that declare much and hold little, or that sit just on either side of the
 * limit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include <QImage>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>
#include <tiffio.h>

#include "imaging/ImagingTestSupport.h"
#include "imaging/PictureFixtures.h"
#include "imaging/formats/ImageWriters.h"
#include "imaging/formats/JpegCodec.h"
#include "imaging/formats/PdfWriter.h"
#include "imaging/formats/PictureReader.h"
#include "support/CraftedJpeg.h"
#include "support/GifFile.h"
#include "support/TempDir.h"

using namespace imagingtest;
using testsupport::JpegScan;
using testsupport::GifLayout;
using testsupport::MakeGif;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Most significant byte first: 0x59a66a95 is appended as 59 a6 6a 95. Sun raster headers, PNG
// lengths and checksums and the big-endian EXIF block need this order.
void PutBe32(std::string& s, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

// Least significant byte first, cut to the given number of bytes: 42 in 2 bytes gives 2A 00, and
// higher bits are dropped. The count must not pass 4, because shifting a 32-bit value by 32 or
// more is undefined.
void PutLe(std::string& s, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Pictures written by OpenCV and by Qt, for a reader to read back.
void WriteWithOpenCv(const std::string& path, const cv::Mat& image)
{
    // OpenCV picks the encoder from the path's extension. ASSERT_TRUE returns from this helper
    // alone, so after a failed write the calling test still goes on.
    ASSERT_TRUE(cv::imwrite(path, image)) << path;
}

void WriteWithQt(const std::string& path, const QImage& image)
{
    ASSERT_TRUE(image.save(QString::fromStdString(path))) << path;
}

// Three colours in blocks 5 pixels wide and 3 high: the pixel at x 12, y 7 has index (2 + 2) % 3 =
// 1, the second colour. The width of 37 is no multiple of 4, so its BMP rows carry padding that
// the reader must skip.
QImage ColourPalettePicture()
{
    QImage image(37, 21, QImage::Format_Indexed8);
    // The table has to be in place before the pixels are set, since QImage refuses an index that
    // has no entry.
    image.setColorTable({qRgb(200, 30, 10), qRgb(0, 90, 250), qRgb(20, 220, 40)});
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, static_cast<uint>((x / 5 + y / 3) % 3));
    return image;
}

// The BMP OpenCV writes, bottom row first, stored top row first instead
// (negative height), as some programs write it.
std::string TopDownBmp(const std::string& bottomUp)
{
    // The copy keeps the headers. Rows are taken from the untouched input, so overwriting the copy
    // cannot spoil a row that is still to be moved.
    std::string out = bottomUp;
    // Goes through unsigned char because a plain char of 0x80 or more can be negative and would
    // fill the higher bits with ones.
    const auto le32 = [&](size_t at) {
        return std::uint32_t(static_cast<unsigned char>(out[at])) |
               std::uint32_t(static_cast<unsigned char>(out[at + 1])) << 8 |
               std::uint32_t(static_cast<unsigned char>(out[at + 2])) << 16 |
               std::uint32_t(static_cast<unsigned char>(out[at + 3])) << 24;
    };
    // The pixels' offset is at byte 10, the width at 18, the height at 22 and the bits per pixel
    // at 28. The height must be positive here, as it is in a bottom-up file.
    const size_t offset = le32(10);
    const int width = static_cast<int>(le32(18));
    const int height = static_cast<int>(le32(22));
    const int bits = static_cast<unsigned char>(out[28]);
    // Rows are padded to 4 bytes: 41 pixels of 24 bits are 984 bits, and (984 + 31) / 32 * 4 gives
    // 124 bytes for 123 of colour.
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    for (int r = 0; r < height; ++r)
        out.replace(offset + stride * r, stride, bottomUp, offset + stride * (height - 1 - r), stride);
    std::string negative;
    // Two's complement in 4 bytes: -23 is stored as E9 FF FF FF. Replacing 4 bytes by 4 keeps the
    // later offsets valid.
    PutLe(negative, static_cast<std::uint32_t>(-height), 4);
    out.replace(22, 4, negative);
    return out;
}

// Sun raster files as other programs write them: every type and depth the
// format has. rows are the stored rows, already padded to 16 bits.
std::string SunRaster(int width, int height, int depth, int type, const std::string& map, const std::string& rows)
{
    // Eight big-endian words make a header of 32 bytes; the colour map and the rows follow. The
    // map's length is the last word, bytes 28 to 31, which the test of damaged files patches.
    // Width, height and depth must fit the rows passed in, because the data length is simply taken
    // from them.
    std::string s;
    PutBe32(s, 0x59a66a95);
    PutBe32(s, static_cast<std::uint32_t>(width));
    PutBe32(s, static_cast<std::uint32_t>(height));
    PutBe32(s, static_cast<std::uint32_t>(depth));
    PutBe32(s, static_cast<std::uint32_t>(rows.size()));
    PutBe32(s, static_cast<std::uint32_t>(type));
    PutBe32(s, map.empty() ? 0 : 1);
    PutBe32(s, static_cast<std::uint32_t>(map.size()));
    return s + map + rows;
}

// Rows of width x height, padded to 16 bits.
std::string SunRows(int width, int height, int bytesPerPixel)
{
    // Rounds up to an even count: 13 pixels of 3 bytes are 39, stored as 40, and 13 of 1 byte are
    // stored as 14. The padding byte stays zero.
    const int rowBytes = (width * bytesPerPixel + 1) & ~1;
    std::string rows(static_cast<size_t>(rowBytes) * height, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * bytesPerPixel; ++x)
            rows[static_cast<size_t>(y * rowBytes + x)] = static_cast<char>((x / 2 + y) * 37);
    return rows;
}

// One bit per pixel, highest bit first, set where x + y is a multiple of 3. 21 pixels need 3 bytes
// and get 4, since rows are padded to 16 bits; x = 9 sits in byte 1 under the mask 0x40. The test
// that reads this back repeats the rule to know which pixels are black.
std::string Bitonal(int width, int height)
{
    const int rowBytes = ((width + 15) / 16) * 2;
    std::string rows(static_cast<size_t>(rowBytes) * height, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x + y) % 3 == 0)
                rows[static_cast<size_t>(y * rowBytes + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    return rows;
}

// The reds of all entries come first, then the greens, then the blues. Each channel has its own
// factor, so entry 1 is the colour 87, 116, 145, and swapped channels or a map read as triples
// would show.
std::string ColourMap(int entries)
{
    std::string map;
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < entries; ++i)
            map += static_cast<char>((i * (channel + 3) * 29) & 0xFF);
    return map;
}

// Equal channels make the picture grey though it has a map, and the levels run backwards: index 10
// means level 245. A reader that took the indices for levels would give the negative and fail.
std::string GreyMap()
{
    std::string map;
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 256; ++i)
            map += static_cast<char>(255 - i);
    return map;
}

// Type and size are asserted first because cv::norm throws on matrices that do not match. NORM_INF
// is the largest difference in any channel of any pixel, so a tolerance of 1 allows rounding
// everywhere but not a single sample off by 2. Without the check for an empty reference, two
// failed reads could agree.
void ExpectSamePicture(const cv::Mat& got, const cv::Mat& want, double tolerance)
{
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.type(), want.type());
    ASSERT_EQ(got.size(), want.size());
    EXPECT_LE(cv::norm(got, want, cv::NORM_INF), tolerance);
}

// Writes the bytes as the file and reads it: no picture, and an error that
// names the file and gives the cause. The path written.
std::string ExpectRefused(const TempDir& dir, const char* file, const std::string& bytes, const std::string& cause)
{
    const std::string path = dir.file(file);
    WriteFileBytes(path, bytes);
    // The checks below are EXPECT because ASSERT works only in functions that return void, and
    // this one hands back the path.
    std::string error;
    EXPECT_TRUE(ReadPictureFile(path, &error).empty());
    // With a start of 0, rfind can match only at the very beginning, so a result of 0 means that
    // the message opens with the path.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(cause), std::string::npos) << error;
    return path;
}

// A JPEG with an EXIF block whose orientation tag holds the value, put right
// after the start marker.
std::string WithOrientation(const std::string& jpeg, int orientation)
{
    // A minimal big-endian TIFF of 26 bytes: 8 of header, a directory with its count and one
    // 12-byte entry, and the 4-byte end link. Pieces holding zero bytes are given with their
    // lengths, as a plain literal would stop at the first zero.
    std::string tiff = "MM";
    tiff += std::string("\x00\x2A", 2);
    PutBe32(tiff, 8);                          // the first directory
    tiff += std::string("\x00\x01", 2);        // one entry:
    tiff += std::string("\x01\x12\x00\x03", 4); // orientation, a 16-bit value
    PutBe32(tiff, 1);
    // A 16-bit value stands in the first two of the entry's four value bytes, so the field reads
    // 0, orientation, 0, 0.
    tiff += static_cast<char>(0);
    tiff += static_cast<char>(orientation);
    tiff += std::string(2, '\0');
    PutBe32(tiff, 0); // no next directory
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    std::string segment = "\xFF\xE1";
    // The length is big-endian and counts its own two bytes but not the marker: 6 + 26 bytes of
    // payload give 34.
    segment += static_cast<char>(((payload.size() + 2) >> 8) & 0xFF);
    segment += static_cast<char>((payload.size() + 2) & 0xFF);
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

// Bytes that differ from row to row and sample to sample.
unsigned char NoiseByte(int y, size_t i)
{
    // The remainder term breaks the even steps of the two products. Row 2, byte 3 gives 262 + 213
    // + 6 = 481, which is 225 in 8 bits. The result depends on the arguments alone, so a test can
    // work out a byte again or write the same picture twice.
    return static_cast<unsigned char>((y * 131 + static_cast<int>(i) * 71 + (static_cast<int>(i) * y) % 13) & 0xFF);
}

// The count is captured by value because the returned maker is called after this function has
// ended. It is in bytes, not pixels, so callers work it out from width, samples and depth; too
// small a count would leave the end of the row unwritten.
RowMaker NoiseRows(size_t rowBytes)
{
    return [rowBytes](int y, unsigned char* row) {
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = NoiseByte(y, i);
    };
}

// Rows of XYZ (samples 3) or Y (samples 1) floats between 0.05 and 0.95,
// for SGILog pages.
RowMaker XyzRows(int width, int samples)
{
    // Noise bytes taken directly as floats could be NaN or far out of range, so they are scaled:
    // byte 51 gives 0.05 + 0.9 * 0.2 = 0.23. memcpy puts the four bytes in place without needing
    // the row pointer to be aligned for a float.
    return [width, samples](int y, unsigned char* row) {
        for (int i = 0; i < width * samples; ++i) {
            const float v = 0.05f + 0.9f * static_cast<float>(NoiseByte(y, static_cast<size_t>(i))) / 255.0f;
            std::memcpy(row + 4 * i, &v, sizeof v);
        }
    };
}

} // namespace

// The reference is read from the same file, so lossy formats compare decoder with decoder and not
// with the source picture. IMREAD_ANYCOLOR brings deep samples to 8 bits but keeps grey as one
// channel, so the type check in ExpectSamePicture also fixes how many channels the reader must
// return.
TEST(PictureReader, ReadsWhatOpenCvReadsAsOpenCvReadsIt)
{
    // Declared before the table because the top-down case captures it by reference.
    TempDir dir;
    struct Case {
        const char* file;
        std::function<void(const std::string&)> make;
        double tolerance; // 16-bit samples are rounded, not cut, to 8 bits
    };
    const Case cases[] = {
        {"colour.png", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC3)); }, 0},
        {"grey.png", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC1)); }, 0},
        {"deep.png", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_16UC3)); }, 1},
        {"deep-grey.png", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_16UC1)); }, 1},
        {"transparent.png", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC4)); }, 0},
        {"palette.png", [](auto& p) { WriteWithQt(p, ColourPalettePicture()); }, 0},
        {"odd-width.bmp", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC3)); }, 0},
        {"grey.bmp", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC1)); }, 0},
        {"palette.bmp", [](auto& p) { WriteWithQt(p, ColourPalettePicture()); }, 0},
        {"32-bit.bmp",
         [](auto& p) { WriteWithQt(p, ColourPalettePicture().convertToFormat(QImage::Format_ARGB32)); }, 0},
        {"top-down.bmp",
         [&](auto& p) {
             // Written as an ordinary bottom-up file first, since TopDownBmp works on the finished
             // file's bytes.
             WriteWithOpenCv(dir.file("bottom-up.bmp"), NoisyImage(41, 23, CV_8UC3));
             WriteFileBytes(p, TopDownBmp(ReadFileBytes(dir.file("bottom-up.bmp"))));
         },
         0},
        {"colour.ppm", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC3)); }, 0},
        {"grey.pgm", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC1)); }, 0},
        {"colour.ras", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC3)); }, 0},
        {"colour.tif", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC3)); }, 0},
        {"grey.tif", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC1)); }, 0},
        {"bilevel.tif",
         [](auto& p) { ASSERT_EQ(SaveImageFile(NoisyImage(41, 23, CV_8UC3), W(p), 2, 200, 200, 80), 0); }, 0},
        {"photo.jpg", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC3)); }, 0},
        {"grey.jpg", [](auto& p) { WriteWithOpenCv(p, NoisyImage(41, 23, CV_8UC1)); }, 0},
        // CMYK stored inverted, as Adobe's programs write it.
        {"cmyk.jpg", [](auto& p) { WriteFileBytes(p, MakeCmykJpeg(40, 30)); }, 2},
        // The kind comes from the content, not the name.
        {"png-named.jpg", [](auto& p) { WriteWithOpenCv(p + ".png", NoisyImage(41, 23, CV_8UC3));
                                        // imwrite needs the .png ending to choose its encoder, so
                                        // the file is moved to the misleading name only after it
                                        // is written.
                                        std::filesystem::rename(p + ".png", p); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        c.make(path);
        // A marker text: a successful read must leave the caller's error string alone.
        std::string error = "untouched";
        const cv::Mat got = ReadPictureFile(path, &error);
        ExpectSamePicture(got, cv::imread(path, cv::IMREAD_ANYCOLOR), c.tolerance);
        EXPECT_EQ(error, "untouched");
        // The program's form: always three channels.
        const cv::Mat bgr = LoadImageFileToMat(W(path));
        ASSERT_EQ(bgr.type(), CV_8UC3);
        ExpectSamePicture(bgr, cv::imread(path, cv::IMREAD_COLOR), c.tolerance);
    }
}

// The table's cases are compared with OpenCV at no tolerance, the later ones with known pixels.
// The width of 13 is odd, so the 8-bit and 24-bit rows have a padding byte. One path serves the
// whole test, each write replacing the file before it.
TEST(PictureReader, SunRasterOfTheTypesOpenCvRead)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"24-bit", SunRaster(13, 5, 24, 1, "", SunRows(13, 5, 3))},
        {"32-bit", SunRaster(13, 5, 32, 1, "", SunRows(13, 5, 4))},
        {"8-bit colour map, old type", SunRaster(13, 5, 8, 0, ColourMap(256), SunRows(13, 5, 1))},
        {"8-bit grey map", SunRaster(13, 5, 8, 1, GreyMap(), SunRows(13, 5, 1))},
    };
    TempDir dir;
    const std::string path = dir.file("picture.ras");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, c.bytes);
        ExpectSamePicture(ReadPictureFile(path), cv::imread(path, cv::IMREAD_ANYCOLOR), 0);
    }

    // Where OpenCV's reader gives black: 8 bits without a map, as OpenCV
    // wrote grey pictures, are grey levels; 1 bit without a map is black
    // where set.
    const cv::Mat grey = NoisyImage(41, 23, CV_8UC1);
    WriteWithOpenCv(path, grey);
    ExpectSamePicture(ReadPictureFile(path), grey, 0);
    // Rows of 21 pixels take 32 bits, so a reader that ignored the padding would start the second
    // row 11 bits early.
    WriteFileBytes(path, SunRaster(21, 5, 1, 1, "", Bitonal(21, 5)));
    const cv::Mat bits = ReadPictureFile(path);
    ASSERT_EQ(bits.type(), CV_8UC1);
    ASSERT_EQ(bits.size(), cv::Size(21, 5));
    // The same rule as in Bitonal: x 4, y 2 sums to 6, a multiple of 3, so that bit is set and the
    // pixel must be 0.
    for (int y = 0; y < bits.rows; ++y)
        for (int x = 0; x < bits.cols; ++x)
            ASSERT_EQ(bits.at<uchar>(y, x), (x + y) % 3 == 0 ? 0 : 255) << x << "," << y;

    // The run-length and red-first types OpenCV refused stay refused.
    for (int type : {2, 3}) {
        // The rows are plain, not encoded for the type, so the refusal has to come from the type
        // field in the header, and the message must name it.
        WriteFileBytes(path, SunRaster(13, 5, 24, type, "", SunRows(13, 5, 3)));
        std::string error;
        EXPECT_TRUE(ReadPictureFile(path, &error).empty());
        EXPECT_NE(error.find("type " + std::to_string(type)), std::string::npos) << error;
    }
}

TEST(PictureReader, ExifOrientationTurnsJpegsUprightAsOpenCvDoes)
{
    TempDir dir;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Not square and not symmetric, so each of the eight orientations differs.
    cv::Mat picture = RedBlue(48, 32);
    picture(cv::Rect(0, 0, 16, 8)).setTo(cv::Scalar(0, 255, 0));
    ASSERT_TRUE(EncodeJpegToMemory(&buffer, &size, picture, 96, 96, 95));
    // Copied into a string before the encoder's buffer is freed; the copy is then the base for all
    // eight files.
    const std::string jpeg(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string path = dir.file("turned.jpg");
        WriteFileBytes(path, WithOrientation(jpeg, orientation));
        const cv::Mat want = cv::imread(path, cv::IMREAD_COLOR);
        // Orientations 5 to 8 swap the axes, so the 48 x 32 picture must come back 32 wide.
        // Checking the reference matters: if OpenCV ignored the tag, two unturned pictures would
        // match.
        ASSERT_EQ(want.cols, orientation >= 5 ? 32 : 48) << "OpenCV applies the tag";
        ExpectSamePicture(ReadPictureFile(path), want, 0);
    }
}

// The stored samples are cyan, magenta, yellow and black, in that order. A colour is (255 - ink) *
// (255 - black) / 255: with yellow 255 and black 128, blue is 0 and green and red are 127. The
// cases with the marker store 255 minus those samples and must give the same colours, so a reader
// that treated both kinds alike would fail one of them.
TEST(PictureReader, CmykJpegsAreInvertedOnlyWhereTheirAdobeMarkerSaysSo)
{
    struct Case {
        const char* name;
        std::array<unsigned char, 4> stored;
        bool adobe;
        cv::Vec3b bgr;
    };
    const Case cases[] = {
        {"plain cyan", {255, 0, 0, 0}, false, {255, 255, 0}},
        {"Adobe cyan", {0, 255, 255, 255}, true, {255, 255, 0}},
        {"plain yellow, half black", {0, 0, 255, 128}, false, {0, 127, 127}},
        {"Adobe yellow, half black", {255, 255, 0, 127}, true, {0, 127, 127}},
    };
    TempDir dir;
    const std::string path = dir.file("cmyk.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, MakeSolidCmykJpeg(24, 16, c.stored, c.adobe));
        const cv::Mat got = ReadPictureFile(path);
        ASSERT_EQ(got.type(), CV_8UC3);
        // Row 8, column 12 is the middle of the 24 x 16 picture. One pixel is enough for a solid
        // colour, and the tolerance of 3 covers JPEG loss.
        const cv::Vec3b pixel = got.at<cv::Vec3b>(8, 12);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pixel[i], c.bgr[i], 3) << i;
    }
}

// The left half has index 0, the right half index 1 above and 2 below, and the three matrix probes
// take one pixel from each area.
TEST(PictureReader, GifPicturesLoadForMergesAndTiles)
{
    TempDir dir;
    const std::array<std::array<std::uint8_t, 3>, 4> palette{{{250, 0, 0}, {0, 0, 250}, {0, 200, 0}, {9, 9, 9}}};
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            indices.push_back(static_cast<std::uint8_t>(x < 5 ? 0 : (y < 3 ? 1 : 2)));
    const std::string path = dir.file("picture.gif");
    WriteFileBytes(path, MakeGif(10, 6, palette, indices));

    const cv::Mat image = LoadImageFileToMat(W(path));
    ASSERT_EQ(image.type(), CV_8UC3);
    ASSERT_EQ(image.size(), cv::Size(10, 6));
    // Mat::at takes the row before the column and the pixel holds blue first, so the palette's red
    // 250, 0, 0 is expected as 0, 0, 250.
    EXPECT_EQ(image.at<cv::Vec3b>(4, 1), cv::Vec3b(0, 0, 250));
    EXPECT_EQ(image.at<cv::Vec3b>(1, 8), cv::Vec3b(250, 0, 0));
    EXPECT_EQ(image.at<cv::Vec3b>(5, 9), cv::Vec3b(0, 200, 0));

    const QImage tile = LoadPictureFile(W(path));
    ASSERT_EQ(tile.size(), QSize(10, 6));
    // pixelColor takes x before y, so this is the top right area again, now in red, green, blue
    // order.
    EXPECT_EQ(tile.pixelColor(8, 1), QColor(0, 0, 250));
}

// The files declare 16000 x 8000 = 128,000,000 pixels and hold next to none of them. All must give
// the same message about size, so the check has to come before the pixel data is decoded;
// otherwise a file would be reported as cut short or damaged.
TEST(PictureReader, HugeDeclaredSizesAreRefusedFromTheHeader)
{
    // 128 megapixels: above our cap, below the limits Qt's readers and the
    // formats have of their own, so our cap is what refuses.
    constexpr std::uint32_t kWide = 16000, kHigh = 8000;
    // JPEG: a small picture whose frame header claims the size.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(EncodeJpegToMemory(&buffer, &size, cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)), 96, 96, 80));
    std::string jpeg(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    // After the 2-byte frame marker come a 2-byte length and 1 byte of precision, so the height is
    // at 5 and the width at 7, both big-endian: 8000 is 1F 40 and 16000 is 3E 80. The search
    // begins after the 2-byte start marker.
    const size_t sof = jpeg.find("\xFF\xC0", 2);
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = static_cast<char>(kHigh >> 8);
    jpeg[sof + 6] = static_cast<char>(kHigh & 0xFF);
    jpeg[sof + 7] = static_cast<char>(kWide >> 8);
    jpeg[sof + 8] = static_cast<char>(kWide & 0xFF);

    // PNG: the signature, a header chunk and the start of the data, each
    // with its checksum.
    std::string png = "\x89PNG\r\n\x1a\n";
    // The length counts the data without the 4-letter type, hence the minus 4, while the checksum
    // covers both.
    auto chunk = [&png](const std::string& typeAndData) {
        PutBe32(png, static_cast<std::uint32_t>(typeAndData.size() - 4));
        png += typeAndData;
        PutBe32(png, Crc32(typeAndData));
    };
    std::string ihdr = "IHDR";
    PutBe32(ihdr, kWide);
    PutBe32(ihdr, kHigh);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    chunk(ihdr);
    chunk(std::string("IDAT\x78\x9c\x63\x60", 8));

    // BMP: the headers only, uncompressed 24-bit (ours) and run-length 8-bit (Qt's).
    auto bmp = [&](int bits, int compression) {
        std::string b = "BM";
        // The pixels start at 54 + 1024 = 1078: 14 bytes of file header, 40 of info header and
        // room for 256 colours of 4 bytes. The 24-bit file has the same gap, so one layout serves
        // both.
        PutLe(b, 54 + 1024, 4);
        PutLe(b, 0, 4);
        PutLe(b, 54 + 1024, 4);
        PutLe(b, 40, 4);
        PutLe(b, kWide, 4);
        PutLe(b, kHigh, 4);
        PutLe(b, 1, 2);
        PutLe(b, static_cast<std::uint32_t>(bits), 2);
        PutLe(b, static_cast<std::uint32_t>(compression), 4);
        // The 20 bytes left of the info header, the 1024 of the colour table and 64 of pixel data.
        b += std::string(20 + 1024 + 64, '\0');
        return b;
    };

    // TIFF: one directory of 8-bit grey in one strip, with a few bytes of it.
    std::string tiff = "II";
    PutLe(tiff, 42, 2);
    PutLe(tiff, 8, 4);
    // Tag, type (3 is 16-bit, 4 is 32-bit) and value, in the rising order of tags that TIFF
    // demands. The byte count of 128,000,000 fits its 32-bit field.
    const std::uint32_t entries[][3] = {
        {256, 4, kWide}, {257, 4, kHigh}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
        {273, 4, 200},   {277, 3, 1},     {278, 4, kHigh}, {279, 4, kWide * kHigh},
    };
    PutLe(tiff, std::size(entries), 2);
    for (const auto& e : entries) {
        PutLe(tiff, e[0], 2);
        PutLe(tiff, e[1], 2);
        PutLe(tiff, 1, 4);
        // A 16-bit value may be written as 4 bytes here because in little-endian order it fills
        // the first two, where TIFF expects it.
        PutLe(tiff, e[2], 4);
    }
    PutLe(tiff, 0, 4);
    // Header, count, nine entries and end link are 8 + 2 + 108 + 4 = 122 bytes. This fills the
    // file up to the strip's offset of 200 and adds 64 bytes of strip.
    tiff += std::string(200 - tiff.size() + 64, '\x55');

    // GIF: the screen and the frame, or the frame alone on a small screen.
    auto gif = [&](std::initializer_list<size_t> sizesAt) {
        // The screen's size is at byte 6. The frame's is at 30, after 13 bytes of signature and
        // screen descriptor, 12 of a four-colour table, the separator and 4 of position. Both are
        // little-endian.
        std::string g = MakeGif(4, 2, {}, std::vector<std::uint8_t>(8, 0));
        for (size_t at : sizesAt) {
            g[at] = static_cast<char>(kWide & 0xFF);
            g[at + 1] = static_cast<char>(kWide >> 8);
            g[at + 2] = static_cast<char>(kHigh & 0xFF);
            g[at + 3] = static_cast<char>(kHigh >> 8);
        }
        return g;
    };

    // A core (OS/2) header stored top-down, which Qt's reader cannot size.
    std::string coreBmp = "BM";
    PutLe(coreBmp, 27, 4);
    PutLe(coreBmp, 0, 4);
    PutLe(coreBmp, 26, 4);
    PutLe(coreBmp, 12, 4);
    PutLe(coreBmp, kWide, 2);
    // Top-down means a negative height, here in 16 bits: -8000 becomes 57536, stored as C0 E0.
    PutLe(coreBmp, static_cast<std::uint16_t>(-static_cast<int>(kHigh)), 2);
    PutLe(coreBmp, 1, 2);
    PutLe(coreBmp, 24, 2);
    coreBmp += '\0';

    struct Case {
        const char* file;
        std::string bytes;
    };
    const Case cases[] = {
        {"huge.jpg", jpeg},
        {"huge.png", png},
        {"huge.bmp", bmp(24, 0)},
        {"huge-rle.bmp", bmp(8, 1)},
        {"huge.tif", tiff},
        {"huge.ras", SunRaster(static_cast<int>(kWide), static_cast<int>(kHigh), 24, 1, "", std::string(64, '\0'))},
        {"huge.gif", gif({6, 30})},
        {"huge-frame.gif", gif({30})},
        {"huge-core.bmp", coreBmp},
        {"huge.pgm", "P5 16000 8000 255\n" + std::string(64, '\0')},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path =
            ExpectRefused(dir, c.file, c.bytes, "16000 x 8000 pixels is more than the 100000000 accepted");
        // The loaders built for the program must refuse the same files, one with an empty matrix
        // and the other with a null image.
        EXPECT_TRUE(LoadImageFileToMat(W(path)).empty());
        EXPECT_TRUE(LoadPictureFile(W(path)).isNull());
        // A PDF page is re-encoded through the same reader; a JPEG file goes
        // in as it stands only once the reader has taken its header.
        const std::string pdf = dir.file("page.pdf");
        EXPECT_EQ(MakePdfFromImages(pdf, {path}), 1);
        std::filesystem::remove(pdf);
    }
}

// The cut cases start from whole files, so the cut is their only damage. Taking 10 bytes off the
// BMP and the Sun raster falls inside the last stored row, which is 124 bytes long. The PGM
// declares 40 x 30 = 1200 samples and has 100.
TEST(PictureReader, DamagedFilesGiveNothingAndSayWhy)
{
    TempDir dir;
    WriteWithOpenCv(dir.file("whole.bmp"), NoisyImage(41, 23, CV_8UC3));
    WriteWithOpenCv(dir.file("whole.ras"), NoisyImage(41, 23, CV_8UC3));
    WriteWithOpenCv(dir.file("whole.tif"), NoisyImage(41, 23, CV_8UC3));
    WriteWithOpenCv(dir.file("whole.png"), NoisyImage(41, 23, CV_8UC3));
    const std::string bmp = ReadFileBytes(dir.file("whole.bmp"));
    const std::string ras = ReadFileBytes(dir.file("whole.ras"));
    const std::string tif = ReadFileBytes(dir.file("whole.tif"));
    const std::string png = ReadFileBytes(dir.file("whole.png"));
    std::vector<std::uint8_t> indices(60 * 40);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(i * 7 % 4);
    const std::string gif = MakeGif(60, 40, {}, indices);
    std::string badMap = SunRaster(13, 5, 8, 1, ColourMap(256), SunRows(13, 5, 1));
    // Byte 31 is the low byte of the map length, which goes from 768 to 773 while the map itself
    // stays 768 bytes long.
    badMap[31] = 5; // a map size that is no multiple of three

    struct Case {
        const char* file;
        std::string bytes;
        const char* cause;
    };
    const Case cases[] = {
        {"cut.bmp", bmp.substr(0, bmp.size() - 10), "cut short"},
        {"cut.ras", ras.substr(0, ras.size() - 10), "cut short"},
        {"bad-map.ras", badMap, "colour map"},
        {"cut.tif", tif.substr(0, tif.size() / 2), "TIFF"},
        {"cut.png", png.substr(0, png.size() / 2), ""},
        {"empty.png", "", ""},
        {"garbage.jpg", std::string(300, '\x11'), ""},
        {"cut.gif", gif.substr(0, gif.size() / 2), "GIF"},
        {"short.pgm", "P5 40 30 255\n" + std::string(100, '\x40'), "cut short"},
        {"picture.xpm", "/* XPM */\nstatic char* p[] = {\"1 1 1 1\", \"a c #000000\", \"a\"};\n",
         "not a kind of picture read here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ExpectRefused(dir, c.file, c.bytes, c.cause);
    }
    std::string error;
    EXPECT_TRUE(ReadPictureFile(dir.file("missing.png"), &error).empty());
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // This path is the directory itself. It exists, so it needs a message other than the one for a
    // missing file.
    EXPECT_TRUE(ReadPictureFile(dir.str(), &error).empty());
    EXPECT_NE(error.find("not a file"), std::string::npos) << error;
}

// Each page is read twice, by ReadTiffPages for the reference and by ReadPictureFile. The cases of
// several bands have at least 2100 x 1700 = 3,570,000 pixels, more than one band, so the joins
// between bands are compared too.
TEST(PictureReader, TiffLayoutsReadAsLibtiffsOwnReaderReadsThem)
{
    // Colour maps: 16-bit entries, and the 8-bit ones some writers store.
    std::vector<std::uint16_t> map16, map8;
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 256; ++i) {
            // Entries go channel by channel, as TIFF stores them. Those of map8 stay below 256,
            // and that is how libtiff tells an 8-bit map from a 16-bit one.
            map16.push_back(static_cast<std::uint16_t>((i * (channel + 5) * 977) & 0xFFFF));
            map8.push_back(static_cast<std::uint16_t>((i * (channel + 2) * 37) & 0xFF));
        }
    // 16 entries a channel for 4-bit samples. The largest is 15 * 4000 + 2 * 999 = 61998, which
    // still fits 16 bits.
    std::vector<std::uint16_t> map4;
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 16; ++i)
            map4.push_back(static_cast<std::uint16_t>(i * 4000 + channel * 999));
    struct Case {
        const char* name;
        TiffSpec spec;
        int channels;
        double tolerance; // 16-bit samples and our CMYK products are rounded where libtiff cuts
        RowMaker rows = {}; // noise when not given
    };
    // The base size is awkward on purpose of the cases: at 45 pixels, 1-bit and 4-bit rows end
    // inside a byte and tiles of 16 or 32 run past the page's edge, and 37 rows in strips of 7
    // leave a last strip of 2.
    auto spec = [](int bits, int samples, int photometric, int compression) {
        TiffSpec t;
        t.width = 45;
        t.height = 37;
        t.bits = bits;
        t.samples = samples;
        t.photometric = photometric;
        t.compression = compression;
        return t;
    };
    // Takes the spec by value and returns the changed copy, so a case stays a single expression in
    // the table.
    auto with = [](TiffSpec t, auto change) {
        change(t);
        return t;
    };
    const Case cases[] = {
        {"grey, deflate, strips of 7 rows",
         with(spec(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE), [](TiffSpec& t) { t.rowsPerStrip = 7; }),
         1, 0},
        {"grey, 16-bit", spec(16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE), 1, 1},
        {"grey, 4-bit, white is zero", spec(4, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW), 1, 0},
        {"bilevel, Group 4, white is zero", spec(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4), 1, 0},
        {"grey with alpha",
         with(spec(8, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE), [](TiffSpec& t) { t.extraSamples = 1; }), 3, 0},
        {"RGB, LZW, tiles of 16", with(spec(8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW), [](TiffSpec& t) { t.tileSide = 16; }),
         3, 0},
        {"grey, tiles of 32", with(spec(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE), [](TiffSpec& t) { t.tileSide = 32; }),
         1, 0},
        {"RGB, 16-bit", spec(16, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE), 3, 1},
        {"palette, 16-bit map", with(spec(8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE), [&](TiffSpec& t) { t.colourMap = map16; }),
         3, 0},
        {"palette, 8-bit map", with(spec(8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE), [&](TiffSpec& t) { t.colourMap = map8; }),
         3, 0},
        {"palette, 4-bit", with(spec(4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS), [&](TiffSpec& t) { t.colourMap = map4; }),
         3, 0},
        {"YCbCr, JPEG", with(spec(8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG), [](TiffSpec& t) { t.rowsPerStrip = 16; }),
         3, 0},
        {"RGB, JPEG", with(spec(8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG), [](TiffSpec& t) { t.rowsPerStrip = 24; }), 3, 0},
        {"grey, JPEG, tiles of 32",
         with(spec(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG), [](TiffSpec& t) { t.tileSide = 32; }), 1, 0},
        {"grey, JPEG, white is zero", spec(8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_JPEG), 1, 0},
        {"CMYK, JPEG", spec(8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_JPEG), 3, 1},
        {"RGB in separate planes",
         with(spec(8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE), [](TiffSpec& t) { t.planar = PLANARCONFIG_SEPARATE; }), 3, 0},
        {"CMYK", spec(8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW), 3, 0},
        {"stored bottom-up", with(spec(8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE), [](TiffSpec& t) { t.orientation = 4; }),
         3, 0},
        {"stored mirrored", with(spec(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE), [](TiffSpec& t) { t.orientation = 2; }),
         1, 0},
        {"stored turned, read as its twin",
         with(spec(8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE), [](TiffSpec& t) { t.orientation = 7; }), 3, 0},
        {"stored bottom-up, through the RGBA reader in several bands",
         with(spec(8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW),
              [](TiffSpec& t) {
                  // 4,410,000 pixels, and 2100 rows in strips of 64 leave a last strip of 52.
                  t.width = t.height = 2100;
                  t.orientation = 3;
                  t.rowsPerStrip = 64;
              }),
         3, 0},
        // libtiff converts every pixel of these through floating point; we
        // feed its conversions a band at a time, decoding each strip or
        // tile once, however tall (a band is some 3 megapixels).
        {"CIE L*a*b*, deflate", spec(8, 3, PHOTOMETRIC_CIELAB, COMPRESSION_ADOBE_DEFLATE), 3, 0},
        {"CIE L*a*b*, 16-bit", spec(16, 3, PHOTOMETRIC_CIELAB, COMPRESSION_NONE), 3, 0},
        {"CIE L*a*b* in one strip of several bands",
         with(spec(8, 3, PHOTOMETRIC_CIELAB, COMPRESSION_ADOBE_DEFLATE), [](TiffSpec& t) { t.width = 2100; t.height = 1700; }),
         3, 0},
        {"LogLuv", spec(32, 3, PHOTOMETRIC_LOGLUV, COMPRESSION_SGILOG), 3, 0, XyzRows(45, 3)},
        {"LogLuv in one strip of several bands",
         with(spec(32, 3, PHOTOMETRIC_LOGLUV, COMPRESSION_SGILOG), [](TiffSpec& t) { t.width = 2100; t.height = 1700; }), 3,
         0, XyzRows(2100, 3)},
        {"LogL", spec(32, 1, PHOTOMETRIC_LOGL, COMPRESSION_SGILOG), 3, 0, XyzRows(45, 1)},
        {"RGB with alpha in separate planes, one strip of several bands",
         with(spec(8, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE),
              [](TiffSpec& t) {
                  // In separate planes red, green, blue and alpha each have their own strip, so
                  // one band of pixels draws on four strips.
                  t.width = 2100;
                  t.height = 1700;
                  t.planar = PLANARCONFIG_SEPARATE;
                  t.extraSamples = 1;
              }),
         3, 0},
        {"YCbCr subsampled 2 x 2, one strip of several bands",
         with(spec(8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_NONE), [](TiffSpec& t) { t.width = 2101; t.height = 1700; }),
         3, 0},
        {"CMYK in tiles of 16", with(spec(8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW), [](TiffSpec& t) { t.tileSide = 16; }),
         3, 0},
        {"CMYK in tiles of several bands, cut at the page's edges",
         with(spec(8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW),
              [](TiffSpec& t) {
                  // Two tiles cover the page: the second holds 52 columns of it, and both reach
                  // 348 rows below its end. What lies outside the page must not show in the
                  // picture.
                  t.width = 2100;
                  t.height = 1700;
                  t.tileSide = 2048;
              }),
         3, 0},
    };
    TempDir dir;
    const std::string path = dir.file("page.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With separate planes a stored row holds one sample per pixel, otherwise all of them.
        // Rounding up to whole bytes gives 6 for 45 one-bit pixels.
        const int rowSamples = c.spec.planar == PLANARCONFIG_SEPARATE ? 1 : c.spec.samples;
        const size_t rowBytes = (static_cast<size_t>(c.spec.width) * rowSamples * c.spec.bits + 7) / 8;
        ASSERT_TRUE(WriteTiff(path, c.spec, c.rows ? c.rows : NoiseRows(rowBytes)));
        const std::vector<TiffPage> pages = ReadTiffPages(path);
        ASSERT_EQ(pages.size(), 1u);
        // The reference has colour channels for grey pages as well. Where the reader must return a
        // single channel, one is taken from the reference; on a grey page they are equal.
        cv::Mat want = pages[0].pixels;
        if (c.channels == 1)
            cv::extractChannel(want, want, 2);
        std::string error = "untouched";
        ExpectSamePicture(ReadPictureFile(path, &error), want, c.tolerance);
        EXPECT_EQ(error, "untouched");
    }
}

// The channels field says what the reader must return, and OpenCV is asked for the same form. A
// palette of greys has to come back as one channel, a palette of colours as three, and alpha is
// dropped in both the grey and the colour case.
TEST(PictureReader, PngLayoutsReadAsOpenCvReadsThem)
{
    const std::vector<std::array<std::uint8_t, 3>> colours = {{200, 30, 10}, {0, 90, 250}, {20, 220, 40}, {9, 9, 9}};
    const std::vector<std::array<std::uint8_t, 3>> greys = {{0, 0, 0}, {80, 80, 80}, {160, 160, 160}, {255, 255, 255}};
    struct Case {
        const char* name;
        PngSpec spec;
        int channels;
        double tolerance; // 16-bit samples are rounded, not cut, to 8 bits
    };
    auto spec = [](int bits, int colourType, bool interlaced, std::vector<std::array<std::uint8_t, 3>> palette = {}) {
        PngSpec p;
        p.width = 43;
        p.height = 29;
        p.bitDepth = bits;
        p.colourType = colourType;
        p.interlaced = interlaced;
        p.palette = std::move(palette);
        return p;
    };
    const Case cases[] = {
        {"colour, interlaced", spec(8, PNG_COLOR_TYPE_RGB, true), 3, 0},
        {"colour with alpha, 16-bit, interlaced", spec(16, PNG_COLOR_TYPE_RGB_ALPHA, true), 3, 1},
        {"grey, 2-bit, interlaced", spec(2, PNG_COLOR_TYPE_GRAY, true), 1, 0},
        {"grey with alpha, 16-bit", spec(16, PNG_COLOR_TYPE_GRAY_ALPHA, false), 1, 1},
        {"palette of colours, 2-bit, interlaced", spec(2, PNG_COLOR_TYPE_PALETTE, true, colours), 3, 0},
        {"palette of greys", spec(8, PNG_COLOR_TYPE_PALETTE, false, greys), 1, 0},
    };
    TempDir dir;
    const std::string path = dir.file("picture.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int samples = c.spec.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                            : c.spec.colourType == PNG_COLOR_TYPE_RGB     ? 3
                            : c.spec.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                           : 1;
        // 43 samples of 2 bits are 86 bits, stored in 11 bytes.
        const size_t rowBytes = (static_cast<size_t>(c.spec.width) * samples * c.spec.bitDepth + 7) / 8;
        RowMaker rows = NoiseRows(rowBytes);
        // An 8-bit index can reach 255 while the palette has four entries, so the noise is brought
        // down to 0 to 3. A 2-bit index cannot leave the palette and keeps the plain noise.
        if (c.spec.colourType == PNG_COLOR_TYPE_PALETTE && c.spec.bitDepth == 8)
            rows = [rowBytes](int y, unsigned char* row) {
                for (size_t i = 0; i < rowBytes; ++i)
                    row[i] = NoiseByte(y, i) % 4;
            };
        ASSERT_TRUE(WritePng(path, c.spec, rows));
        const cv::Mat want = cv::imread(path, c.channels == 1 ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
        std::string error = "untouched";
        ExpectSamePicture(ReadPictureFile(path, &error), want, c.tolerance);
        EXPECT_EQ(error, "untouched");
    }
}

// The frame is 13 x 11. At 9, 4 on a screen of 30 x 20 it ends at 22, 15 and leaves a border
// around it. At 8, 6 on a screen of 17 x 15 it would end at 21, 17, so 4 columns and 2 rows fall
// off the screen.
TEST(PictureReader, GifFramesSitOnTheirScreenAsQtDrawsThem)
{
    const std::array<std::array<std::uint8_t, 3>, 4> palette{{{250, 0, 0}, {0, 0, 250}, {0, 200, 0}, {9, 9, 9}}};
    constexpr int w = 13, h = 11;
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indices.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % 4));
    struct Case {
        const char* name;
        GifLayout layout;
    };
    const Case cases[] = {
        {"interlaced", {0, 0, 0, 0, true, -1, false}},
        {"on a larger screen, with a hole", {30, 20, 9, 4, false, 2, false}},
        {"its own palette, running past the screen", {17, 15, 8, 6, false, -1, true}},
    };
    TempDir dir;
    const std::string path = dir.file("picture.gif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, MakeGif(w, h, palette, indices, c.layout));
        // Qt draws what the frame leaves as transparent black; the program keeps no transparency.
        const QImage drawn = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(drawn.isNull());
        cv::Mat want(drawn.height(), drawn.width(), CV_8UC3);
        // Goes row by row because QImage pads rows to 4 bytes (17 pixels of 3 bytes take 52) and
        // the matrix does not. want.row(y) is a view of the right size and type, so cvtColor
        // writes into want itself. The const_cast serves Mat's constructor; the row is only read.
        for (int y = 0; y < drawn.height(); ++y)
            cv::cvtColor(cv::Mat(1, drawn.width(), CV_8UC3, const_cast<uchar*>(drawn.constScanLine(y))), want.row(y),
                         cv::COLOR_RGB2BGR);
        std::string error = "untouched";
        ExpectSamePicture(ReadPictureFile(path, &error), want, 0);
        EXPECT_EQ(error, "untouched");
    }
}

// Unlike the cut files of other kinds tested above, a JPEG cut in half still gives a picture of
// full size. A file with too many scans gives none.
TEST(PictureReader, JpegScansAreBoundedAndACutFileGivesWhatDecodes)
{
    TempDir dir;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(EncodeJpegToMemory(&buffer, &size, NoisyImage(64, 48, CV_8UC3), 96, 96, 90));
    const std::string jpeg(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);

    // As picture viewers show it: the part that came, the rest grey.
    WriteFileBytes(dir.file("cut.jpg"), jpeg.substr(0, jpeg.size() / 2));
    const cv::Mat cut = ReadPictureFile(dir.file("cut.jpg"));
    ASSERT_EQ(cut.size(), cv::Size(64, 48));
    // Row 0 comes early in the data, so it must match the full decoding exactly. Row 47 is the
    // last, lies beyond the cut and must average about 128.
    const cv::Mat whole = DecodeJpegToMat(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    EXPECT_EQ(cv::norm(cut.row(0), whole.row(0), cv::NORM_INF), 0);
    EXPECT_NEAR(cv::mean(cut.row(47))[0], 128, 2);

    // One scan above the limit, the smallest count that must be refused.
    const std::vector<JpegScan> tooMany = testsupport::DistinctScans(kMaxJpegScans + 1);
    ExpectRefused(dir, "scans.jpg", testsupport::ProgressiveArithmeticJpeg(64, 48, tooMany),
                  "JPEG: more than " + std::to_string(kMaxJpegScans) + " scans");
}

namespace {

// The tags of an 8-bit grey page of the given size, compression and strip
// height.
void GreyPageTags(HandTiff& tiff, std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                  std::uint32_t rowsPerStrip)
{
    // Strip offsets and byte counts are left to the caller, because they depend on where its data
    // lands in the file.
    tiff.Tag(TIFFTAG_IMAGEWIDTH, TIFF_LONG, width);
    tiff.Tag(TIFFTAG_IMAGELENGTH, TIFF_LONG, height);
    tiff.Tag(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 8);
    tiff.Tag(TIFFTAG_COMPRESSION, TIFF_SHORT, compression);
    tiff.Tag(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISBLACK);
    tiff.Tag(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1);
    tiff.Tag(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, rowsPerStrip);
}

} // namespace

TEST(PictureReader, TiffByteCountsLibtiffRepairsAreStillRepaired)
{
    // Uncompressed strips whose byte counts differ though their rows do, as
    // some writers store them: libtiff takes the counts from the page's size.
    const cv::Mat grey = NoisyImage(10, 30, CV_8UC1);
    HandTiff tiff;
    GreyPageTags(tiff, 10, 30, COMPRESSION_NONE, 10);
    // Ten rows of ten pixels make 100 bytes a strip, so the three strips start 100 bytes apart.
    // Taking the 300 bytes as one run needs the matrix to be continuous.
    const std::uint32_t at = tiff.Data(std::string(reinterpret_cast<const char*>(grey.data), grey.total()));
    tiff.Tag(TIFFTAG_STRIPOFFSETS, TIFF_LONG, 3,
             HandTiff::Values(at, 4, 1) + HandTiff::Values(at + 100, 4, 1) + HandTiff::Values(at + 200, 4, 1));
    // The middle count says 50 for a strip of 100 bytes. Taken at its word it would lose rows 15
    // to 19, but the whole picture is demanded, with no error.
    tiff.Tag(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 3,
             HandTiff::Values(100, 4, 1) + HandTiff::Values(50, 4, 1) + HandTiff::Values(100, 4, 1));
    TempDir dir;
    const std::string path = dir.file("counts.tif");
    ASSERT_TRUE(tiff.Write(path));
    std::string error = "untouched";
    ExpectSamePicture(ReadPictureFile(path, &error), grey, 0);
    EXPECT_EQ(error, "untouched");
}

TEST(PictureReader, OldStyleJpegGreyPagesReadAsLibtiffReadsThem)
{
    // As old scanners wrote them: the whole JPEG stream, header included,
    // named by the interchange-format tags and given as the one strip.
    const cv::Mat grey = NoisyImage(40, 24, CV_8UC1);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(EncodeJpegToMemory(&buffer, &size, grey, 96, 96, 90));
    const std::string jpeg(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    HandTiff tiff;
    GreyPageTags(tiff, 40, 24, COMPRESSION_OJPEG, 24);
    tiff.Tag(TIFFTAG_JPEGPROC, TIFF_SHORT, JPEGPROC_BASELINE);
    // One copy of the stream serves both pairs of tags: the strip and the interchange stream have
    // the same offset and length.
    const std::uint32_t at = tiff.Data(jpeg);
    for (const std::uint16_t tag : {TIFFTAG_STRIPOFFSETS, TIFFTAG_JPEGIFOFFSET})
        tiff.Tag(tag, TIFF_LONG, at);
    for (const std::uint16_t tag : {TIFFTAG_STRIPBYTECOUNTS, TIFFTAG_JPEGIFBYTECOUNT})
        tiff.Tag(tag, TIFF_LONG, static_cast<std::uint32_t>(size));
    TempDir dir;
    const std::string path = dir.file("old-style.tif");
    ASSERT_TRUE(tiff.Write(path));

    const std::vector<TiffPage> pages = ReadTiffPages(path);
    ASSERT_EQ(pages.size(), 1u);
    // The reference is itself checked first: it must have pixels and lie within 64 levels of the
    // source, so that two readers failing alike would not go unnoticed.
    ASSERT_FALSE(pages[0].pixels.empty()) << "libtiff reads it";
    cv::Mat want;
    cv::extractChannel(pages[0].pixels, want, 2);
    EXPECT_LE(cv::norm(want, grey, cv::NORM_INF), 64) << "the picture it was made of, through JPEG";
    std::string error = "untouched";
    ExpectSamePicture(ReadPictureFile(path, &error), want, 0);
    EXPECT_EQ(error, "untouched");
}

// With one-row strips the strip count equals the height. The page's share is width x height / 64,
// rounded up: 63 x 70000 / 64 = 68906.25 gives 68907, too few for 70000 strips, while 64 x 70000 /
// 64 is just 70000. For 8 x 65537 the share is near 8192, so the floor of 65536 decides and one
// strip more is refused.
TEST(PictureReader, TiffStripCountsAreBoundedBeforeTheirArraysAreRead)
{
    // One-row strips, as writers give narrow pages: the page's share is a
    // strip for each 64 pixels, so rows of 64 pixels or more may each have
    // theirs; narrower pages take no more than 65536 strips.
    struct Case {
        int width, height;
        const char* refusal; // empty when read
    };
    const Case cases[] = {
        {8, 65536, ""},
        {8, 65537, "TIFF: 65537 strips is more than the 65536 accepted for 8 x 65537 pixels"},
        {64, 70000, ""},
        {63, 70000, "TIFF: 70000 strips is more than the 68907 accepted for 63 x 70000 pixels"},
        {100, 100000, ""},
    };
    TempDir dir;
    const std::string path = dir.file("strips.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TiffSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.rowsPerStrip = 1;
        spec.compression = COMPRESSION_PACKBITS;
        // Runs of a few values a row, which PackBits keeps small.
        const auto value = [](int x, int y) { return static_cast<unsigned char>(y * 7 + x / 25); };
        // Column 30 of row 2 is 14 + 1 = 15. The same function gives the expected pixels below, so
        // writing and checking cannot drift apart.
        ASSERT_TRUE(WriteTiff(path, spec, [&](int y, unsigned char* row) {
            for (int x = 0; x < c.width; ++x)
                row[x] = value(x, y);
        }));
        std::string error;
        const cv::Mat got = ReadPictureFile(path, &error);
        if (*c.refusal) {
            EXPECT_TRUE(got.empty());
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(got.size(), cv::Size(c.width, c.height)) << error;
        ASSERT_EQ(got.type(), CV_8UC1);
        // The first, second, middle and last rows show whether strips landed in their places,
        // without comparing as many as 10 million pixels one by one.
        for (const int y : {0, 1, c.height / 2, c.height - 1})
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(got.at<unsigned char>(y, x), value(x, y)) << x << ", " << y;
    }
}

namespace {

// The described page's tags as libtiff writes them, and every strip or tile
// written raw as the given bytes, through a small buffer whatever their
// declared size: the tags alone then say what the page decodes to.
bool WriteTiffOfRawStriles(const std::string& path, const TiffSpec& spec, const std::string& data)
{
    // The deleter closes the file on each way out, early failures included, and is not called for
    // a null handle.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (!tif)
        return false;
    TIFF* t = tif.get();
    SetTiffPageTags(t, spec);
    if (spec.tileSide > 0) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(spec.tileSide));
        TIFFSetField(t, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(spec.tileSide));
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                     static_cast<std::uint32_t>(spec.rowsPerStrip > 0 ? spec.rowsPerStrip : spec.height));
    }
    if (TIFFWriteBufferSetup(t, nullptr, 1 << 16) != 1)
        return false;
    // With separate planes libtiff's count takes in the strips of all planes: 300 one-row strips
    // in 1000 planes mean 300000 writes.
    const std::uint32_t striles = spec.tileSide > 0 ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    // libtiff's raw writers take a plain void pointer even for data they only write out.
    auto* bytes = const_cast<char*>(data.data());
    for (std::uint32_t i = 0; i < striles; ++i) {
        const tmsize_t written = spec.tileSide > 0 ? TIFFWriteRawTile(t, i, bytes, static_cast<tmsize_t>(data.size()))
                                                   : TIFFWriteRawStrip(t, i, bytes, static_cast<tmsize_t>(data.size()));
        if (written < 0)
            return false;
    }
    // Written here rather than left to TIFFClose, which returns nothing and so could not report a
    // failure.
    return TIFFWriteDirectory(t) == 1;
}

} // namespace

// The limits concern decoded bytes, whatever the file's size. 2000 x 1000 pixels of 1000 samples
// are 2000 MB and 64 x 100 of 65535 are 419 MB. One tile of 1024 x 1024 x 65535 samples is 68718
// MB, more than its page of 1000 x 1000 would be, because a tile is decoded whole. For separate
// planes the strip limit is 65536 for each of the 4 planes read, 262144 together.
TEST(PictureReader, TiffSamplesAndPlanesAreBoundedByWhatIsDecoded)
{
    // Colour samples then extra ones, 8 bits each; separate planes of grey
    // and extra samples.
    auto page = [](int photometric, int samples, int width, int height, int compression) {
        TiffSpec spec;
        spec.width = width;
        spec.height = height;
        spec.photometric = photometric;
        spec.samples = samples;
        // What is left after the colour samples: 4 for CMYK, 3 for RGB, 1 for grey. A CMYK page of
        // 1000 samples has 996 extra ones.
        spec.extraSamples =
            samples - (photometric == PHOTOMETRIC_SEPARATED ? 4 : photometric == PHOTOMETRIC_RGB ? 3 : 1);
        spec.compression = compression;
        return spec;
    };
    auto with = [](TiffSpec t, auto change) {
        change(t);
        return t;
    };
    struct Case {
        const char* name;
        TiffSpec spec;
        const char* refusal; // empty when read as libtiff reads it
        RowMaker rows = {};  // noise when not given
    };
    // libtiff's reader weighs colour by an unassociated alpha, which the
    // loader drops where it reads rows itself: here the alpha is opaque.
    const RowMaker opaqueRows = [](int y, unsigned char* row) {
        // 45 pixels of 64 samples, which is the size of the one case that uses these rows. The
        // alpha is the first sample after red, green and blue: bytes 3, 67, 131 and so on.
        for (size_t i = 0; i < 45 * 64; ++i)
            row[i] = i % 64 == 3 ? 255 : NoiseByte(y, i);
    };
    const Case cases[] = {
        {"CMYK and 996 extra samples in one LZMA strip",
         page(PHOTOMETRIC_SEPARATED, 1000, 2000, 1000, COMPRESSION_LZMA),
         "TIFF: 2000 x 1000 pixels of 1000 samples of 8 bits are 2000 MB to decode, more than the 400 MB accepted"},
        {"RGB and 65532 extra samples in strips of one row",
         with(page(PHOTOMETRIC_RGB, 65535, 64, 100, COMPRESSION_ADOBE_DEFLATE), [](TiffSpec& t) { t.rowsPerStrip = 1; }),
         "TIFF: 64 x 100 pixels of 65535 samples of 8 bits are 419 MB to decode, more than the 400 MB accepted"},
        {"RGB and 65532 extra samples in a tile of 65 GB",
         with(page(PHOTOMETRIC_RGB, 65535, 1000, 1000, COMPRESSION_NONE), [](TiffSpec& t) { t.tileSide = 1024; }),
         "TIFF: 1000 x 1000 pixels of 65535 samples of 8 bits in whole tiles are 68718 MB to decode"},
        {"grey and 999 extra samples in separate planes of one-row strips",
         with(page(PHOTOMETRIC_MINISBLACK, 1000, 8, 300, COMPRESSION_NONE),
              [](TiffSpec& t) {
                  t.planar = PLANARCONFIG_SEPARATE;
                  t.rowsPerStrip = 1;
              }),
         "TIFF: 300000 strips in 1000 planes is more than the 262144 accepted for 8 x 300 pixels in the 4 planes read"},
        {"RGB and 61 extra samples", page(PHOTOMETRIC_RGB, 64, 45, 37, COMPRESSION_ADOBE_DEFLATE), "", opaqueRows},
        {"CMYK and 60 extra samples, tiles of 16",
         with(page(PHOTOMETRIC_SEPARATED, 64, 45, 37, COMPRESSION_LZW), [](TiffSpec& t) { t.tileSide = 16; }), ""},
        {"grey and 999 extra samples in separate planes",
         with(page(PHOTOMETRIC_MINISBLACK, 1000, 45, 37, COMPRESSION_ADOBE_DEFLATE),
              [](TiffSpec& t) { t.planar = PLANARCONFIG_SEPARATE; }),
         ""},
        {"RGB and 997 extra samples in separate planes",
         with(page(PHOTOMETRIC_RGB, 1000, 45, 37, COMPRESSION_ADOBE_DEFLATE),
              [](TiffSpec& t) { t.planar = PLANARCONFIG_SEPARATE; }),
         ""},
    };
    TempDir dir;
    const std::string path = dir.file("samples.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        if (*c.refusal) {
            // 64 bytes per strip or tile are enough, because the refusal has to come from the tags
            // before anything is decoded.
            ASSERT_TRUE(WriteTiffOfRawStriles(path, c.spec, std::string(64, '\0')));
            EXPECT_TRUE(ReadPictureFile(path, &error).empty());
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            continue;
        }
        const int rowSamples = c.spec.planar == PLANARCONFIG_SEPARATE ? 1 : c.spec.samples;
        ASSERT_TRUE(WriteTiff(path, c.spec, c.rows ? c.rows : NoiseRows(static_cast<size_t>(c.spec.width) * rowSamples)));
        const std::vector<TiffPage> pages = ReadTiffPages(path);
        ASSERT_EQ(pages.size(), 1u);
        // No channel is extracted here: a grey page with extra samples is expected in colour
        // channels too, like the grey page with alpha among the layouts above.
        ExpectSamePicture(ReadPictureFile(path, &error), pages[0].pixels, 0);
        EXPECT_EQ(error, "");
    }
}

TEST(PictureReader, NarrowTallBmpsAreReadWhole)
{
    // A column of a million pixels, as Qt writes it: colour in 24 bits and
    // grey with a colour table, each row padded to 4 bytes.
    constexpr int kRows = 1'000'000;
    QImage colour(1, kRows, QImage::Format_RGB888);
    QImage grey(1, kRows, QImage::Format_Indexed8);
    QVector<QRgb> greys;
    for (int i = 0; i < 256; ++i)
        greys.push_back(qRgb(i, i, i));
    // Set before the pixels, as QImage checks each index against the table. 256 entries cover the
    // indices written below.
    grey.setColorTable(greys);
    for (int y = 0; y < kRows; ++y) {
        // The channels spell out the row number, low byte in red: row 999999 is 0F423F in hex and
        // gets red 3F, green 42 and blue 0F. No two rows are alike, so a lost, repeated or
        // misplaced row shows.
        colour.setPixel(0, y, qRgb(y & 0xFF, (y >> 8) & 0xFF, (y >> 16) & 0xFF));
        grey.setPixel(0, y, static_cast<uint>((y * 7) & 0xFF));
    }
    TempDir dir;
    WriteWithQt(dir.file("colour.bmp"), colour);
    WriteWithQt(dir.file("grey.bmp"), grey);
    std::string error;
    const cv::Mat readColour = ReadPictureFile(dir.file("colour.bmp"), &error);
    ASSERT_EQ(readColour.size(), cv::Size(1, kRows)) << error;
    ASSERT_EQ(readColour.type(), CV_8UC3);
    const cv::Mat readGrey = ReadPictureFile(dir.file("grey.bmp"), &error);
    ASSERT_EQ(readGrey.size(), cv::Size(1, kRows)) << error;
    ASSERT_EQ(readGrey.type(), CV_8UC1);
    for (int y = 0; y < kRows; ++y) {
        const QRgb want = colour.pixel(0, y);
        // The matrix holds blue first, so the channels of the Qt pixel are put in reverse order.
        ASSERT_EQ(readColour.at<cv::Vec3b>(y, 0), cv::Vec3b(qBlue(want), qGreen(want), qRed(want))) << y;
        ASSERT_EQ(readGrey.at<unsigned char>(y, 0), (y * 7) & 0xFF) << y;
    }
}

TEST(PictureReader, PngChunksTheLoaderDoesNotUseChangeNothing)
{
    // After the header: chunks libpng knows and would keep (suggested
    // palette, EXIF, time, histogram is for palettes only), one of 2 MB, and
    // a private one; each with its CRC.
    PngSpec spec;
    spec.width = 41;
    spec.height = 23;
    TempDir dir;
    const std::string plain = dir.file("plain.png");
    ASSERT_TRUE(WritePng(plain, spec, NoiseRows(41 * 3)));
    const std::string png = ReadFileBytes(plain);
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string c;
        PutBe32(c, static_cast<std::uint32_t>(data.size()));
        PutBe32(c, Crc32(type + data));
        // The length and the checksum, 4 bytes each, are built together and then split so that
        // type and data go between them.
        return c.substr(0, 4) + type + data + c.substr(4);
    };
    const std::string chunks = chunk("sPLT", std::string("x\0\x08", 3) + std::string(6 * 1000, '\x40')) +
                               chunk("eXIf", "MM\0*" + std::string(2 << 20, '\x11')) +
                               chunk("tIME", std::string("\x07\xE9\x01\x02\x03\x04\x05", 7)) +
                               chunk("oFFs", std::string(9, '\0')) + chunk("prVt", "private");
    // The signature takes 8 bytes and the header chunk 25: 4 of length, 4 of type, 13 of data and
    // 4 of checksum. The added chunks must come after it, since a PNG has to begin with its
    // header.
    constexpr size_t kAfterHeader = 8 + 25;
    const std::string path = dir.file("chunks.png");
    WriteFileBytes(path, png.substr(0, kAfterHeader) + chunks + png.substr(kAfterHeader));
    std::string error = "untouched";
    ExpectSamePicture(ReadPictureFile(path, &error), ReadPictureFile(plain), 0);
    EXPECT_EQ(error, "untouched");
}
