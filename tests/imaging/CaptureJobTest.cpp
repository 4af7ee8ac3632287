/*
 * Checks the state a CCaptureJob holds without capturing anything: message texts chosen by
 * language number, the watermark block filled by PrepareWatermark, and the defaults of a new job.
 */
#include <gtest/gtest.h>

#include "imaging/CaptureJob.h"

namespace {

TEST(CaptureJobTest, MessageTextsFollowTheLanguage)
{
    const CCaptureJob simplified(0), traditional(1), english(2);
    EXPECT_EQ(simplified.NotRecognizedText, L"没有识别出条形码/二维码");
    EXPECT_EQ(traditional.SpecialCharsText, L"條碼/二維碼中含有特殊字元，不能作為檔案名");
    EXPECT_EQ(english.SavedInText, L"Barcode/QR-code saved in");
    // Numbers just outside 0 to 2 leave all three texts empty on a new job.
    for (int language : {3, -1}) {
        const CCaptureJob job(language);
        EXPECT_TRUE(job.SpecialCharsText.empty() && job.SavedInText.empty() && job.NotRecognizedText.empty());
    }
    CCaptureJob job(2);
    // The English texts set by the constructor must survive this call.
    job.SetMessageTexts(7);
    EXPECT_EQ(job.NotRecognizedText, L"It does not recognize a barcode/QR-code") << "an unknown language sets nothing";
}

TEST(CaptureJobTest, PrepareWatermarkRefusesValuesOutOfRange)
{
    struct Case {
        int transparency, position, size;
    };
    // Each row breaks one limit: position outside 0 to 4, transparency outside 0 to 100, or size
    // below 1.
    const Case refused[] = {{50, 5, 20}, {50, -1, 20}, {-1, 0, 20}, {101, 0, 20}, {50, 0, 0}};
    for (const Case& c : refused) {
        CCaptureJob job(0);
        // Fills the block first, so that an empty text afterwards proves the refusal cleared it.
        ASSERT_TRUE(job.PrepareWatermark(L"before", 0, 0, 10, 0));
        EXPECT_FALSE(job.PrepareWatermark(L"text", c.transparency, c.position, c.size, 0x123456));
        EXPECT_TRUE(job.WaterMarkBlock.Text.empty()) << "a refusal leaves nothing to stamp";
    }

    CCaptureJob job(0);
    // Transparency 100, position 4 and size 1 sit exactly on the limits and must be accepted; the
    // line break in the text is kept.
    ASSERT_TRUE(job.PrepareWatermark(L"a\r\nb", 100, 4, 1, 0x0000FF));
    EXPECT_EQ(job.WaterMarkBlock.Text, L"a\r\nb");
    EXPECT_EQ(job.WaterMarkBlock.Transparency, 100);
    EXPECT_EQ(job.WaterMarkBlock.Position, 4);
    EXPECT_EQ(job.WaterMarkBlock.Size, 1);
    EXPECT_EQ(job.WaterMarkBlock.Color, 0x0000FFu);
    // A null text succeeds and clears the earlier one, unlike an out-of-range value, which returns
    // false.
    EXPECT_TRUE(job.PrepareWatermark(nullptr, 50, 0, 10, 0));
    EXPECT_TRUE(job.WaterMarkBlock.Text.empty());
}

TEST(CaptureJobTest, UnassignedSettingsAreTheNeverLoadedRecord)
{
    const CCaptureJob job(0);
    EXPECT_EQ(job.Settings.XDPI, 96);
    EXPECT_EQ(job.Settings.YDPI, 96);
    EXPECT_EQ(job.Settings.COLOR, 0);
    EXPECT_EQ(job.Settings.CUTPAGETYPE, 0);
    EXPECT_EQ(job.Settings.JPGQuality, 80);
    EXPECT_TRUE(job.WaterMarkBlock.Text.empty());
    EXPECT_TRUE(job.KeptBarcodes.empty());
}

} // namespace
