// The OCR probe as a user runs it.
#include <gtest/gtest.h>

#include <cstring>

#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "tests/ocr/OcrTestSupport.h"

using testsupport::RunTool;

// Writes a small valid template, runs the probe on it and checks the printed summary, then changes
// one header field in a copy of its bytes and expects a refusal with exit code 2.
TEST(Ocrprobe, InfoOnAGoodAndAForgedTemplate)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrprobe"));
    testsupport::TempDir dir;
    ocrtest::MqdfClass c;
    c.label = "\xB0\xA1";
    c.mean = cv::Mat::ones(3, 1, CV_64F);
    // The sizes must agree: rows of length 3 fit the 3x1 mean and the transform's three output
    // rows.
    c.eigenvectors = cv::Mat::eye(2, 3, CV_64F);
    c.weights = {0.5, 0.5};
    ocrtest::WriteMqdfTemplate(dir.file("good.tpl"), "LN", "GRA", "Cos", cv::Mat(3, 512, CV_64F, cv::Scalar(0.1)),
                               {c, c});
    const auto good = RunTool("ocrprobe", "--info '" + dir.file("good.tpl") + "'");
    EXPECT_EQ(good.exitCode, 0);
    for (const char* line : {"classifier  MQDF\n", "extractor   GRA\n", "transform   3x512\n", "classes     2\n",
                             "mean        3x1\n", "distance    Cos (features scaled to unit length)\n"})
        EXPECT_NE(good.out.find(line), std::string::npos) << line << " in\n" << good.out;

    // The transform's header claims 64 MB.
    std::string forged = ocrtest::ReadBytes(dir.file("good.tpl"));
    // The row count sits in the four bytes right after the tag; the column count stays 512.
    const size_t trs = forged.find("-TRS") + 4;
    const int32_t rows = 16384;
    std::memcpy(&forged[trs], &rows, 4);
    ocrtest::WriteBytes(dir.file("forged.tpl"), forged);
    const auto refused = RunTool("ocrprobe", "--info '" + dir.file("forged.tpl") + "'");
    EXPECT_EQ(refused.exitCode, 2);
    // Searching backwards from position 0 matches only at the very start of the output.
    EXPECT_EQ(refused.out.rfind("refused: record 9 at byte ", 0), 0u) << refused.out;
    // 16384 rows x 512 columns x 8 bytes per double = 67108864.
    EXPECT_NE(refused.out.find(": 67108864 payload bytes, "), std::string::npos) << refused.out;
    EXPECT_EQ(RunTool("ocrprobe", "--info").exitCode, 2);
}
