/*
 * Merges two picture files into one and checks the canvas size, where each picture lands, the
 * white fill around them, and the resolution and format stored in the file. The fixture writes a
 * red and a blue picture, and Merge runs MergeImageFiles on them with the fixture's job, whose
 * settings choose colour mode and DPI. Regions are judged by their mean colour, since JPEG does
 * not keep exact values. A merge that fails returns an empty path and leaves no file.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "imaging/CaptureJob.h"
#include "imaging/ImageMerge.h"
#include "imaging/ImagingTestSupport.h"
#include "support/GifFile.h"
#include "support/TempDir.h"

using namespace imagingtest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

// Mean of each channel over a region of a picture read back with OpenCV.
cv::Scalar Mean(const cv::Mat& image, cv::Rect r) { return cv::mean(image(r)); }

// Takes the lowest channel mean, so a pure colour cannot pass: red of (0, 0, 200) has a lowest
// mean of 0. The limit of 250 leaves room for JPEG noise.
bool IsWhite(const cv::Mat& image, cv::Rect r)
{
    const cv::Scalar m = Mean(image, r);
    double lowest = 255;
    for (int c = 0; c < image.channels(); ++c)
        lowest = std::min(lowest, m[c]);
    return lowest > 250;
}

class ImageMerge : public testing::Test {
protected:
    void SetUp() override
    {
        // A: red, 800 x 600; B: blue, 600 x 800.
        ASSERT_TRUE(cv::imwrite(dir.file("a.png"), cv::Mat(600, 800, CV_8UC3, cv::Scalar(0, 0, 200))));
        // cv::Mat takes rows before columns and OpenCV orders channels blue, green, red, so the
        // tests look for A in channel 2 and B in channel 0.
        ASSERT_TRUE(cv::imwrite(dir.file("b.png"), cv::Mat(800, 600, CV_8UC3, cv::Scalar(200, 0, 0))));
    }
    // out has no extension, as the merge adds .jpg or .tif itself. The colour mode and any DPI set
    // on the job stay in force for later calls in the same test.
    std::wstring Merge(int colorMode, bool topBottom, int gap, const std::string& out = "merged")
    {
        job.Settings.COLOR = colorMode;
        return MergeImageFiles(&job, W(dir.file("a.png")), W(dir.file("b.png")), W(dir.file(out)), gap, topBottom);
    }

    TempDir dir;
    CCaptureJob job{2};
};

} // namespace

TEST_F(ImageMerge, SideBySideInColour)
{
    job.Settings.XDPI = 300;
    job.Settings.YDPI = 150;
    ASSERT_EQ(Merge(0, false, 0), W(dir.file("merged.jpg")));
    const cv::Mat m = cv::imread(dir.file("merged.jpg"), cv::IMREAD_UNCHANGED);
    // 800 + 600 columns by the taller picture's 800 rows.
    ASSERT_EQ(m.size(), cv::Size(1400, 800));
    ASSERT_EQ(m.channels(), 3);
    EXPECT_GT(Mean(m, {50, 50, 700, 500})[2], 190);      // A at the top left
    EXPECT_GT(Mean(m, {850, 50, 500, 700})[0], 190);     // B from column 800
    // Stays four pixels away from A and B, where JPEG can smear colour across the edge.
    EXPECT_TRUE(IsWhite(m, {0, 604, 796, 196}));         // below A
    const JpegHeader h = ReadJpegHeader(ReadFileBytes(dir.file("merged.jpg")));
    // In JFIF, unit 1 means dots per inch.
    EXPECT_EQ(h.densityUnit, 1);
    EXPECT_EQ(h.xDensity, 300);
    EXPECT_EQ(h.yDensity, 150);
}

TEST_F(ImageMerge, TopBottomWithGap)
{
    ASSERT_EQ(Merge(0, true, 10), W(dir.file("merged.jpg")));
    const cv::Mat m = cv::imread(dir.file("merged.jpg"), cv::IMREAD_UNCHANGED);
    // 600 rows, a gap of 10 and 800 rows; the wider picture sets the 800 columns.
    ASSERT_EQ(m.size(), cv::Size(800, 1410));
    EXPECT_TRUE(IsWhite(m, {0, 602, 800, 6}));           // the gap, rows 600 to 609
    EXPECT_TRUE(IsWhite(m, {604, 614, 196, 796}));       // right of B
    EXPECT_GT(Mean(m, {50, 620, 500, 700})[0], 190);     // B from row 610
}

TEST_F(ImageMerge, GifPicturesMergeLikeAnyOther)
{
    // 200 x 100, green on the left half, blue on the right.
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            indices.push_back(x < 100 ? 1 : 2);
    // Palette entries are red, green, blue, the reverse of OpenCV's order: blue is the third value
    // here and channel 0 below.
    const std::array<std::array<std::uint8_t, 3>, 4> palette{{{0, 0, 0}, {0, 200, 0}, {0, 0, 200}, {0, 0, 0}}};
    testsupport::WriteFileBytes(dir.file("c.gif"), testsupport::MakeGif(200, 100, palette, indices));
    job.Settings.COLOR = 0;
    ASSERT_EQ(MergeImageFiles(&job, W(dir.file("a.png")), W(dir.file("c.gif")), W(dir.file("merged")), 0, false),
              W(dir.file("merged.jpg")));
    const cv::Mat m = cv::imread(dir.file("merged.jpg"), cv::IMREAD_COLOR);
    ASSERT_EQ(m.size(), cv::Size(1000, 600));
    EXPECT_GT(Mean(m, {810, 10, 80, 80})[1], 180);  // green from column 800
    EXPECT_GT(Mean(m, {910, 10, 80, 80})[0], 180);  // then blue
    EXPECT_TRUE(IsWhite(m, {804, 104, 192, 492}));  // below the GIF
}

TEST_F(ImageMerge, ColourModesGiveTheirFiles)
{
    // Grey: one component; inverted mode merges in colour, not inverted.
    ASSERT_EQ(Merge(1, false, 0), W(dir.file("merged.jpg")));
    EXPECT_EQ(ReadJpegHeader(ReadFileBytes(dir.file("merged.jpg"))).components, 1);
    ASSERT_EQ(Merge(3, false, 0, "inv"), W(dir.file("inv.jpg")));
    const cv::Mat m = cv::imread(dir.file("inv.jpg"), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(m.channels(), 3);
    // Inverted, the red channel of 200 would come out near 55.
    EXPECT_GT(Mean(m, {50, 50, 700, 500})[2], 190);
}

TEST_F(ImageMerge, BlackAndWhiteIsOneGroup4Page)
{
    // A 803-pixel-wide first picture makes a canvas of 1403 columns: the page
    // is padded to 1408.
    cv::Mat a(600, 803, CV_8UC3, cv::Scalar::all(255));
    a(cv::Rect(100, 100, 300, 200)).setTo(cv::Scalar::all(20));
    ASSERT_TRUE(cv::imwrite(dir.file("a.png"), a));
    ASSERT_EQ(Merge(2, false, 0), W(dir.file("merged.tif")));

    const auto pages = ReadTiffPages(dir.file("merged.tif"));
    ASSERT_EQ(pages.size(), 1u);
    // 803 + 600 = 1403 columns do not fill whole bytes at one bit a pixel; 1408 is 176 bytes.
    EXPECT_EQ(pages[0].width, 1408);
    EXPECT_EQ(pages[0].height, 800);
    EXPECT_EQ(pages[0].bitsPerSample, 1);
    EXPECT_EQ(pages[0].compression, 4);
    EXPECT_EQ(pages[0].xResolution, 96.0f); // XDPI of a job never loaded is 96
    const cv::Mat& p = pages[0].pixels;
    EXPECT_LT(Mean(p, {150, 150, 200, 100})[0], 5);      // the dark box is black
    EXPECT_GT(Mean(p, {500, 400, 200, 100})[0], 250);    // paper is white
    EXPECT_GT(Mean(p, {0, 650, 800, 150})[0], 250);      // below A: white

    // With XDPI below 1 the YDPI is not used either: 300 gives way to 96 on both axes. Once XDPI
    // is 400, the 300 counts.
    job.Settings.XDPI = 0;
    job.Settings.YDPI = 300;
    ASSERT_FALSE(Merge(2, false, 0, "dpi").empty());
    EXPECT_EQ(ReadTiffPages(dir.file("dpi.tif"))[0].xResolution, 96.0f);
    EXPECT_EQ(ReadTiffPages(dir.file("dpi.tif"))[0].yResolution, 96.0f);
    job.Settings.XDPI = 400;
    ASSERT_FALSE(Merge(2, false, 0, "dpi2").empty());
    EXPECT_EQ(ReadTiffPages(dir.file("dpi2.tif"))[0].xResolution, 400.0f);
    EXPECT_EQ(ReadTiffPages(dir.file("dpi2.tif"))[0].yResolution, 300.0f);
}

TEST_F(ImageMerge, ResolutionBelowOneIsWrittenAs96)
{
    job.Settings.XDPI = 0;
    job.Settings.YDPI = -1;
    ASSERT_FALSE(Merge(0, false, 0).empty());
    const JpegHeader h = ReadJpegHeader(ReadFileBytes(dir.file("merged.jpg")));
    EXPECT_EQ(h.xDensity, 96);
    EXPECT_EQ(h.yDensity, 96);
}

TEST_F(ImageMerge, NothingWrittenOnBadInput)
{
    const std::wstring a = W(dir.file("a.png")), out = W(dir.file("out"));
    EXPECT_EQ(MergeSideBySide(&job, a, W(dir.file("missing.png")), out, 0, 0), L"");
    EXPECT_EQ(MergeTopBottom(&job, W(dir.file("missing.png")), a, out, 0, 2), L"");
    EXPECT_EQ(MergeSideBySide(&job, a, a, L"", 0, 0), L"");
    EXPECT_EQ(MergeImageFiles(nullptr, a, a, out, 0, false), L"");
    testsupport::WriteFileBytes(dir.file("broken.png"), "not a picture");
    EXPECT_EQ(MergeSideBySide(&job, a, W(dir.file("broken.png")), out, 0, 0), L"");
    // An output folder that does not exist.
    EXPECT_EQ(MergeSideBySide(&job, a, a, W(dir.file("no/such/out")), 0, 0), L"");
    // The listing holds the inputs alone, so none of the refused merges left a file.
    EXPECT_EQ(ListFolder(dir.str()), "a.png\nb.png\nbroken.png\n");

    // The savers also refuse an empty picture when called directly, without a merge before them.
    EXPECT_EQ(SaveMergedTiff(&job, cv::Mat(), out), L"");
    EXPECT_EQ(SaveMergedJpeg(&job, cv::Mat(), out), L"");
    EXPECT_EQ(ListFolder(dir.str()), "a.png\nb.png\nbroken.png\n");
}
