#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "imaging/BarcodeFixtures.h"
#include "imaging/barcodes/BarcodeReader.h"

using namespace fixtures;

namespace {

std::vector<std::pair<std::string, std::string>> Pairs(const BarcodeList& list)
{
    EXPECT_EQ(list.size() % 2, 0u);
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i + 1 < list.size(); i += 2)
        out.emplace_back(list[i], list[i + 1]);
    std::sort(out.begin(), out.end());
    return out;
}

bool Read(BarcodeList& list, const cv::Mat& image, bool bilevel = false)
{
    return ReadBarcodes(list, kBarcodeBackgroundSize, kBarcodeOffset, bilevel, image);
}

} // namespace

TEST(BarcodeReader, ReadsCapturesOfEveryKind)
{
    const cv::Mat qr = MakeQr("abc");
    struct Case {
        const char* what;
        cv::Mat image;
    };
    cv::Mat dark = OnPage(qr, {400, 300}, 60, 40);
    dark.setTo(12, dark == 255); // near-black paper: background minus offset clamps at 0
    const Case cases[] = {
        {"grey page", OnPage(qr, {400, 300}, 60, 40)},
        {"colour page", ToBgr(OnPage(qr, {400, 300}, 200, 100))},
        {"light falling to a fifth", UnderGradient(OnPage(qr, {640, 480}, 420, 150), 0.2)},
        {"near-black paper", dark},
    };
    for (const Case& c : cases) {
        BarcodeList list{"stale"};
        EXPECT_TRUE(Read(list, c.image)) << c.what;
        EXPECT_EQ(list, (BarcodeList{"QR-Code", "abc"})) << c.what;
    }
}

TEST(BarcodeReader, GradientQrGivesItsUtf8Text)
{
    // "发票号码：INV-2041" under light falling to a quarter.
    const std::string text = "\xE5\x8F\x91\xE7\xA5\xA8\xE5\x8F\xB7\xE7\xA0\x81\xEF\xBC\x9A" "INV-2041";
    cv::Mat page = UnderGradient(OnPage(MakeQr(text, 5), {800, 600}, 520, 200), 0.25);
    BarcodeList list;
    ASSERT_TRUE(Read(list, ToBgr(page)));
    EXPECT_EQ(list, (BarcodeList{"QR-Code", text}));
}

TEST(BarcodeReader, QrBytesGiveTheirTextWhateverTheEncoding)
{
    // zbar's own guess takes short texts like these for Shift-JIS or Big5.
    const std::string fapiao = "\xE5\x8F\x91\xE7\xA5\xA8"; // 发票 in UTF-8
    const std::string fapiaoGb = "\xB7\xA2\xC6\xB1";         // 发票 in GB18030
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本 in UTF-8
    struct Case {
        const char* what;
        std::vector<QrSegment> segments;
        std::string text;
    };
    const Case cases[] = {
        {"UTF-8 Chinese", {{QR_MODE_8, fapiao + "2041"}}, fapiao + "2041"},
        {"UTF-8 accented Latin", {{QR_MODE_8, "Zo\xC3\xAB-7"}}, "Zo\xC3\xAB-7"},
        {"GB18030 Chinese", {{QR_MODE_8, fapiaoGb}}, fapiao},
        {"ASCII", {{QR_MODE_8, "INV-2041"}}, "INV-2041"},
        {"Latin-1, not GB18030 either", {{QR_MODE_8, "Zo\xEB-7"}}, "Zo\xC3\xAB-7"},
        // "éé" in Latin-1 is a valid GB18030 character: the marker decides.
        {"Latin-1 named by an ECI", {{QR_MODE_ECI, "", 3}, {QR_MODE_8, "\xE9\xE9"}}, "\xC3\xA9\xC3\xA9"},
        {"an ECI zbar does not know", {{QR_MODE_ECI, "", 32}, {QR_MODE_8, fapiaoGb}}, fapiao},
        // Kanji mode holds Shift-JIS, which zbar's byte mode hands over as it is.
        {"Kanji mode", {{QR_MODE_KANJI, "\x93\xFA\x96\x7B"}}, nihon},
        {"Kanji mode and digits", {{QR_MODE_KANJI, "\x93\xFA\x96\x7B"}, {QR_MODE_NUM, "2041"}}, nihon + "2041"},
        // 椋 in GB18030 is also a Shift-JIS kanji, but zbar does not read it so.
        {"GB18030 shaped like Kanji mode", {{QR_MODE_8, "\xE9\xA3" "01"}}, "\xE6\xA4\x8B" "01"},
    };
    for (const Case& c : cases) {
        const cv::Mat qr = MakeQr(c.segments);
        BarcodeList list;
        ASSERT_TRUE(Read(list, ToBgr(OnPage(qr, {qr.cols + 80, qr.rows + 80}, 40, 40)))) << c.what;
        EXPECT_EQ(list, (BarcodeList{"QR-Code", c.text})) << c.what;
    }
}

TEST(BarcodeReader, TwoCodesGiveTwoPairs)
{
    const std::string ean = Ean13WithCheck("400638133393");
    cv::Mat page(600, 900, CV_8UC1, cv::Scalar(255));
    MakeQr("INV-2041").copyTo(page(cv::Rect(40, 40, 174, 174)));
    cv::Mat bars = MakeEan13(ean);
    bars.copyTo(page(cv::Rect(300, 300, bars.cols, bars.rows)));

    BarcodeList list;
    ASSERT_TRUE(Read(list, ToBgr(page)));
    EXPECT_EQ(Pairs(list), (std::vector<std::pair<std::string, std::string>>{{"EAN-13", ean}, {"QR-Code", "INV-2041"}}));
}

TEST(BarcodeReader, BilevelImageIsScannedAsItStands)
{
    // A faint code (ink 222 on paper 235) vanishes in the background step,
    // whose threshold lies 15 below the paper, but reads when taken as is.
    cv::Mat faint = OnPage(MakeQr("faint"), {300, 300}, 60, 60);
    faint.setTo(235, faint == 255);
    faint.setTo(222, faint == 0);

    BarcodeList asIs, evened;
    ASSERT_TRUE(Read(asIs, faint, true));
    EXPECT_EQ(asIs, (BarcodeList{"QR-Code", "faint"}));
    EXPECT_TRUE(Read(evened, faint, false));
    EXPECT_TRUE(evened.empty());
}

TEST(BarcodeReader, DataIsCutAtItsFirstZeroByte)
{
    // A segment has a length, so the zero byte goes into the code.
    const std::string withNul("ab\0cd", 5);
    const cv::Mat page = OnPage(MakeQr({{QR_MODE_8, withNul}}), {300, 300}, 40, 40);

    BarcodeList list;
    ASSERT_TRUE(Read(list, page));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], "ab");
}

TEST(BarcodeReader, NothingToReadIsNotAnError)
{
    BarcodeList list{"stale"};
    EXPECT_TRUE(Read(list, cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(255))));
    EXPECT_TRUE(list.empty());
}

TEST(BarcodeReader, ImagesWithoutUsablePixelsGiveFalse)
{
    const cv::Mat cases[] = {cv::Mat(), cv::Mat(0, 10, CV_8UC1), cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(9)),
                             cv::Mat(4, 200, CV_8UC1, cv::Scalar(0)), cv::Mat(200, 3, CV_8UC1, cv::Scalar(0))};
    for (const cv::Mat& image : cases) {
        BarcodeList list{"stale"};
        EXPECT_FALSE(Read(list, image)) << image.size();
        EXPECT_TRUE(list.empty()) << image.size();
    }
    BarcodeList list;
    EXPECT_EQ(ScanBarcodes(cv::Mat(), list), 0);
    EXPECT_TRUE(list.empty());
}

TEST(BarcodeReader, ScanAppendsToWhatIsThere)
{
    BarcodeList list{"EAN-13", "0000000000000"};
    EXPECT_EQ(ScanBarcodes(ToBgr(OnPage(MakeQr("x1"), {300, 300}, 20, 20)), list), 0);
    EXPECT_EQ(list, (BarcodeList{"EAN-13", "0000000000000", "QR-Code", "x1"}));
}
