// The gradient feature: its definition, its edge cases and the golden glyph
// that built templates depend on.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <opencv2/imgproc.hpp>

#include "ocr/features/GradientFeatureExtractorImp.h"
#include "ocr/normalizers/LinearNormalizerImp.h"
#include "tests/ocr/OcrTestSupport.h"
#include "tests/ocr/features/GradientReference.h"

using ocrtest::ImageRecord;

namespace {

std::vector<float> Feature(const cv::Mat& image)
{
    RecordPtr f(CGradientFeatureExtractorImp().Extract(ImageRecord(image).get(), 0));
    EXPECT_TRUE(f);
    EXPECT_EQ(f->type, kRecordFloat);
    EXPECT_EQ(f->rows, 1);
    EXPECT_EQ(f->cols, 512);
    return std::vector<float>(f->As<float>(), f->As<float>() + f->Count());
}

float At(const std::vector<float>& f, int zoneRow, int zoneCol, int direction)
{
    return f[size_t((zoneRow * 8 + zoneCol) * 8 + direction)];
}

void ExpectClose(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5 * std::max(std::fabs(expected[i]), 1.0f)) << what << " [" << i << "]";
}

} // namespace

TEST(GradientFeature, GoldenGlyphThroughLNAndGRA)
{
    const cv::Mat glyph = ocrtest::GoldenGlyph();
    ASSERT_EQ(glyph.size(), cv::Size(48, 48));
    RecordPtr normalized(CLinearNormalizerImp().Normalize(ImageRecord(glyph).get()));
    RecordPtr f(CGradientFeatureExtractorImp().Extract(normalized.get(), 0));
    ASSERT_TRUE(f);
    ExpectClose(std::vector<float>(f->As<float>(), f->As<float>() + 512), ocrtest::GoldenGlyphVector(), "golden");
}

TEST(GradientFeature, AgreesWithTheDefinitionOnVariedImages)
{
    std::mt19937 rng(3);
    std::vector<cv::Mat> images = {ocrtest::DrawGlyph("R", 64), ocrtest::DrawGlyph("%", 64, 2.0, 1),
                                   ocrtest::DrawGlyph("W", 64, 1.0, 7)};
    cv::Mat noise(64, 64, CV_8UC1);
    cv::randu(noise, 0, 256);
    images.push_back(noise);
    cv::Mat odd(72, 40, CV_8UC1, cv::Scalar(0));  // zones of 9 x 5 pixels
    cv::circle(odd, {20, 36}, 15, cv::Scalar(180), 4);
    images.push_back(odd);
    for (const cv::Mat& image : images) {
        const RecordPtr r = ImageRecord(image);
        ExpectClose(Feature(image), ocrtest::ReferenceGradientFeature(*r), "reference");
    }
}

TEST(GradientFeature, EdgeCases)
{
    // All background: 512 zeros.
    EXPECT_EQ(Feature(cv::Mat(64, 64, CV_8UC1, cv::Scalar(0))), std::vector<float>(512, 0.0f));

    // A vertical edge, ink on the left: gradients point left (direction 4)
    // only, none to the diagonals.
    cv::Mat edge(64, 64, CV_8UC1, cv::Scalar(0));
    edge.colRange(0, 28).setTo(255);
    const std::vector<float> f = Feature(edge);
    float left = 0.0f, others = 0.0f;
    for (int zr = 0; zr < 8; ++zr)
        for (int zc = 0; zc < 8; ++zc)
            for (int d = 0; d < 8; ++d)
                (d == 4 ? left : others) += std::fabs(At(f, zr, zc, d));
    EXPECT_GT(left, 0.0f);
    // The padding adds gradients along the image border (up, down, right);
    // the edge's own column shares nothing with direction 5 or 3.
    EXPECT_EQ(At(f, 3, 3, 5), 0.0f);
    EXPECT_EQ(At(f, 3, 3, 3), 0.0f);
    EXPECT_GT(At(f, 3, 3, 4), 0.0f);

    // Ink of 255 and of 128 scale to the same mean: the same vector.
    cv::Mat dim = edge.clone();
    dim.setTo(128, edge);
    EXPECT_EQ(Feature(dim), f);

    // Refused input.
    EXPECT_FALSE(RecordPtr(CGradientFeatureExtractorImp().Extract(nullptr, 0)));
    EXPECT_FALSE(RecordPtr(CGradientFeatureExtractorImp().Extract(ImageRecord(cv::Mat(7, 64, CV_8UC1)).get(), 0)));
}

TEST(GradientFeature, TheOuterHalfZoneBandGoesWhollyToTheEdgeZone)
{
    // Pixels in the outer half-zone band go wholly to the edge zone. A short
    // horizontal segment of ink at the top edge of zone row 0 (pixel rows
    // 0..3 lie within the band) is counted in zone row 0 only.
    cv::Mat top(64, 64, CV_8UC1, cv::Scalar(0));
    top(cv::Rect(28, 0, 8, 2)).setTo(255);
    const std::vector<float> f = Feature(top);
    float row0 = 0.0f, rest = 0.0f;
    for (int zr = 0; zr < 8; ++zr)
        for (int zc = 0; zc < 8; ++zc)
            for (int d = 0; d < 8; ++d)
                (zr == 0 ? row0 : rest) += At(f, zr, zc, d);
    EXPECT_GT(row0, 0.0f);
    EXPECT_EQ(rest, 0.0f);
}
