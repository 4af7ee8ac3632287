#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "imaging/ImagingTestSupport.h"
#include "support/TempDir.h"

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

    EXPECT_NE(RunDocprobe("save " + dir.file("in.png") + " " + dir.file("x.gif")).exitCode, 0);
    EXPECT_NE(RunDocprobe("save " + dir.file("missing.png") + " " + dir.file("x.png")).exitCode, 0);
    EXPECT_NE(RunDocprobe("save " + dir.file("in.png")).exitCode, 0);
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
    EXPECT_EQ(ListFolder(dir.str()), "a.png\nb.jpg\nout.pdf\n");
}
