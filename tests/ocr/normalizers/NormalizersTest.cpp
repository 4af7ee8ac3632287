// The three character normalisers.
#include <gtest/gtest.h>

#include <memory>

#include <opencv2/imgproc.hpp>

#include "ocr/ComponentFactories.h"
#include "ocr/normalizers/BiMomentNormalizerImp.h"
#include "ocr/normalizers/LinearNormalizerImp.h"
#include "tests/ocr/OcrTestSupport.h"

using ocrtest::ImageRecord;

namespace {

cv::Mat Normalized(const CImageNormalizer& n, const cv::Mat& image)
{
    RecordPtr out(n.Normalize(ImageRecord(image).get()));
    EXPECT_TRUE(out);
    EXPECT_EQ(out->type, kRecordBytes);
    EXPECT_EQ(out->rows, 64);
    EXPECT_EQ(out->cols, 64);
    return cv::Mat(64, 64, CV_8UC1, out->data.get()).clone();
}

cv::Rect InkBox(const cv::Mat& image)
{
    std::vector<cv::Point> ink;
    cv::findNonZero(image, ink);
    return cv::boundingRect(ink);
}

} // namespace

TEST(Normalizers, EveryNormalizerGives64x64WhateverTheInput)
{
    struct Case {
        const char* name;
        cv::Mat image;
    };
    cv::Mat dot(1, 1, CV_8UC1, cv::Scalar(255));
    cv::Mat column(100, 3, CV_8UC1, cv::Scalar(0));
    column.col(2).setTo(200);
    cv::Mat corner(30, 40, CV_8UC1, cv::Scalar(0));
    corner(cv::Rect(0, 0, 1, 1)).setTo(9);
    const Case cases[] = {
        {"one pixel", dot},
        {"thin column on the right edge (ux = 1 territory)", column},
        {"ink in a corner", corner},
        {"glyph", ocrtest::DrawGlyph("A")},
        {"no ink", cv::Mat(20, 20, CV_8UC1, cv::Scalar(0))},
    };
    for (const char* name : {"LN", "BI", "B2"}) {
        std::unique_ptr<CImageNormalizer> n(CreateImageNormalizer(name));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.name);
            const cv::Mat out = Normalized(*n, c.image);
            if (cv::countNonZero(c.image) == 0) {
                EXPECT_EQ(cv::countNonZero(out), 0);
            }
        }
        EXPECT_FALSE(RecordPtr(n->Normalize(nullptr)));
        EXPECT_FALSE(RecordPtr(n->Normalize(ocrtest::MakeRecord(kRecordFloat, 4, 4).get())));
    }
}

TEST(Normalizers, LinearCentresTheSquareAndScalesGrey)
{
    // An ink box 10 wide and 30 high at column 40: the square starts at
    // column (40 + 49 + 1 - 30) / 2 = 30, so the bar lands in the middle
    // third of the output.
    cv::Mat tall(60, 100, CV_8UC1, cv::Scalar(0));
    tall(cv::Rect(40, 10, 10, 30)).setTo(200);
    const cv::Mat out = Normalized(CLinearNormalizerImp(), tall);
    const cv::Rect box = InkBox(out);
    EXPECT_NEAR(box.x, 21, 1);
    EXPECT_NEAR(box.x + box.width, 43, 1);
    EXPECT_EQ(box.height, 64);
    // Every resized byte of 5 or more equal to 200: all become 128.
    const cv::Mat even = Normalized(CLinearNormalizerImp(), cv::Mat(20, 20, CV_8UC1, cv::Scalar(200)));
    EXPECT_EQ(cv::countNonZero(even != 128), 0);

    // A box at the left border: background filled in beyond it.
    cv::Mat left(40, 40, CV_8UC1, cv::Scalar(0));
    left(cv::Rect(0, 5, 4, 30)).setTo(255);
    const cv::Rect leftBox = InkBox(Normalized(CLinearNormalizerImp(), left));
    EXPECT_NEAR(leftBox.x + leftBox.width / 2.0, 32, 1.5) << "centred, not stuck to the left";

    // Grey scaling by the mean of the bytes of 5 or more: with a mean of
    // 100, 250 becomes 255 (320 capped) and 99 becomes 126 (126.72).
    cv::Mat grey(64, 64, CV_8UC1, cv::Scalar(0));
    grey(cv::Rect(0, 0, 64, 32)).setTo(99);
    grey(cv::Rect(0, 32, 64, 32)).setTo(101);
    grey.at<uint8_t>(0, 0) = 250;
    grey.at<uint8_t>(0, 1) = 0;  // keeps the box 64 x 64, mean barely moved
    const cv::Mat scaled = Normalized(CLinearNormalizerImp(), grey);
    EXPECT_EQ(scaled.at<uint8_t>(0, 0), 255);
    EXPECT_EQ(scaled.at<uint8_t>(10, 10), 126);

    // Every resized byte below 5: all zeros.
    cv::Mat faint(64, 64, CV_8UC1, cv::Scalar(4));
    EXPECT_EQ(cv::countNonZero(Normalized(CLinearNormalizerImp(), faint)), 0);
}

TEST(Normalizers, BiMomentMappingsAndTheB2Box)
{
    // A centred block: ux = 0.5, the mapping is linear and the ink fills
    // the square box symmetrically.
    cv::Mat block(40, 40, CV_8UC1, cv::Scalar(0));
    block(cv::Rect(10, 10, 20, 20)).setTo(255);
    float xc, yc, right, left, lower, upper;
    const RecordPtr r = ImageRecord(block);
    ComputeMomentSpreads(r.get(), &xc, &yc, &right, &left, &lower, &upper);
    EXPECT_FLOAT_EQ(xc, 20.0f);
    EXPECT_FLOAT_EQ(yc, 20.0f);
    EXPECT_NEAR(right, left, 1e-5);
    EXPECT_NEAR(right, std::sqrt(100.0 / 3.0), 0.01);  // uniform over 10 pixels
    const cv::Mat bi = Normalized(CBiMomentNormalizerImp(), block);
    const cv::Rect box = InkBox(bi);
    EXPECT_NEAR(box.x, 64 - box.x - box.width, 2) << "symmetric";
    EXPECT_EQ(EvaluateQuadratic(2.0f, 3.0f, 1.0f, 2.0f), 15.0f);

    // B2 keeps a 20 x 30 box's shape: the character fills the frame both
    // ways; a 10 x 30 box is squared first, so it stays narrow.
    const auto widthOf = [](int w, int h) {
        cv::Mat image(60, 60, CV_8UC1, cv::Scalar(0));
        image(cv::Rect(20, 15, w, h)).setTo(255);
        return InkBox(Normalized(CB2MomentNormalizerImp(), image)).width;
    };
    EXPECT_GT(widthOf(20, 30), 45);
    EXPECT_LT(widthOf(10, 30), 40);
}
