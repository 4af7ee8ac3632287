/*
 * Pins down the small numeric helpers for points and curves: turning a point about a box's centre,
 * ordering records by angle, and fitting a line or parabola by least squares. Coefficients are
 * stored constant term first, and EvalPolynomial reads them in that order. The fit's return value
 * is a verdict on the share of outliers, separate from the coefficients, which are written even
 * when the verdict is false; only too few points leave them alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imaging/detection/PointGeometry.h"
#include "imaging/detection/PolynomialFit.h"

TEST(PointGeometry, RotatePointTurnsClockwiseOnScreenForPositiveAngles)
{
    // The offset (10, 0) turned by 90 degrees becomes (0, 10), which added to the centre gives
    // (100, 60).
    const cv::RotatedRect box(cv::Point2f(100, 50), cv::Size2f(1, 1), 90);
    const cv::Point2f p = RotatePoint(box, cv::Point2f(110, 50));  // 10 to the right
    EXPECT_NEAR(p.x, 100.0f, 1e-4);
    EXPECT_NEAR(p.y, 60.0f, 1e-4);  // ends up 10 below (y points down)
    // The box has no size here, so only its centre and angle can matter: (2 cos 30, -2 sin 30) is
    // (1.732, -1).
    const cv::Point2f q = RotatePoint(cv::RotatedRect(cv::Point2f(0, 0), cv::Size2f(), -30), cv::Point2f(2, 0));
    EXPECT_NEAR(q.x, 1.7320508f, 1e-5);
    EXPECT_NEAR(q.y, -1.0f, 1e-5);
}

TEST(PointGeometry, CompareByPolarAngleIsAStrictOrder)
{
    // a and b share an angle but differ in their other fields. Both orders must compare false,
    // because std::sort needs a strict weak ordering and the other fields are no tie-breaker.
    const AngleRecord a{1, 2, 0.5f}, b{3, 4, 0.5f}, c{0, 0, 2.0f};
    EXPECT_FALSE(CompareByPolarAngle(a, b));
    EXPECT_FALSE(CompareByPolarAngle(b, a));
    EXPECT_TRUE(CompareByPolarAngle(a, c));
    EXPECT_FALSE(CompareByPolarAngle(c, a));
    std::vector<AngleRecord> records{{0, 0, 3.0f}, {0, 0, 0.1f}, {0, 0, 6.2f}, {0, 0, 1.5f}};
    std::sort(records.begin(), records.end(), CompareByPolarAngle);
    EXPECT_FLOAT_EQ(records.front().angle, 0.1f);
    EXPECT_FLOAT_EQ(records.back().angle, 6.2f);
}

TEST(PolynomialFit, TwoPointsGiveTheLineThroughThem)
{
    std::vector<double> c;
    // The slope is (15 - 7) / (6 - 2) = 2 and the constant 7 - 2 * 2 = 3. A line through both
    // points leaves no residual, so even a limit of 0 passes.
    EXPECT_TRUE(FitPolynomial({{2, 7}, {6, 15}}, c, 0.0f));
    ASSERT_EQ(c.size(), 2u);
    EXPECT_NEAR(c[0], 3.0, 1e-9);
    EXPECT_NEAR(c[1], 2.0, 1e-9);
}

TEST(PolynomialFit, ThreeOrMorePointsGiveAParabola)
{
    // y = 5 - 2x + 0.5x^2
    std::vector<cv::Point2f> points;
    for (int x = -4; x <= 6; ++x)
        points.emplace_back(float(x), float(5 - 2 * x + 0.5 * x * x));
    std::vector<double> c;
    EXPECT_TRUE(SolvePolynomialFit(points, c, 0.0f));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0], 5.0, 1e-6);
    EXPECT_NEAR(c[1], -2.0, 1e-6);
    EXPECT_NEAR(c[2], 0.5, 1e-6);
    // 5 - 20 + 50 = 35, at an x outside the fitted range of -4 to 6.
    EXPECT_NEAR(EvalPolynomial(c, 10.0), 35.0, 1e-5);
}

TEST(PolynomialFit, FewerThanTwoPointsLeaveTheCoefficientsAlone)
{
    std::vector<double> c{1.0, 2.0};
    EXPECT_FALSE(FitPolynomial({}, c, 1.0f));
    EXPECT_FALSE(FitPolynomial({{3, 4}}, c, 1.0f));
    EXPECT_EQ(c, (std::vector<double>{1.0, 2.0}));
}

TEST(PolynomialFit, SingularSystemGivesZeroCoefficients)
{
    // The old single coefficient must be replaced by three zeros, not kept. The verdict is not
    // checked here, only the coefficients.
    std::vector<double> c{9.0};
    SolvePolynomialFit({{3, 1}, {3, 5}, {3, 9}}, c, 1.0f);  // one x only: no parabola
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c, (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(PolynomialFit, OutlierShareDecidesTheVerdict)
{
    // Pairs one above and one below y = 100 at the same x, and strays that
    // also cancel out at one x: the fit stays y = 100, the pairs leave a
    // residual of 1 each and the strays' residuals all exceed 5.
    const std::vector<cv::Point> pairs{{0, 101}, {0, 99}, {20, 101}, {20, 99}, {40, 101}, {40, 99}};
    struct Case {
        const char* name;
        std::vector<cv::Point> more;
        float limit;
        bool expected;
    };
    // The verdict compares outliers / points with the limit, and a share equal to the limit still
    // passes: 2 of 10 at 0.2. In the last case the strays lie 40 above and twice 20 below, which
    // cancels out, and 3 of 10 is too many.
    const Case cases[] = {
        {"none of 10", {{60, 101}, {60, 99}, {80, 101}, {80, 99}}, 0.0f, true},
        {"2 of 10", {{60, 101}, {60, 99}, {35, 130}, {35, 70}}, 0.2f, true},
        {"2 of 10 over a 10 % limit", {{60, 101}, {60, 99}, {35, 130}, {35, 70}}, 0.1f, false},
        {"3 of 10", {{60, 100}, {35, 140}, {35, 80}, {35, 80}}, 0.2f, false},
    };
    for (const Case& t : cases) {
        std::vector<cv::Point> points = pairs;
        points.insert(points.end(), t.more.begin(), t.more.end());
        ASSERT_EQ(points.size(), 10u);
        std::vector<double> c;
        EXPECT_EQ(FitPolynomial(points, c, t.limit), t.expected) << t.name;
        // Checked for the rejected cases too: a false verdict still leaves a usable parabola in c.
        ASSERT_EQ(c.size(), 3u);
        EXPECT_NEAR(EvalPolynomial(c, 35.0), 100.0, 1e-6) << t.name;
    }
}

TEST(PolynomialFit, ResidualAboveFiveIsAnOutlierWhateverTheSpread)
{
    // Every residual is 6: none lies above mean + 1.5 sd, but all exceed 5.
    std::vector<cv::Point> points;
    for (int x = 0; x < 6; ++x) {
        points.emplace_back(x, 106);
        points.emplace_back(x, 94);
    }
    std::vector<double> c;
    // All 12 points are outliers, a share of 1.0, so only a limit of 1.0 lets the fit pass.
    EXPECT_FALSE(FitPolynomial(points, c, 0.99f));
    EXPECT_TRUE(FitPolynomial(points, c, 1.0f));
}

TEST(PolynomialFit, EvalPolynomialOfNothingIsZero)
{
    EXPECT_EQ(EvalPolynomial({}, 12.5), 0.0);
    // 1 + 2 * (-2)^3 = -15. Four coefficients show that evaluation does not stop at a parabola.
    EXPECT_DOUBLE_EQ(EvalPolynomial({1.0, 0.0, 0.0, 2.0}, -2.0), -15.0);
}
