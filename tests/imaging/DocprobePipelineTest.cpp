/*
 * Runs docprobe's pipeline command from a settings file and a drawn desk scene to the finished
 * picture in an output folder. The fixture draws one tilted page, and Run writes the settings,
 * starts the tool and returns what it printed. The tests then read the result file back and check
 * its size, channels and pixel values, or that a failed run left no output folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "imaging/DeskScene.h"
#include "imaging/ImagingTestSupport.h"
#include "support/TempDir.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

class DocprobePipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!imagingtest::DocprobeBuilt())
            GTEST_SKIP() << "docprobe not built";
        ASSERT_TRUE(cv::imwrite(dir.file("desk.png"),
                                deskscene::Frame(cv::Size(1000, 750), deskscene::RotatedQuad({500, 375}, {450, 620}, -6))));
    }

    // options goes into the command line unquoted, so it can be empty or hold several words.
    // Callers start exitCode at -1, which no check here accepts.
    std::string Run(const std::string& options, const std::string& ini, int& exitCode)
    {
        WriteFileBytes(dir.file("Sys.ini"), ini);
        const imagingtest::ProbeRun run = imagingtest::RunDocprobe(
            "pipeline " + options + " --ini '" + dir.file("Sys.ini") + "' '" + dir.file("desk.png") + "' '" +
            dir.file("out") + "'");
        exitCode = run.exitCode;
        return run.out;
    }

    testsupport::TempDir dir;
};

TEST_F(DocprobePipeline, DocumentComesOutCutBlackAndWhiteAndStamped)
{
    const std::string ini = "[IMAGE]\nCOLOR=2\nCUTPAGETYPE=1\nSHADOW=TRUE\n"
                            "[WaterMark]\nDateMark=TRUE\nSize=40\nPosition=0\nTransparency=0\nColor=0\n";
    int exitCode = -1;
    const std::string out = Run("", ini, exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(out, dir.file("out/result_01.png") + "\n");
    // Without IMREAD_UNCHANGED OpenCV would expand the page to three channels and the check below
    // would fail.
    const cv::Mat page = cv::imread(dir.file("out/result_01.png"), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(page.channels(), 1);
    // The page was drawn 450 by 620; the slack is five percent of each side.
    EXPECT_NEAR(page.rows, 620, 31);
    EXPECT_NEAR(page.cols, 450, 23);
    EXPECT_EQ(cv::countNonZero((page > 0) & (page < 255)), 0);
    // The date sits in the top left corner, in black.
    EXPECT_GT(cv::countNonZero(page(cv::Rect(0, 0, 150, 40)) == 0), 100);
    EXPECT_EQ(ReadFileBytes(dir.file("Sys.ini")), ini) << "the settings file is only read";
}

TEST_F(DocprobePipeline, PictureKeepsTheWholeFrame)
{
    int exitCode = -1;
    // CUTPAGETYPE stays 1 as in the test above, where the page is cut out; --picture has to win
    // over it.
    Run("--picture", "[IMAGE]\nCOLOR=1\nCUTPAGETYPE=1\n", exitCode);
    ASSERT_EQ(exitCode, 0);
    const cv::Mat picture = cv::imread(dir.file("out/result_01.png"), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(picture.size(), cv::Size(1000, 750));
    EXPECT_EQ(picture.channels(), 1);
}

TEST_F(DocprobePipeline, BadInputFailsAndWritesNothing)
{
    int exitCode = -1;
    const imagingtest::ProbeRun noIni = imagingtest::RunDocprobe("pipeline --ini '" + dir.file("none.ini") + "' '" +
                                                                 dir.file("desk.png") + "' '" + dir.file("out") + "'");
    EXPECT_EQ(noIni.exitCode, 1);
    // This spoils the good frame only after the run above, whose failure must come from the
    // missing settings file alone.
    WriteFileBytes(dir.file("desk.png"), "not an image");
    Run("", "[IMAGE]\nCOLOR=0\n", exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
    EXPECT_EQ(imagingtest::RunDocprobe("pipeline '" + dir.file("desk.png") + "'").exitCode, 2) << "usage";
}

} // namespace
