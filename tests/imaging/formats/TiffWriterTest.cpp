/*
 * Saves small synthetic images as TIFF, reads them back and compares tags, page sizes and raw
 * strip bytes. Pages reach the file in three ways: one call to SaveImageFile, a CTiffWriter kept
 * open over several pages, or WriteMultiPageTiff with a list that grows between calls. The tests
 * work in temporary folders, so a folder listing reveals leftovers as well as results. Failure
 * tests pair the return value with the state of the disk, because a refused page must leave an
 * older file as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <tiffio.h>

#include "foundation/StatusCodes.h"
#include "imaging/ImagingTestSupport.h"
#include "imaging/formats/ImageWriters.h"
#include "imaging/formats/TiffWriter.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

using namespace imagingtest;
using testsupport::FileSizeLimit;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(TiffWriter, BilevelPageIsPaddedToWholeBytesWithWhite)
{
    TempDir dir;
    const std::string path = dir.file("scan.TIF");
    // 1001 is 125 * 8 + 1, so the last byte of a row holds one real pixel and seven padding bits.
    // That gives 126 bytes a row and a stored width of 1008.
    cv::Mat black(10, 1001, CV_8UC1, cv::Scalar(0));
    black.at<uchar>(3, 0) = 200; // one light pixel, first column of row 3
    ASSERT_EQ(SaveImageFile(black, W(path), 2, 300, 200, 80), status::kOk);

    auto pages = ReadTiffPages(path);
    ASSERT_EQ(pages.size(), 1u);
    const TiffPage& p = pages[0];
    EXPECT_EQ(p.width, 1008);
    EXPECT_EQ(p.height, 10);
    EXPECT_EQ(p.bitsPerSample, 1);
    EXPECT_EQ(p.samplesPerPixel, 1);
    EXPECT_EQ(p.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(p.photometric, PHOTOMETRIC_MINISWHITE);
    // Two different values, 300 and 200, so that swapped axes would be noticed.
    EXPECT_FLOAT_EQ(p.xResolution, 300);
    EXPECT_FLOAT_EQ(p.yResolution, 200);
    EXPECT_EQ(p.resolutionUnit, RESUNIT_INCH);
    ASSERT_EQ(p.strip.size(), 126u * 10);
    for (int row = 0; row < 10; ++row) {
        const std::string bytes = p.strip.substr(static_cast<size_t>(row) * 126, 126);
        // With min-is-white a set bit is black. The light pixel in row 3 clears the top bit of its
        // first byte, giving 0x7F, while an all-black byte is 0xFF.
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), row == 3 ? 0x7F : 0xFF) << row;
        EXPECT_EQ(bytes.substr(1, 124), std::string(124, '\xFF')) << row;
        // Column 1000 is black, columns 1001 to 1007 are white padding.
        EXPECT_EQ(static_cast<unsigned char>(bytes[125]), 0x80) << row;
    }
}

TEST(TiffWriter, EachColourModeGivesItsEncoding)
{
    struct Case {
        int mode;
        int bits, samples, compression, photometric;
    };
    const Case cases[] = {
        {0, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_RGB},
        {1, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK},
        {2, 1, 1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE},
    };
    // The same colour image goes through all three modes, so modes 1 and 2 must do their own
    // conversion to one channel.
    const cv::Mat image = RedBlue(64, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        const std::string path = dir.file("page.tiff");
        ASSERT_EQ(SaveImageFile(image, W(path), c.mode, 300, 300, 80), status::kOk);
        auto pages = ReadTiffPages(path);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].width, 64);
        EXPECT_EQ(pages[0].height, 48);
        EXPECT_EQ(pages[0].bitsPerSample, c.bits);
        EXPECT_EQ(pages[0].samplesPerPixel, c.samples);
        EXPECT_EQ(pages[0].compression, c.compression);
        EXPECT_EQ(pages[0].photometric, c.photometric);
        // The configured resolution, not a fixed one.
        EXPECT_FLOAT_EQ(pages[0].xResolution, 300);
        ASSERT_FALSE(pages[0].pixels.empty());
        // Columns 10 and 54 lie far from the middle, where JPEG blurs the border between the two
        // colours. The channel order is blue, green, red.
        cv::Vec3b left = pages[0].pixels.at<cv::Vec3b>(24, 10);
        cv::Vec3b right = pages[0].pixels.at<cv::Vec3b>(24, 54);
        if (c.mode == 0) {
            // JPEG is lossy, so the colours are checked against bounds instead of exact values.
            EXPECT_GT(left[2], 230); // red stays red
            EXPECT_LT(left[0], 30);
            EXPECT_GT(right[0], 230);
            EXPECT_LT(right[2], 30);
        } else {
            // Grey and bilevel pages are read back with three channels too; equal blue and red
            // show that no colour survived.
            EXPECT_EQ(left[0], left[2]); // grey
        }
    }
}

TEST(TiffWriter, ResolutionBelowOneBecomes96)
{
    TempDir dir;
    // Zero and a negative number are both replaced, each axis on its own.
    ASSERT_EQ(SaveImageFile(RedBlue(16, 16), W(dir.file("a.tif")), 1, 0, -5, 80), status::kOk);
    auto pages = ReadTiffPages(dir.file("a.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FLOAT_EQ(pages[0].xResolution, 96);
    EXPECT_FLOAT_EQ(pages[0].yResolution, 96);
}

TEST(TiffWriter, EveryWriteImageAddsOneDirectory)
{
    TempDir dir;
    const std::string path = dir.file("book.tif");
    const std::wstring wpath = W(path);
    CTiffWriter writer;
    ASSERT_TRUE(writer.Open(wpath, 1));
    // The refused second Open must not disturb the first one: the pages below still go into the
    // same file.
    EXPECT_FALSE(writer.Open(wpath, 1)); // one file at a time
    // The mode is given per page, so one file can mix colour, grey and bilevel pages of different
    // sizes.
    ASSERT_TRUE(writer.WriteImage(wpath, RedBlue(40, 30), 0));
    ASSERT_TRUE(writer.WriteImage(wpath, cv::Mat(20, 50, CV_8UC1, cv::Scalar(128)), 1));
    ASSERT_TRUE(writer.WriteImage(wpath, cv::Mat(25, 17, CV_8UC1, cv::Scalar(0)), 2));
    // Not there before the file is closed; whole afterwards.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(writer.Close());

    auto pages = ReadTiffPages(path);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].width, 40);
    EXPECT_EQ(pages[0].samplesPerPixel, 3);
    EXPECT_EQ(pages[1].width, 50);
    EXPECT_EQ(pages[1].samplesPerPixel, 1);
    // The bilevel page is 17 pixels wide and is padded to three bytes, which makes 24.
    EXPECT_EQ(pages[2].width, 24);
    EXPECT_EQ(pages[2].compression, COMPRESSION_CCITTFAX4);
    for (const TiffPage& p : pages)
        EXPECT_FLOAT_EQ(p.xResolution, 200); // the writer's default
    // The listing has one name per line; a single entry shows that no working file stays behind
    // after Close.
    EXPECT_EQ(ListFolder(dir.str()), "book.tif\n");
}

TEST(TiffWriter, PageThatCannotBeWrittenLeavesTheOlderFile)
{
    TempDir dir;
    const std::string path = dir.file("old.tif");
    // The old content is plain text, not a TIFF, so a write that touched the file would show in
    // the comparison.
    WriteFileBytes(path, "older file");
    struct Case {
        const char* name;
        cv::Mat image;
        int mode;
    };
    // Colour can be reduced to grey or bilevel, but a one-channel image is refused as a colour
    // page. Samples must also be 8 bits wide.
    const Case cases[] = {
        {"inverted mode", RedBlue(8, 8), 3},
        {"colour page of a grey image", cv::Mat(8, 8, CV_8UC1, cv::Scalar(9)), 0},
        {"16-bit image", cv::Mat(8, 8, CV_16UC1, cv::Scalar(9)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaveImageFile(c.image, W(path), c.mode, 96, 96, 80), -9995);
        EXPECT_EQ(ReadFileBytes(path), "older file");
    }
    {
        // The inner block ends the limit before the checks below. Noise compresses badly, so 400
        // by 300 pixels in three channels go well past 2000 bytes and the write fails after it has
        // begun.
        FileSizeLimit limit(2000); // disk full in the middle of the page
        EXPECT_EQ(SaveImageFile(NoisyImage(400, 300, CV_8UC3), W(path), 0, 96, 96, 80), -9995);
    }
    EXPECT_EQ(ReadFileBytes(path), "older file");
    // The aborted page must not leave a partial file beside the old one.
    EXPECT_EQ(ListFolder(dir.str()), "old.tif\n");
}

TEST(TiffWriter, WriteImageNeedsTheOpenedPath)
{
    TempDir dir;
    CTiffWriter writer;
    // Without an earlier Open there is no file to add to, so the page is refused. Once a file is
    // open, a different path is refused as well.
    EXPECT_FALSE(writer.WriteImage(W(dir.file("a.tif")), RedBlue(8, 8), 0));
    ASSERT_TRUE(writer.Open(W(dir.file("a.tif")), 1));
    EXPECT_FALSE(writer.WriteImage(W(dir.file("b.tif")), RedBlue(8, 8), 0));
    EXPECT_FALSE(writer.Close()); // no page: nothing is put in place
    EXPECT_EQ(ListFolder(dir.str()), "");
}

TEST(TiffWriter, MultiPageBilevelListIsRewrittenWhole)
{
    TempDir dir;
    // The list carries the target path, the resolution and the pages so far. It has to be the same
    // object in each call, or the earlier pages would be missing from the rewritten file.
    BilevelPageList list;
    ASSERT_TRUE(list.SetPath(W(dir.file("merged.tif"))));
    list.xResolution = 300;
    list.yResolution = 300;
    cv::Mat first(30, 20, CV_8UC1, cv::Scalar(255));
    first.at<uchar>(0, 0) = 0;
    EXPECT_EQ(WriteMultiPageTiff(first, list), 0);
    EXPECT_EQ(WriteMultiPageTiff(cv::Mat(12, 9, CV_8UC1, cv::Scalar(0)), list), 0);
    // An empty image gives 1 and adds nothing: the file still has two pages afterwards.
    EXPECT_EQ(WriteMultiPageTiff(cv::Mat(), list), 1);

    auto pages = ReadTiffPages(list.path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].pageNumber, 0);
    // Page 0 was first written when it was alone, yet it must now report a count of 2. This is why
    // adding a page means writing the earlier ones again.
    EXPECT_EQ(pages[0].pageCount, 2);
    EXPECT_EQ(pages[1].pageNumber, 1);
    EXPECT_EQ(pages[1].pageCount, 2);
    // Widths are rounded up to whole bytes: 20 becomes 24 and 9 becomes 16.
    EXPECT_EQ(pages[0].width, 24);
    EXPECT_EQ(pages[1].width, 16);
    EXPECT_FLOAT_EQ(pages[1].xResolution, 300);
    ASSERT_EQ(pages[0].strip.size(), 3u * 30);
    // Rows take 3 bytes. Byte 0 has the single black pixel in its top bit, and byte 3 starts row
    // 1, which is all white.
    EXPECT_EQ(static_cast<unsigned char>(pages[0].strip[0]), 0x80);
    EXPECT_EQ(static_cast<unsigned char>(pages[0].strip[3]), 0x00);

    list.Clear();
    EXPECT_TRUE(list.pages.empty());
    EXPECT_TRUE(list.path.empty());
}

TEST(TiffWriter, MultiPageIntoAnUnwritablePlaceGivesTwo)
{
    TempDir dir;
    WriteFileBytes(dir.file("file"), "x");
    BilevelPageList list;
    // SetPath accepts the path although no folder can exist there; the problem shows up when the
    // file is written, as 2 and not the 1 of an empty image.
    ASSERT_TRUE(list.SetPath(W(dir.file("file/merged.tif")))); // a file where the folder should be
    list.xResolution = list.yResolution = 96;
    EXPECT_EQ(WriteMultiPageTiff(cv::Mat(8, 8, CV_8UC1, cv::Scalar(0)), list), 2);
    EXPECT_EQ(ListFolder(dir.str()), "file\n");
}
