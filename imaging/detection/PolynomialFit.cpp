/*
 * Fits a curve through the normal equations, then measures the same points against it to judge the
 * fit. FitPolynomial only converts its points and passes them to SolvePolynomialFit, which calls
 * EvalPolynomial for the residuals.
 */
#include "imaging/detection/PolynomialFit.h"

#include <cmath>
#include <exception>

bool FitPolynomial(const std::vector<cv::Point>& points, std::vector<double>& coefficients, float outlierLimit)
{
    std::vector<cv::Point2f> converted(points.begin(), points.end());
    return SolvePolynomialFit(converted, coefficients, outlierLimit);
}

bool SolvePolynomialFit(const std::vector<cv::Point2f>& points, std::vector<double>& coefficients, float outlierLimit)
{
    const size_t n = points.size();
    if (n < 2)
        return false;
    // Two points do not determine a parabola, so they get a straight line.
    const int degree = n == 2 ? 1 : 2;
    const int size = degree + 1;
    coefficients.clear();

    // Normal equations: A(r, c) = sum x^(r+c), b(r) = sum x^r y.
    cv::Mat a = cv::Mat::zeros(size, size, CV_64F);
    cv::Mat b = cv::Mat::zeros(size, 1, CV_64F);
    for (const cv::Point2f& p : points) {
        // The matrix needs powers up to twice the degree: x^0 to x^4, five values, for a parabola.
        double powers[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
        for (int k = 1; k < 2 * size - 1; ++k)
            powers[k] = powers[k - 1] * p.x;
        for (int r = 0; r < size; ++r) {
            for (int c = 0; c < size; ++c)
                a.at<double>(r, c) += powers[r + c];
            b.at<double>(r) += powers[r] * p.y;
        }
    }
    cv::Mat solution;
    try {
        cv::Mat inverse;
        // A parabola needs three distinct x values. When the matrix is found singular, the zero
        // inverse makes every coefficient 0 and the residuals become the plain |y|.
        cv::invert(a, inverse, cv::DECOMP_LU);  // all zero when A is singular
        solution = inverse * b;
    } catch (const std::exception&) {
        solution = cv::Mat::zeros(size, 1, CV_64F);
    }
    for (int r = 0; r < size; ++r)
        coefficients.push_back(solution.at<double>(r));

    std::vector<double> residuals(n);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        residuals[i] = std::fabs(points[i].y - EvalPolynomial(coefficients, points[i].x));
        sum += residuals[i];
    }
    const double mean = sum / static_cast<double>(n);
    double squares = 0.0;
    for (double e : residuals)
        squares += (e - mean) * (e - mean);
    const double deviation = std::sqrt(squares / static_cast<double>(n));

    size_t outliers = 0;
    for (double e : residuals) {
        // Nine residuals of 0 and one of 4 give mean 0.4 and deviation 1.2, so the limit is 2.2
        // and the 4 counts as an outlier although it is below 5; the share is then 0.1.
        if (e > mean + 1.5 * deviation || e > 5.0)
            ++outliers;
    }
    return static_cast<double>(outliers) / static_cast<double>(n) <= outlierLimit;
}

double EvalPolynomial(const std::vector<double>& coefficients, double x)
{
    double value = 0.0;
    double power = 1.0;
    // The running power avoids pow: coefficients 1, 2, 3 at x = 2 give 1 + 4 + 12 = 17.
    for (double c : coefficients) {
        value += c * power;
        power *= x;
    }
    return value;
}
