/*
 * Checks docprobe's detect and straighten commands on desk scenes with and without a page on them.
 * Each test writes its frames as PNG files in a temporary folder, runs the tool on them, and
 * compares the exit code, the numbers printed per document and the picture written with the
 * geometry the scene was drawn from. Exit code 1 means that no document was found, 2 that the
 * input or the arguments cannot be used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "imaging/DeskScene.h"
#include "imaging/ImagingTestSupport.h"
#include "support/TempDir.h"

using namespace deskscene;

namespace {

// Turns the tool's output into one list of numbers per line. A line is read up to its first word
// that is no number, so stray text shows as a wrong count; empty output gives no lines.
std::vector<std::vector<double>> Lines(const std::string& out)
{
    std::vector<std::vector<double>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<double> values;
        for (double v; words >> v;)
            values.push_back(v);
        lines.push_back(values);
    }
    return lines;
}

class DocprobeDetection : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!imagingtest::DocprobeBuilt())
            GTEST_SKIP() << "docprobe not built";
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(DocprobeDetection, DetectPrintsOneLinePerDocumentAndDrawsThem)
{
    const std::string onePage = dir.file("one.png");
    const std::string twoPages = dir.file("two.png");
    ASSERT_TRUE(cv::imwrite(onePage, Frame(cv::Size(1200, 900), RotatedQuad({600, 450}, {500, 650}, -20))));
    ASSERT_TRUE(cv::imwrite(twoPages, Frame<2>(cv::Size(1200, 900), {RotatedQuad({330, 450}, {420, 600}, 0),
                                                                      RotatedQuad({870, 450}, {420, 600}, 0)})));

    imagingtest::ProbeRun detect = imagingtest::RunDocprobe("detect " + onePage + " " + dir.file("drawn.png"));
    ASSERT_EQ(detect.exitCode, 0);
    auto lines = Lines(detect.out);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 5u) << "cx cy width height angle";
    EXPECT_NEAR(lines[0][0], 600, 2);
    EXPECT_NEAR(lines[0][1], 450, 2);
    // The angle is kept in the half-open range from -90 up to 0, so an upright page has to read as
    // -90 and not as 0.
    EXPECT_GE(lines[0][4], -90);
    EXPECT_LT(lines[0][4], 0);
    const cv::Mat drawn = cv::imread(dir.file("drawn.png"));
    ASSERT_EQ(drawn.size(), cv::Size(1200, 900));

    // The pages span columns 120 to 540 and 660 to 1080, which leaves 120 pixels of desk between
    // them. Without --multi the same frame has to give a single line.
    detect = imagingtest::RunDocprobe("detect --multi " + twoPages);
    ASSERT_EQ(detect.exitCode, 0);
    EXPECT_EQ(Lines(detect.out).size(), 2u);
    detect = imagingtest::RunDocprobe("detect " + twoPages);
    ASSERT_EQ(detect.exitCode, 0);
    EXPECT_EQ(Lines(detect.out).size(), 1u);
}

TEST_F(DocprobeDetection, DetectSaysNothingWhenThereIsNoDocument)
{
    const std::string desk = dir.file("desk.png");
    ASSERT_TRUE(cv::imwrite(desk, Expose(Desk(cv::Size(800, 600), 2), 3)));
    const imagingtest::ProbeRun run = imagingtest::RunDocprobe("detect " + desk);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(imagingtest::RunDocprobe("detect " + dir.file("missing.png")).exitCode, 2);
}

TEST_F(DocprobeDetection, StraightenWritesTheUprightPage)
{
    const std::string frame = dir.file("frame.png");
    const Quad page{cv::Point2f(300, 180), {880, 210}, {860, 740}, {280, 700}};
    ASSERT_TRUE(cv::imwrite(frame, Frame(cv::Size(1200, 900), page)));
    for (const std::string flag : {"", "--deform "}) {
        const std::string out = dir.file("page.png");
        // Both rounds write the same name; without this, the second could pass on the picture the
        // first one left.
        std::filesystem::remove(out);
        ASSERT_EQ(imagingtest::RunDocprobe("straighten " + flag + frame + " " + out).exitCode, 0) << flag;
        const cv::Mat straight = cv::imread(out);
        ASSERT_FALSE(straight.empty()) << flag;
        // The page's top edge is about 581 pixels long and its left edge about 520, both well
        // inside these ranges.
        EXPECT_NEAR(straight.cols, 590, 30) << flag;
        EXPECT_NEAR(straight.rows, 520, 30) << flag;
    }
    const std::string desk = dir.file("desk.png");
    ASSERT_TRUE(cv::imwrite(desk, Expose(Desk(cv::Size(800, 600), 2), 3)));
    EXPECT_EQ(imagingtest::RunDocprobe("straighten " + desk + " " + dir.file("none.png")).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.png")));
    EXPECT_EQ(imagingtest::RunDocprobe("straighten " + frame).exitCode, 2) << "no output named";
}
