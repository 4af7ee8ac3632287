/*
 * Turns a character image into Gabor features. The constructors parse the wavelengths from the
 * name once; Extract then converts the image to floats, convolves it with one kernel per
 * orientation and wavelength (a real and an imaginary one for the magnitude feature) and pools
 * each response into zone sums. PoolZones moves the output pointer on as it writes, so the order
 * of the loops and calls is the layout of the feature vector, and changing it would make stored
 * prototypes incomparable.
 */
#include "ocr/features/GaborFeatureExtractors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <opencv2/core.hpp>

namespace {

constexpr int kOrientations = 4;
constexpr int kLongestWavelength = 64;

// The real or imaginary Gabor kernel of one orientation and wavelength.
cv::Mat Kernel(int orientation, int lambda, bool imaginary)
{
    const double sigma = lambda / 2.0;
    // 4 sigma is twice the wavelength, so the side is odd and -h to h fills the kernel exactly:
    // wavelength 4 gives sigma 2, side 9 and h = 4.
    const int n = static_cast<int>(4 * sigma + 1);
    const int h = n / 2;
    const double theta = orientation * M_PI / 4.0;
    cv::Mat kernel(n, n, CV_32FC1, cv::Scalar(0));
    for (int i = -h; i <= h; ++i) {
        for (int j = -h; j <= h; ++j) {
            const double xr = j * std::cos(theta) + i * std::sin(theta);
            const double yr = -j * std::sin(theta) + i * std::cos(theta);
            const double envelope = std::exp(-(xr * xr + yr * yr) / (2 * sigma * sigma));
            const double wave = 2 * M_PI * xr / lambda;
            kernel.at<float>(i + h, j + h) = float(envelope * (imaginary ? std::sin(wave) : std::cos(wave)));
        }
    }
    return kernel;
}

// image (x) kernel through the DFT: the image-sized window of the full
// convolution that is centred on each pixel.
cv::Mat Convolve(const cv::Mat& image, const cv::Mat& kernel)
{
    const int h = kernel.rows / 2;
    // The DFT convolves cyclically, so both inputs are padded to at least the full convolution
    // size; less would wrap one edge onto the other. A 64-pixel side and a 9-pixel kernel need 72.
    const cv::Size size(cv::getOptimalDFTSize(image.cols + kernel.cols - 1),
                        cv::getOptimalDFTSize(image.rows + kernel.rows - 1));
    cv::Mat a(size, CV_32FC1, cv::Scalar(0)), b(size, CV_32FC1, cv::Scalar(0));
    image.copyTo(a(cv::Rect(0, 0, image.cols, image.rows)));
    kernel.copyTo(b(cv::Rect(0, 0, kernel.cols, kernel.rows)));
    cv::Mat fa, fb, product, response;
    // The last argument tells the DFT that only the first rows are nonzero, which saves work on
    // the padding.
    cv::dft(a, fa, cv::DFT_COMPLEX_OUTPUT, image.rows);
    cv::dft(b, fb, cv::DFT_COMPLEX_OUTPUT, kernel.rows);
    cv::mulSpectrums(fa, fb, product, 0);
    cv::idft(product, response, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
    return response(cv::Rect(h, h, image.cols, image.rows)).clone();
}

// The Gaussian-weighted sums of value(pixel) over each zone grown by 2
// pixels, appended to out (64 values).
template <class Value>
void PoolZones(const cv::Mat& response, int zoneRows, int zoneCols, double s, Value value, float*& out)
{
    // Integer division: rows or columns beyond eight whole zones count only where the last zone's
    // 2-pixel margin reaches them.
    const int zh = response.rows / zoneRows, zw = response.cols / zoneCols;
    for (int zr = 0; zr < zoneRows; ++zr) {
        for (int zc = 0; zc < zoneCols; ++zc) {
            const int top = zr * zh, left = zc * zw;
            // The centre is that of the zone before growing: with height 8, zone 1 covers rows 8
            // to 15, has its centre at 11.5 and sums rows 6 to 17.
            const double cy = (top + top + zh - 1) / 2.0, cx = (left + left + zw - 1) / 2.0;
            double sum = 0.0;
            for (int y = std::max(top - 2, 0); y < std::min(top + zh + 2, response.rows); ++y) {
                for (int x = std::max(left - 2, 0); x < std::min(left + zw + 2, response.cols); ++x) {
                    const double dy = y - cy, dx = x - cx;
                    sum += std::exp(-(dx * dx + dy * dy) / (2 * s * s)) * value(y, x);
                }
            }
            *out++ = float(sum);
        }
    }
}

cv::Mat FloatImage(const OcrRecord& image)
{
    // Wraps the record's bytes without copying; the cast only satisfies the constructor, as
    // convertTo writes to f.
    cv::Mat bytes(image.rows, image.cols, CV_8UC1, const_cast<unsigned char*>(image.data.get()));
    cv::Mat f;
    bytes.convertTo(f, CV_32FC1);
    return f;
}

} // namespace

std::vector<int> GaborWavelengths(const std::string& name)
{
    int first = 4, step = 2, last = 8;
    if (name.size() > 4) {
        const char* p = name.c_str() + 3;
        int* fields[] = {&first, &step, &last};
        for (int* field : fields) {
            if (*p == ':')
                ++p;
            char* end = nullptr;
            // The range is checked while the number is still a long, so a huge one cannot wrap
            // into a valid int. A field without digits reads as 0, not as its default: "GBF:4"
            // gives 4, 0, 0 and so no wavelengths.
            const long v = std::strtol(p, &end, 10);
            *field = v < 0 || v > kLongestWavelength ? -1 : int(v);
            p = end;
        }
    }
    std::vector<int> wavelengths;
    if (first < 1 || step < 1 || last < first || last > kLongestWavelength)
        return wavelengths;
    // last need not be hit: 4, 3, 9 gives 4 and 7.
    for (int lambda = first; lambda <= last; lambda += step)
        wavelengths.push_back(lambda);
    return wavelengths;
}

CGaborBFeatureExtractorImp::CGaborBFeatureExtractorImp(const char* name)
    : m_wavelengths(GaborWavelengths(name ? name : ""))
{
}

OcrRecord* CGaborBFeatureExtractorImp::Extract(const OcrRecord* image, int) const
{
    if (!ZonedImage(image) || m_wavelengths.empty())
        return nullptr;
    const int zones = m_zoneRows * m_zoneCols;
    // Three wavelengths give 64 x 2 x 4 x 3 = 1536 values.
    RecordPtr out(CreateRecord(kRecordFloat, 1, zones * 2 * kOrientations * int(m_wavelengths.size())));
    if (!out)
        return nullptr;
    const cv::Mat f = FloatImage(*image);
    const double s = (image->rows / m_zoneRows) * 3.0 / 8.0;
    float* v = out->As<float>();
    for (int k = 0; k < kOrientations; ++k) {
        for (int lambda : m_wavelengths) {
            const cv::Mat r = Convolve(f, Kernel(k, lambda, false));
            PoolZones(r, m_zoneRows, m_zoneCols, s, [&](int y, int x) { return std::max(r.at<float>(y, x), 0.0f); },
                      v);
            // The two signs are pooled apart because they would cancel in a common sum.
            PoolZones(r, m_zoneRows, m_zoneCols, s, [&](int y, int x) { return std::max(-r.at<float>(y, x), 0.0f); },
                      v);
        }
    }
    return out.release();
}

CGaborMagFeatureExtractorImp::CGaborMagFeatureExtractorImp(const char* name)
    : m_wavelengths(GaborWavelengths(name ? name : ""))
{
}

OcrRecord* CGaborMagFeatureExtractorImp::Extract(const OcrRecord* image, int) const
{
    if (!ZonedImage(image) || m_wavelengths.empty())
        return nullptr;
    const int zones = m_zoneRows * m_zoneCols;
    RecordPtr out(CreateRecord(kRecordFloat, 1, zones * kOrientations * int(m_wavelengths.size())));
    if (!out)
        return nullptr;
    const cv::Mat f = FloatImage(*image);
    const double s = std::sqrt(2.0) * (image->rows / m_zoneRows) / M_PI;
    float* v = out->As<float>();
    for (int k = 0; k < kOrientations; ++k) {
        for (int lambda : m_wavelengths) {
            const cv::Mat re = Convolve(f, Kernel(k, lambda, false));
            const cv::Mat im = Convolve(f, Kernel(k, lambda, true));
            PoolZones(re, m_zoneRows, m_zoneCols, s,
                      [&](int y, int x) { return std::hypot(re.at<float>(y, x), im.at<float>(y, x)); }, v);
        }
    }
    return out.release();
}
