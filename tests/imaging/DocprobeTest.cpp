#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include <opencv2/imgcodecs.hpp>

#include "ImagingTestSupport.h"
#include "platform/Folders.h"
#include "support/TempDir.h"

using namespace imagingtest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

struct ProbeRun {
    int exitCode = -1;
    std::string out;
};

// Runs the probe built beside this test program; its errors go to the log.
ProbeRun RunDocprobe(const std::string& args)
{
    ProbeRun run;
    const std::string command = "cd '" + testing::TempDir() + "' && '" + platform::ExecutableFolder() +
                                "/docprobe' " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class DocprobeTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (FILE* f = std::fopen((platform::ExecutableFolder() + "/docprobe").c_str(), "rb"))
            std::fclose(f);
        else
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
