/*
 * Checks the save and pdf commands of docprobe from the outside: what they print, the exit code,
 * and the headers of the files they write. A write that fails has to exit with an error, name its
 * cause and leave the older file as it was. Inputs are pictures made on the spot in a temporary
 * folder, and a small tmpfs plays the full disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "imaging/ImagingTestSupport.h"
#include "support/SmallTmpfs.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

using namespace imagingtest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

class DocprobeTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!DocprobeBuilt())
            GTEST_SKIP() << "docprobe not built";
    }
};

} // namespace

TEST_F(DocprobeTest, SaveWritesByExtensionAndPrintsThePath)
{
    TempDir dir;
    ASSERT_TRUE(cv::imwrite(dir.file("in.png"), NoisyImage(40, 30, CV_8UC3)));
    // The folder out does not exist yet, so save has to create it.
    ProbeRun run = RunDocprobe("save " + dir.file("in.png") + " " + dir.file("out/page.jpg") + " --dpi 300 200 --quality 90");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, dir.file("out/page.jpg") + "\n");
    JpegHeader h = ReadJpegHeader(ReadFileBytes(dir.file("out/page.jpg")));
    EXPECT_EQ(h.xDensity, 300);
    EXPECT_EQ(h.yDensity, 200);

    run = RunDocprobe("save " + dir.file("in.png") + " " + dir.file("page.tif") + " --mode 2");
    EXPECT_EQ(run.exitCode, 0);
    auto pages = ReadTiffPages(dir.file("page.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].bitsPerSample, 1);

    // Three refusals: an extension save does not write, an input that is missing, and no output
    // named.
    EXPECT_NE(RunDocprobe("save " + dir.file("in.png") + " " + dir.file("x.gif")).exitCode, 0);
    EXPECT_NE(RunDocprobe("save " + dir.file("missing.png") + " " + dir.file("x.png")).exitCode, 0);
    EXPECT_NE(RunDocprobe("save " + dir.file("in.png")).exitCode, 0);
}

// A failed write prints the writer's status, as before, and its cause in words.
TEST_F(DocprobeTest, AFailedWritePrintsItsCauseBesideTheStatus)
{
    TempDir dir;
    testsupport::SmallTmpfs small(64 * 1024);
    ASSERT_TRUE(cv::imwrite(dir.file("noisy.png"), NoisyImage(400, 400, CV_8UC3)));
    // cv::Mat takes rows first: 65501 rows is one more than the limit of 65500 that the messages
    // name.
    ASSERT_TRUE(cv::imwrite(dir.file("tall.png"), cv::Mat(65501, 2, CV_8UC1, cv::Scalar(128))));
    struct Case {
        const char* name;
        std::string folder;
        std::vector<std::string> args;  // OUT is the folder's "out" file
        const char* out;
        const char* printed;
    };
    // Each case has its own folder, so the listing at the end shows just what that case left.
    const Case cases[] = {
        {"JPEG on a full disk", small.str(), {"save", dir.file("noisy.png")}, "out.jpg",
         "docprobe save: status -9997: disk full (No space left on device)\n"},
        {"JPEG too tall", dir.file("jpeg"), {"save", dir.file("tall.png")}, "out.jpg",
         "docprobe save: status -9997: too tall for JPEG: at most 65500 rows\n"},
        {"PDF too tall", dir.file("pdf"), {"pdf"}, "out.pdf", "not written: too tall for PDF: at most 65500 rows\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves out this one case and lets the others run; GTEST_SKIP would end the whole test.
        if (c.folder == small.str() && !small.ok()) {
            std::printf("skipped %s: no tmpfs can be mounted here\n", c.name);
            continue;
        }
        std::filesystem::create_directories(c.folder);
        const std::string out = c.folder + "/" + c.out;
        // An earlier file under the output name: a failed write must leave its content alone and
        // drop no partial file beside it.
        testsupport::WriteFileBytes(out, "older");
        std::vector<std::string> args = c.args;
        // save takes the input before the output, pdf the output before its images.
        if (args[0] == "save")
            args.push_back(out);
        else
            args.insert(args.end(), {out, dir.file("tall.png")});
        const testsupport::ToolCost run = testsupport::MeasureTool("docprobe", args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.output.find(c.printed), std::string::npos) << run.output;
        EXPECT_EQ(ReadFileBytes(out), "older");
        EXPECT_EQ(ListFolder(c.folder), std::string(c.out) + "\n");
    }
}

TEST_F(DocprobeTest, PdfWritesOnePagePerImage)
{
    TempDir dir;
    ASSERT_TRUE(cv::imwrite(dir.file("a.png"), NoisyImage(40, 30, CV_8UC3)));
    ASSERT_TRUE(cv::imwrite(dir.file("b.jpg"), NoisyImage(20, 10, CV_8UC1)));
    ProbeRun run = RunDocprobe("pdf " + dir.file("out.pdf") + " " + dir.file("a.png") + " " + dir.file("b.jpg"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, dir.file("out.pdf") + "\n");
    EXPECT_EQ(ReadFileBytes(dir.file("out.pdf")).substr(0, 5), "%PDF-");

    run = RunDocprobe("pdf " + dir.file("bad.pdf") + " " + dir.file("missing.jpg"));
    EXPECT_NE(run.exitCode, 0);
    // No bad.pdf is listed, so the run with the missing image left no file behind.
    EXPECT_EQ(ListFolder(dir.str()), "a.png\nb.jpg\nout.pdf\n");
}
