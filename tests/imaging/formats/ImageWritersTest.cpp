/*
 * Tests saving and loading of pictures: the extension picks the writer, SaveImageFile makes the
 * folders and reports a status, and the written bytes are read back by a reader that suits the
 * format. A second concern is failure. Full disks, size limits, refused folders and oversized
 * images are staged, and each time the older file must survive with nothing left beside it. The
 * Sun raster and TGA encoders are also checked byte by byte, and the loader must give three
 * channels or an empty image.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "foundation/StatusCodes.h"
#include "imaging/ImagingTestSupport.h"
#include "imaging/formats/ImageWriters.h"
#include "imaging/formats/PictureReader.h"
#include "imaging/formats/SunRaster.h"
#include "imaging/formats/TgaWriter.h"
#include "platform/WriteFailure.h"
#include "support/FileSizeLimit.h"
#include "support/FolderRefusal.h"
#include "support/SmallTmpfs.h"
#include "support/TempDir.h"

using namespace imagingtest;
using testsupport::FileSizeLimit;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

cv::Mat Sample()
{
    // OpenCV stores blue first, so the left half is red and the right half blue. A swap of
    // channels or a mirrored row would show.
    cv::Mat image(30, 40, CV_8UC3, cv::Scalar(0, 0, 255));
    image(cv::Rect(20, 0, 20, 30)).setTo(cv::Scalar(255, 0, 0));
    return image;
}

// Tells how a case's file is read back; None means that no file may exist at all.
enum class Reader { Jpeg, Tiff, OpenCv, Tga, None };

} // namespace

TEST(ImageWriters, ExtensionChoosesTheWriter)
{
    struct Case {
        const char* name;
        int want;
        Reader reader;
    };
    // Letter case in the extension does not matter. A GIF is a known type whose writer fails,
    // whereas the types after it are refused as unsupported, so the two statuses must stay apart.
    const Case cases[] = {
        {"a.jpeg", status::kOk, Reader::Jpeg},
        {"b.JPG", status::kOk, Reader::Jpeg},
        {"c.TIFF", status::kOk, Reader::Tiff},
        {"d.tif", status::kOk, Reader::Tiff},
        {"e.bmp", status::kOk, Reader::OpenCv},
        {"f.PNG", status::kOk, Reader::OpenCv},
        {"g.ras", status::kOk, Reader::OpenCv},
        {"h.tga", status::kOk, Reader::Tga},
        {"i.GIF", status::kWriterFailed, Reader::None}, // no encoder, and no throw
        {"j.pdf", status::kUnsupportedType, Reader::None},
        {"k.pcx", status::kUnsupportedType, Reader::None},
        {"noextension", status::kUnsupportedType, Reader::None},
        {"dot.", status::kUnsupportedType, Reader::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Neither new nor sub exists yet, so the save has to create both levels.
        const std::string path = dir.file(std::string("new/sub/") + c.name);
        ASSERT_EQ(SaveImageFile(Sample(), W(path), 0, 300, 300, 90), c.want);
        // The folders are made whatever happens next.
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("new/sub")));
        const std::string bytes = ReadFileBytes(path);
        switch (c.reader) {
        case Reader::Jpeg:
            EXPECT_EQ(ReadJpegHeader(bytes).xDensity, 300);
            break;
        case Reader::Tiff:
            EXPECT_EQ(ReadTiffPages(path).size(), 1u);
            break;
        case Reader::OpenCv: {
            // IMREAD_UNCHANGED keeps the stored type, so a file with the wrong channel count is
            // not quietly converted before the check.
            cv::Mat back = cv::imread(path, cv::IMREAD_UNCHANGED);
            ASSERT_EQ(back.type(), CV_8UC3);
            EXPECT_EQ(cv::norm(back, Sample(), cv::NORM_INF), 0); // lossless, same channel order
            break;
        }
        case Reader::Tga:
            // An 18-byte header, 3600 bytes of pixels and a 26-byte footer, with no row padding.
            EXPECT_EQ(bytes.size(), 18u + 40 * 30 * 3 + 26);
            break;
        case Reader::None:
            // An empty listing also rules out a leftover temporary file.
            EXPECT_EQ(ListFolder(dir.file("new/sub")), "");
            break;
        }
    }
}

TEST(ImageWriters, RefusalsBeforeAnythingIsWritten)
{
    TempDir dir;
    // An empty image is refused before the folders are made, unlike an unsupported extension,
    // which is noticed only after that.
    EXPECT_EQ(SaveImageFile(cv::Mat(), W(dir.file("a/x.jpg")), 0, 96, 96, 80), status::kEmptyImage);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
    const std::string tooLong = dir.file(std::string(270, 'n') + ".jpg");
    EXPECT_EQ(SaveImageFile(Sample(), W(tooLong), 0, 96, 96, 80), status::kBufferTooSmall);
    // A regular file where a folder should be.
    WriteFileBytes(dir.file("plain"), "x");
    // plain is a file, so the folder plain/sub cannot be created beneath it.
    EXPECT_EQ(SaveImageFile(Sample(), W(dir.file("plain/sub/x.png")), 0, 96, 96, 80), status::kFolderNotCreated);
    // Covers all the refusals above: the file placed by the test is the only entry.
    EXPECT_EQ(ListFolder(dir.str()), "plain\n");
}

TEST(ImageWriters, FailedWriteByExtensionKeepsTheOlderFile)
{
    for (const char* name : {"page.bmp", "page.png", "page.ras", "page.tga"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.file(name);
        WriteFileBytes(path, "older picture");
        {
            // The noise image holds 30000 bytes before encoding and noise hardly compresses, so
            // even the PNG runs past 1000 bytes. The inner block ends the limit's life before the
            // older file is read back.
            FileSizeLimit limit(1000); // the disk fills up part-way
            ASSERT_TRUE(limit.ok());
            EXPECT_EQ(SaveImageFile(NoisyImage(100, 100, CV_8UC3), W(path), 0, 96, 96, 80), status::kWriterFailed);
        }
        EXPECT_EQ(ReadFileBytes(path), "older picture");
        // A partly written file under another name would show up in this listing.
        EXPECT_EQ(ListFolder(dir.str()), std::string(name) + "\n");
    }
}

// Each failure says why, and the older file of the name stays as it was.
TEST(ImageWriters, AFailureSaysWhyAndKeepsTheOlderFile)
{
    using platform::WriteCause;
    enum class Fault { None, DiskFull, SizeLimit, FolderRefused };
    // cause, format and limit are what the failure report must hold. The last two are filled only
    // when the image is too large for the format itself, and stay empty and 0 when the disk or
    // folder is to blame.
    struct Case {
        const char* name;
        const char* file;
        Fault fault;
        cv::Mat image;
        WriteCause cause;
        const char* format;
        long limit;
    };
    // 480000 bytes of noise before encoding, meant to outgrow both the 64 KiB disk and the
    // 4096-byte limit in whichever format is used.
    const cv::Mat noisy = NoisyImage(400, 400, CV_8UC3);
    // The oversized images exceed their limit by exactly one, 65501 against 65500 and 65536
    // against 65535, and are one pixel across in the other direction to stay small in memory.
    const Case cases[] = {
        {"JPEG on a full disk", "page.jpg", Fault::DiskFull, noisy, WriteCause::DiskFull, "", 0},
        {"Sun raster on a full disk", "page.ras", Fault::DiskFull, noisy, WriteCause::DiskFull, "", 0},
        {"PNG past the size limit", "page.png", Fault::SizeLimit, noisy, WriteCause::FileTooLarge, "", 0},
        {"TIFF past the size limit", "page.tif", Fault::SizeLimit, noisy, WriteCause::FileTooLarge, "", 0},
        {"JPEG past the size limit", "page.jpg", Fault::SizeLimit, noisy, WriteCause::FileTooLarge, "", 0},
        {"JPEG in a folder that takes no file", "page.jpg", Fault::FolderRefused, noisy,
         WriteCause::FolderNotWritable, "", 0},
        {"TGA in a folder that takes no file", "page.tga", Fault::FolderRefused, noisy,
         WriteCause::FolderNotWritable, "", 0},
        {"JPEG one row too tall", "page.jpg", Fault::None, cv::Mat(65501, 1, CV_8UC1, cv::Scalar(90)),
         WriteCause::TooTallForFormat, "JPEG", 65500},
        {"JPEG one column too wide", "page.jpg", Fault::None, cv::Mat(1, 65501, CV_8UC3, cv::Scalar::all(90)),
         WriteCause::TooWideForFormat, "JPEG", 65500},
        {"JPEG-compressed TIFF too tall", "page.tif", Fault::None, cv::Mat(65501, 1, CV_8UC3, cv::Scalar::all(90)),
         WriteCause::TooTallForFormat, "TIFF", 65500},
        {"TGA past its 16-bit height", "page.tga", Fault::None, cv::Mat(65536, 1, CV_8UC1, cv::Scalar(90)),
         WriteCause::TooTallForFormat, "TGA", 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The small disk is asked for only in the disk-full cases. Where the place cannot be set
        // up, the case is skipped instead of failing.
        testsupport::FaultFolder place(c.fault == Fault::DiskFull, 64 * 1024);
        if (place.Unusable(c.name))
            continue;
        const std::string folder = place.str();
        const std::string path = folder + "/" + c.file;
        // Has to come before the size limit or the folder refusal is set up, since those would hit
        // this write as well.
        WriteFileBytes(path, "older picture");
        platform::WriteFailure why;
        int rc = status::kOk;
        if (c.fault == Fault::SizeLimit) {
            FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.ok());
            rc = SaveImageFile(c.image, W(path), 0, 96, 96, 80, &why);
        } else if (c.fault == Fault::FolderRefused) {
            // Lives until the end of this branch, so the folder is checked afterwards without it.
            // A process that cannot be refused has no such fault to show, and the case is skipped.
            testsupport::FolderRefusal refusal(folder);
            if (!refusal.ok()) {
                std::printf("skipped %s: this process cannot be refused a file\n", c.name);
                continue;
            }
            rc = SaveImageFile(c.image, W(path), 0, 96, 96, 80, &why);
        } else {
            rc = SaveImageFile(c.image, W(path), 0, 96, 96, 80, &why);
        }
        EXPECT_NE(rc, status::kOk);
        // Cause, format and limit are checked apart from the status, because different faults can
        // share one status.
        EXPECT_EQ(why.cause, c.cause) << platform::DescribeFailure(why);
        EXPECT_EQ(why.format, c.format);
        EXPECT_EQ(why.limit, c.limit);
        EXPECT_EQ(ReadFileBytes(path), "older picture");
        EXPECT_EQ(ListFolder(folder), std::string(c.file) + "\n");
    }
}

TEST(ImageWriters, GreyAndColourReadBackByOpenCvAsWritten)
{
    // An odd width, so every format pads its rows.
    const cv::Mat images[] = {NoisyImage(41, 23, CV_8UC3), NoisyImage(41, 23, CV_8UC1)};
    for (const char* ext : {"png", "bmp", "ras"}) {
        // A colour row is 41 * 3 = 123 bytes, padded to 124 in both BMP and Sun raster. A grey row
        // of 41 becomes 44 in BMP and 42 in Sun raster.
        for (const cv::Mat& image : images) {
            SCOPED_TRACE(std::string(ext) + " with channels " + std::to_string(image.channels()));
            TempDir dir;
            const std::string path = dir.file(std::string("page.") + ext);
            ASSERT_TRUE(SaveByExtension(W(path), image));
            // IMREAD_ANYCOLOR keeps a grey file at one channel, so the type check can tell whether
            // grey was stored as grey.
            const cv::Mat back = cv::imread(path, cv::IMREAD_ANYCOLOR);
            ASSERT_EQ(back.type(), image.type());
            EXPECT_EQ(cv::norm(back, image, cv::NORM_INF), 0);
        }
    }
}

TEST(ImageWriters, ImagesTheFormatsCannotTakeWriteNothing)
{
    TempDir dir;
    // Four channels, 16-bit samples and two channels: each breaks the rule of one or three
    // channels of 8 bits.
    const cv::Mat cases[] = {cv::Mat(10, 10, CV_8UC4, cv::Scalar::all(1)), cv::Mat(10, 10, CV_16UC3),
                             cv::Mat(10, 10, CV_8UC2)};
    for (const char* name : {"x.png", "x.bmp", "x.ras", "x.gif"})
        for (const cv::Mat& image : cases)
            EXPECT_FALSE(SaveByExtension(W(dir.file(name)), image)) << name;
    // Twelve attempts, four names by three images, leave no file behind.
    EXPECT_EQ(ListFolder(dir.str()), "");
}

TEST(SunRasterWriter, StandardTypeWithBigEndianHeaderAndRowsPaddedTo16Bits)
{
    struct Case {
        cv::Mat image;
        // The header values expected for the image. Colour carries no map, while grey needs one of
        // 3 * 256 = 768 bytes.
        std::uint32_t depth, mapType, mapLength;
    };
    cv::Mat colour(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
    // One pixel unlike the rest, with three different values, shows both where the rows start and
    // the order of the channels.
    colour.at<cv::Vec3b>(0, 0) = cv::Vec3b(10, 20, 30);
    cv::Mat grey(2, 3, CV_8UC1, cv::Scalar(5));
    grey.at<uchar>(0, 0) = 99;
    for (const Case& c : {Case{colour, 24, 0, 0}, Case{grey, 8, 1, 768}}) {
        SCOPED_TRACE(c.depth);
        const std::vector<unsigned char> ras = EncodeSunRaster(c.image);
        const size_t rowBytes = c.depth == 24 ? 10 : 4; // 9 and 3 bytes, padded
        // Colour gives 32 + 0 + 20 = 52 bytes and grey 32 + 768 + 8 = 808.
        ASSERT_EQ(ras.size(), 32 + c.mapLength + 2 * rowBytes);
        // Reads the i-th 32-bit header word with the highest byte first, whatever the byte order
        // of the machine running the test.
        auto word = [&](size_t i) {
            return std::uint32_t(ras[4 * i]) << 24 | std::uint32_t(ras[4 * i + 1]) << 16 |
                   std::uint32_t(ras[4 * i + 2]) << 8 | ras[4 * i + 3];
        };
        EXPECT_EQ(word(0), 0x59a66a95u);
        EXPECT_EQ(word(1), 3u);
        EXPECT_EQ(word(2), 2u);
        EXPECT_EQ(word(3), c.depth);
        // The data length counts the padding too: 20 bytes for colour, not 18.
        EXPECT_EQ(word(4), 2 * rowBytes);
        EXPECT_EQ(word(5), 1u); // standard
        EXPECT_EQ(word(6), c.mapType);
        EXPECT_EQ(word(7), c.mapLength);
        // The grey map: red, green and blue ramps.
        for (size_t i = 0; i < c.mapLength; ++i)
            ASSERT_EQ(ras[32 + i], i % 256) << i;
        // The pixel rows start after the header and the map, with the top row first.
        const unsigned char* rows = ras.data() + 32 + c.mapLength;
        const size_t pixelBytes = c.depth / 8;
        EXPECT_TRUE(std::equal(rows, rows + pixelBytes, c.image.ptr<unsigned char>(0))); // blue first
        // The last byte of each row is padding and must be 0, so that no stray memory ends up in
        // the file.
        EXPECT_EQ(rows[rowBytes - 1], 0);
        EXPECT_EQ(rows[2 * rowBytes - 1], 0);
    }
    EXPECT_TRUE(EncodeSunRaster(cv::Mat(2, 2, CV_8UC4)).empty());
}

TEST(TgaWriter, DepthFollowsChannelsAndRowsRunBottomUp)
{
    struct Case {
        cv::Mat image;
        // The type is 2 for colour and 3 for grey in the TGA header.
        int imageType, bits;
    };
    cv::Mat colour(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
    colour.at<cv::Vec3b>(0, 0) = cv::Vec3b(10, 20, 30); // top-left
    cv::Mat grey(2, 3, CV_8UC1, cv::Scalar(5));
    grey.at<uchar>(0, 0) = 99;
    for (const Case& c : {Case{colour, 2, 24}, Case{grey, 3, 8}}) {
        const std::vector<unsigned char> tga = EncodeTga(c.image);
        const size_t bpp = static_cast<size_t>(c.bits / 8);
        // Rows are not padded here: colour gives 18 + 18 + 26 = 62 bytes and grey 18 + 6 + 26 =
        // 50.
        ASSERT_EQ(tga.size(), 18 + 6 * bpp + 26);
        EXPECT_EQ(tga[2], c.imageType);
        // TGA stores its sizes low byte first, the reverse of the Sun raster header.
        EXPECT_EQ(tga[12] | tga[13] << 8, 3);
        EXPECT_EQ(tga[14] | tga[15] << 8, 2);
        EXPECT_EQ(tga[16], c.bits);
        EXPECT_EQ(tga[17] & 0x20, 0); // origin at the bottom left
        // The top-left pixel is the first of the last stored row.
        const unsigned char* topLeft = tga.data() + 18 + 3 * bpp;
        // Compared with the bytes found one stored row of 3 pixels further on, since the image's
        // bottom row comes first in the file.
        const unsigned char* want = c.image.ptr<unsigned char>(0);
        EXPECT_TRUE(std::equal(want, want + bpp, topLeft));
        // The last 18 bytes are the 17 characters of the signature and one closing byte, which the
        // range leaves out.
        EXPECT_EQ(std::string(tga.end() - 18, tga.end() - 1), "TRUEVISION-XFILE.");
    }
    EXPECT_TRUE(EncodeTga(cv::Mat(2, 2, CV_8UC4)).empty());
}

TEST(ImageLoader, GivesThreeChannelsOrNothing)
{
    TempDir dir;
    cv::Mat grey(10, 12, CV_8UC1, cv::Scalar(42));
    ASSERT_TRUE(cv::imwrite(dir.file("grey.png"), grey));
    cv::Mat loaded = LoadImageFileToMat(W(dir.file("grey.png")));
    ASSERT_EQ(loaded.type(), CV_8UC3);
    // Grey is spread evenly: the one value of 42 appears in all three channels.
    EXPECT_EQ(loaded.at<cv::Vec3b>(5, 5), cv::Vec3b(42, 42, 42));

    ASSERT_EQ(SaveImageFile(Sample(), W(dir.file("c.tif")), 0, 96, 96, 95), status::kOk);
    loaded = LoadImageFileToMat(W(dir.file("c.tif")));
    ASSERT_EQ(loaded.type(), CV_8UC3);
    // Row 15, column 5 lies in the red half, and index 2 is red. The bound is 230 and not 255
    // because JPEG compression inside the TIFF may shift the value a little.
    EXPECT_GT(loaded.at<cv::Vec3b>(15, 5)[2], 230);

    WriteFileBytes(dir.file("garbage.png"), std::string(300, '\x11'));
    // Wrong in two ways: the name says JPEG, but the content is the first 50 bytes of a TIFF.
    WriteFileBytes(dir.file("cut.jpg"), ReadFileBytes(dir.file("c.tif")).substr(0, 50));
    // A missing file and an empty path must also end in an empty image, not in an exception.
    for (const std::string& bad : {dir.file("missing.png"), dir.file("garbage.png"), dir.file("cut.jpg"), std::string()})
        EXPECT_TRUE(LoadImageFileToMat(W(bad)).empty()) << bad;
}
