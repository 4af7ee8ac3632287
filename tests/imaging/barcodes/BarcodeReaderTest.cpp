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
    // "发票号码：INV-2041"; zbar guesses the encoding of short byte-mode texts,
    // and takes this one as the UTF-8 it is.
    const std::string text = "\xE5\x8F\x91\xE7\xA5\xA8\xE5\x8F\xB7\xE7\xA0\x81\xEF\xBC\x9A" "INV-2041";
    cv::Mat page = UnderGradient(OnPage(MakeQr(text, 5), {800, 600}, 520, 200), 0.25);
    BarcodeList list;
    ASSERT_TRUE(Read(list, ToBgr(page)));
    EXPECT_EQ(list, (BarcodeList{"QR-Code", text}));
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
    const std::string withNul("ab\0cd", 5);
    // QRcode_encodeData takes a length, so the zero byte goes into the code.
    QRcode* code = QRcode_encodeData(5, reinterpret_cast<const unsigned char*>(withNul.data()), 0, QR_ECLEVEL_M);
    ASSERT_NE(code, nullptr);
    cv::Mat page(300, 300, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                page(cv::Rect(40 + (x + 4) * 6, 40 + (y + 4) * 6, 6, 6)).setTo(0);
    QRcode_free(code);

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
