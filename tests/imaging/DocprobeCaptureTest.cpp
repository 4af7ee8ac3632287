/*
 * Runs the docprobe tool's capture, barcodes and merge commands and judges each run by its exit
 * code, its printed output and the files it leaves. For capture, the fixture writes a settings
 * file and a frame into a temporary folder, runs the tool on them and hands the result back to the
 * test. The barcodes and merge tests use no settings file and build their own pictures in the same
 * folder.
 */
#include <gtest/gtest.h>

#include <string>

#include <opencv2/imgcodecs.hpp>

#include "imaging/BarcodeFixtures.h"
#include "imaging/ImagingTestSupport.h"
#include "support/TempDir.h"

using namespace imagingtest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

class DocprobeCapture : public testing::Test {
protected:
    void SetUp() override
    {
        if (!DocprobeBuilt())
            GTEST_SKIP() << "docprobe not built";
    }
    // Runs a capture of image with a Sys.ini saving into dir/caps.
    ProbeRun Capture(const std::string& settings, const cv::Mat& image)
    {
        // The settings follow FOLDPATH directly, so keys placed before the first section header,
        // such as PREFIX, still belong to [FILE].
        const std::string ini = "[FILE]\nFOLDPATH=" + dir.file("caps") + "\n" + settings;
        WriteFileBytes(dir.file("Sys.ini"), ini);
        EXPECT_TRUE(cv::imwrite(dir.file("frame.png"), image));
        ProbeRun run = RunDocprobe("capture --ini '" + dir.file("Sys.ini") + "' '" + dir.file("frame.png") + "'");
        EXPECT_EQ(ReadFileBytes(dir.file("Sys.ini")), ini) << "the settings file is only read";
        return run;
    }

    // Each test gets a fresh folder, but two Capture calls in one test share it: the second
    // overwrites Sys.ini and frame.png, while caps keeps the earlier result.
    TempDir dir;
};

} // namespace

TEST_F(DocprobeCapture, SavesUnderTheConfiguredNameAndFormat)
{
    const ProbeRun run = Capture("PREFIX=SCAN\nTypeofImageName=0\n[IMAGE]\nINDEX=7\nIMG_FORMAT=3\nDATEFOLDER=0\n",
                                 NoisyImage(120, 90, CV_8UC3));
    EXPECT_EQ(run.exitCode, 0);
    // PREFIX and INDEX padded to five digits make the name: SCAN and 7 give SCAN00007.
    EXPECT_EQ(run.out, dir.file("caps/SCAN00007.PNG") + "\n");
    EXPECT_EQ(cv::imread(dir.file("caps/SCAN00007.PNG")).size(), cv::Size(120, 90));
}

TEST_F(DocprobeCapture, BarcodeNamesAndRefusals)
{
    using namespace fixtures;
    const std::string ini = "TypeofImageName=1\n[IMAGE]\nDATEFOLDER=0\nIMG_FORMAT=2\n[OTHER]\nRECOGNIZE=TRUE\n";
    ProbeRun run = Capture(ini, OnPage(MakeQr("INV-2041"), {640, 480}, 300, 100));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, dir.file("caps/INV-2041.JPG") + "\n");

    // A code that would leave the folder: the saver's -1.
    run = Capture(ini, OnPage(MakeQr("../x"), {640, 480}, 300, 100));
    // An exit status keeps the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListFolder(dir.file("caps")), "INV-2041.JPG\n");
}

TEST_F(DocprobeCapture, AFrameTooSmallForBlackAndWhiteSavesNothing)
{
    const ProbeRun run = Capture("PREFIX=SCAN\nTypeofImageName=0\n[IMAGE]\nCOLOR=2\nDATEFOLDER=0\n",
                                 NoisyImage(4, 4, CV_8UC3));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListFolder(dir.str()), "Sys.ini\nframe.png\n");
}

TEST_F(DocprobeCapture, TypedNamePromptAnswersCancel)
{
    const ProbeRun run = Capture("TypeofImageName=2\n[IMAGE]\nDATEFOLDER=0\n", NoisyImage(50, 40, CV_8UC3));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListFolder(dir.str()), "Sys.ini\nframe.png\n");
}

TEST_F(DocprobeCapture, BarcodesListsEveryCode)
{
    using namespace fixtures;
    // Weighted 1 and 3 in turn, the twelve digits sum to 89, so the EAN-13 check digit is 1.
    const std::string ean = Ean13WithCheck("400638133393");
    cv::Mat page(600, 900, CV_8UC1, cv::Scalar(255));
    // copyTo needs a region of exactly the source's size, so 174 has to follow the size MakeQr
    // gives.
    MakeQr("INV-2041").copyTo(page(cv::Rect(40, 40, 174, 174)));
    const cv::Mat bars = MakeEan13(ean);
    bars.copyTo(page(cv::Rect(300, 300, bars.cols, bars.rows)));
    ASSERT_TRUE(cv::imwrite(dir.file("two.png"), page));

    ProbeRun run = RunDocprobe("barcodes '" + dir.file("two.png") + "'");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "QR-Code\tINV-2041\nEAN-13\t" + ean + "\n");
    EXPECT_NE(RunDocprobe("barcodes '" + dir.file("missing.png") + "'").exitCode, 0);
}

TEST_F(DocprobeCapture, MergeWritesTheMergedFile)
{
    ASSERT_TRUE(cv::imwrite(dir.file("a.png"), NoisyImage(80, 60, CV_8UC3, 1)));
    ASSERT_TRUE(cv::imwrite(dir.file("b.png"), NoisyImage(60, 80, CV_8UC3, 2)));
    const std::string ab = "'" + dir.file("a.png") + "' '" + dir.file("b.png") + "' ";

    ProbeRun run = RunDocprobe("merge " + ab + "'" + dir.file("side") + "'");
    EXPECT_EQ(run.exitCode, 0);
    // The output is named without an extension; the colour mode decides it, .jpg here and .tif for
    // mode 2.
    EXPECT_EQ(run.out, dir.file("side.jpg") + "\n");
    // Side by side the widths add and the taller picture sets the height: 80 + 60 by 80.
    EXPECT_EQ(cv::imread(dir.file("side.jpg")).size(), cv::Size(140, 80));

    run = RunDocprobe("merge --top-bottom --mode 2 " + ab + "'" + dir.file("stack") + "'");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, dir.file("stack.tif") + "\n");
    const auto pages = ReadTiffPages(dir.file("stack.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 80);
    EXPECT_EQ(pages[0].height, 140);
    EXPECT_EQ(pages[0].compression, 4);

    EXPECT_NE(RunDocprobe("merge '" + dir.file("a.png") + "' '" + dir.file("none.png") + "' '" + dir.file("x") + "'")
                  .exitCode,
              0);
}
