// The stroke helpers and the other feature extractors.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "ocr/ComponentFactories.h"
#include "ocr/features/GaborFeatureExtractors.h"
#include "ocr/features/ImageProcessor.h"
#include "ocr/features/LineFeatureExtractors.h"
#include "ocr/features/ProfileFeatureExtractors.h"
#include "tests/ocr/OcrTestSupport.h"

using ocrtest::ImageRecord;
using ocrtest::Values;

namespace {

RecordPtr Extract(const std::string& name, const cv::Mat& image)
{
    std::unique_ptr<CFeatureExtractor> e(CreateFeatureExtractor(name));
    EXPECT_TRUE(e) << name;
    return RecordPtr(e ? e->Extract(ImageRecord(image).get(), 0) : nullptr);
}

cv::Mat Blank(int rows = 64, int cols = 64)
{
    return cv::Mat(rows, cols, CV_8UC1, cv::Scalar(0));
}

} // namespace

TEST(ImageProcessor, RunsNeighboursAndTransitions)
{
    const CImageProcessor p;
    cv::Mat line = Blank(5, 9);
    line(cv::Rect(1, 2, 7, 1)).setTo(1);
    const RecordPtr r = ImageRecord(line);
    EXPECT_EQ(p.RunLength(r.get(), 4, 2, 9), -1);
    EXPECT_EQ(p.RunLength(r.get(), 0, 2, 5), 0) << "west of column 0";
    EXPECT_EQ(p.RunLength(r.get(), 1, 2, 1), 6);
    EXPECT_EQ(p.LongestLine(r.get(), 4, 2), 6);

    cv::Mat dot = Blank(3, 3);
    dot.at<uint8_t>(1, 1) = 1;
    EXPECT_EQ(p.CountNeighbours(ImageRecord(dot).get(), 1, 1), 0);
    EXPECT_EQ(p.CountTransitions(ImageRecord(dot).get(), 1, 1), 0);
    const cv::Mat full(3, 3, CV_8UC1, cv::Scalar(1));
    EXPECT_EQ(p.CountNeighbours(ImageRecord(full).get(), 1, 1), 8);
    EXPECT_EQ(p.CountTransitions(ImageRecord(full).get(), 1, 1), 0);
    EXPECT_EQ(p.CountNeighbours(ImageRecord(full).get(), 0, 0), 3) << "only neighbours inside count";
}

TEST(ImageProcessor, ThinAndRemoveSpurs)
{
    const CImageProcessor p;
    const auto apply = [&](bool thin, const cv::Mat& image) {
        RecordPtr out(thin ? p.Thin(ImageRecord(image).get()) : p.RemoveSpurs(ImageRecord(image).get()));
        return cv::Mat(out->rows, out->cols, CV_8UC1, out->data.get()).clone();
    };
    cv::Mat line = Blank(7, 20);
    line(cv::Rect(2, 3, 15, 1)).setTo(1);
    EXPECT_EQ(cv::norm(apply(true, line), line, cv::NORM_INF), 0) << "a one-pixel line stays";
    EXPECT_EQ(cv::countNonZero(apply(true, Blank(5, 5))), 0);

    // The diagonal tests read the input, where inner pixels have ink on
    // every diagonal: a bar five rows thick loses its outline only.
    cv::Mat bar = Blank(11, 30);
    bar(cv::Rect(2, 3, 26, 5)).setTo(1);
    const cv::Mat thin = apply(true, bar);
    EXPECT_EQ(cv::countNonZero(thin), 3 * 24);
    EXPECT_EQ(cv::countNonZero(thin(cv::Rect(3, 4, 24, 3))), 3 * 24);

    cv::Mat spur = line.clone();
    spur.at<uint8_t>(2, 9) = 1;  // sticks out above the middle
    const cv::Mat cleaned = apply(false, spur);
    EXPECT_EQ(cleaned.at<uint8_t>(2, 9), 0);
    EXPECT_EQ(cv::countNonZero(cleaned), 15);
    cv::Mat small = Blank(2, 2);
    small.setTo(1);
    EXPECT_EQ(cv::countNonZero(apply(false, small)), 4) << "below 3 x 3: a plain copy";
}

TEST(OtherFeatures, OutputShapes)
{
    struct Case {
        const char* name;
        int type, rows, cols;
    };
    const Case cases[] = {
        {"None", 1, 64, 64},        {"HVH", 4, 2, 128},       {"hvh0", 4, 2, 128},  {"HVH1", 4, 1, 128},
        {"CCF", 2, 4, 64},          {"PPF", 2, 2, 32},        {"GBF", 4, 1, 1536},  {"StrokePos", 4, 1, 512},
        {"CrossLine", 2, 64, 4},    {"GAB", 4, 1, 768},       {"GAB:4:2:8", 4, 1, 768}, {"GAB:4:4:8", 4, 1, 512},
        {"GBF:6:1:8", 4, 1, 1536},
    };
    const cv::Mat glyph = ocrtest::DrawGlyph("K", 64);
    for (const Case& c : cases) {
        const RecordPtr f = Extract(c.name, glyph);
        ASSERT_TRUE(f) << c.name;
        EXPECT_EQ(f->type, c.type) << c.name;
        EXPECT_EQ(f->rows, c.rows) << c.name;
        EXPECT_EQ(f->cols, c.cols) << c.name;
    }
    // Sizes that are not multiples of 8 keep every zone index in range.
    for (const char* name : {"CCF", "PPF", "CrossLine", "GAB", "GBF", "StrokePos", "HVH"}) {
        const RecordPtr f = Extract(name, ocrtest::DrawGlyph("K", 61));
        EXPECT_TRUE(f) << name;
    }
}

TEST(OtherFeatures, ForgedGaborParametersAreRefused)
{
    for (const char* name : {"GAB:4:0:8", "GAB:8:2:4", "GBF:0:2:8", "GAB:4:2:100000", "GAB:4", "GAB:-4:2:8"}) {
        EXPECT_TRUE(GaborWavelengths(name).empty()) << name;
        EXPECT_FALSE(Extract(name, ocrtest::DrawGlyph("K", 64))) << name;
    }
    EXPECT_EQ(GaborWavelengths("GAB"), (std::vector<int>{4, 6, 8}));
    EXPECT_EQ(GaborWavelengths("GAB:5:3:12"), (std::vector<int>{5, 8, 11}));
}

TEST(OtherFeatures, ProfilesOfSimpleImages)
{
    // PPF of an empty image: each first-order band 8 lines x 64, second 0.
    const RecordPtr empty = Extract("PPF", Blank());
    const std::vector<double> v = Values(*empty);
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 32), std::vector<double>(32, 512.0));
    EXPECT_EQ(std::vector<double>(v.begin() + 32, v.end()), std::vector<double>(32, 0.0));

    // StrokePos: a row without ink gives four values of W - 1; a row with
    // one run gives its centroid, then W - 1 for the second run.
    cv::Mat row = Blank();
    row(cv::Rect(10, 5, 3, 1)).setTo(100);
    row.at<uint8_t>(5, 12) = 200;  // centroid (10 + 11) x 100 + 12 x 200 over 400 = 11.25
    const std::vector<double> s = Values(*Extract("StrokePos", row));
    EXPECT_EQ(std::vector<double>(s.begin(), s.begin() + 4), std::vector<double>(4, 63.0));
    EXPECT_EQ(std::vector<double>(s.begin() + 20, s.begin() + 24),
              (std::vector<double>{11.25, 63.0, 63.0 - 11.25, 63.0}));

    // HVH: the zero frequency of the column profile is the ink's sum.
    const RecordPtr h = Extract("HVH", row);
    EXPECT_FLOAT_EQ(h->As<float>()[0], 400.0f);
    EXPECT_FLOAT_EQ(h->As<float>()[128], 0.0f) << "imaginary part of the zero frequency";
    std::vector<CComplex<float>> odd(6);
    EXPECT_FALSE(FourierTransform(odd));
}

TEST(OtherFeatures, LineFeaturesCountTheirDirections)
{
    // CCF: a straight horizontal bar 10 long counts in the horizontal map only.
    cv::Mat bar = Blank();
    bar(cv::Rect(20, 30, 10, 1)).setTo(255);
    const std::vector<double> ccf = Values(*Extract("CCF", bar));
    const double horizontal = std::accumulate(ccf.begin(), ccf.begin() + 64, 0.0);
    EXPECT_EQ(horizontal, 10.0);
    EXPECT_EQ(std::accumulate(ccf.begin() + 64, ccf.end(), 0.0), 0.0);

    // CrossLine marks whole runs of 3 or more along each scan: the bar is one
    // run of 10 on its row, single pixels on columns and diagonals; a
    // diagonal line of 6 counts along the falling diagonals only.
    const std::vector<double> cross = Values(*Extract("CrossLine", bar));
    EXPECT_EQ(std::accumulate(cross.begin(), cross.begin() + 64, 0.0), 10.0);
    EXPECT_EQ(std::accumulate(cross.begin() + 64, cross.end(), 0.0), 0.0);
    cv::Mat diagonal = Blank();
    for (int i = 0; i < 6; ++i)
        diagonal.at<uint8_t>(10 + i, 40 + i) = 255;
    const std::vector<double> d = Values(*Extract("CrossLine", diagonal));
    EXPECT_EQ(std::accumulate(d.begin() + 128, d.begin() + 192, 0.0), 6.0);
    EXPECT_EQ(std::accumulate(d.begin() + 192, d.end(), 0.0), 0.0);
    EXPECT_EQ(std::accumulate(d.begin(), d.begin() + 128, 0.0), 0.0);
    // A run that starts in the last 3 positions of its line is not looked at.
    cv::Mat late = Blank();
    late(cv::Rect(61, 3, 3, 1)).setTo(255);
    const std::vector<double> l = Values(*Extract("CrossLine", late));
    EXPECT_EQ(std::accumulate(l.begin(), l.begin() + 64, 0.0), 0.0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(RecordPtr(CCrossLineFeatureExtractor().Extract(nullptr, 0)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Input parameter pCharacter is null.\n");
}
