#include "camera/frames/FrameDecoding.h"

#include <cstdint>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "imaging/formats/JpegCodec.h"

namespace {

inline unsigned char Channel(std::int16_t whole, std::int16_t fraction)
{
    const auto v = static_cast<std::int16_t>(whole + static_cast<std::int16_t>(fraction >> 8));
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One pixel by the camera formula, with C = Y - 16, D = U - 128, E = V - 128:
//   B = (298C + 516D + 128) >> 8
//   G = (298C - 100D - 208E + 128) >> 8
//   R = (298C + 409E + 128) >> 8,  each clamped to 0..255.
// Whole multiples of 256 are taken out of the sums (298 = 256 + 42,
// 516 = 512 + 4, -208 = -256 + 48, 409 = 256 + 153), which leaves the results
// the same and every term inside 16 bits, so the compiler can work on eight
// or sixteen pixels per instruction.
inline void ToBgr(std::int16_t c, std::int16_t d, std::int16_t e, unsigned char& b, unsigned char& g,
                  unsigned char& r)
{
    const auto c42 = static_cast<std::int16_t>(42 * c);
    b = Channel(static_cast<std::int16_t>(c + 2 * d), static_cast<std::int16_t>(c42 + 4 * d + 128));
    g = Channel(static_cast<std::int16_t>(c - e), static_cast<std::int16_t>(c42 - 100 * d + 48 * e + 128));
    r = Channel(static_cast<std::int16_t>(c + e), static_cast<std::int16_t>(c42 + 153 * e + 128));
}

inline void PairToBgr(const unsigned char* in, unsigned char* out)
{
    const auto d = static_cast<std::int16_t>(in[1] - 128);
    const auto e = static_cast<std::int16_t>(in[3] - 128);
    ToBgr(static_cast<std::int16_t>(in[0] - 16), d, e, out[0], out[1], out[2]);
    ToBgr(static_cast<std::int16_t>(in[2] - 16), d, e, out[3], out[4], out[5]);
}

// A block of pairs is converted into separate blue, green and red runs and
// then interleaved: both loops vectorise, the one-pass form does not.
constexpr int kBlockPairs = 64;

void BlockToBgr(const unsigned char* __restrict in, unsigned char* __restrict out)
{
    unsigned char b[2 * kBlockPairs], g[2 * kBlockPairs], r[2 * kBlockPairs];
    for (int j = 0; j < kBlockPairs; ++j) {
        const unsigned char* p = in + 4 * j;
        const auto d = static_cast<std::int16_t>(p[1] - 128);
        const auto e = static_cast<std::int16_t>(p[3] - 128);
        ToBgr(static_cast<std::int16_t>(p[0] - 16), d, e, b[2 * j], g[2 * j], r[2 * j]);
        ToBgr(static_cast<std::int16_t>(p[2] - 16), d, e, b[2 * j + 1], g[2 * j + 1], r[2 * j + 1]);
    }
    for (int i = 0; i < 2 * kBlockPairs; ++i) {
        out[3 * i] = b[i];
        out[3 * i + 1] = g[i];
        out[3 * i + 2] = r[i];
    }
}

// Reads exactly pixels x 2 bytes and writes exactly pixels x 3.
void Yuy2ToBgr(const unsigned char* in, std::size_t pixels, unsigned char* out)
{
    const std::size_t pairs = pixels / 2;
    std::size_t i = 0;
    for (; i + kBlockPairs <= pairs; i += kBlockPairs)
        BlockToBgr(in + 4 * i, out + 6 * i);
    for (; i < pairs; ++i)
        PairToBgr(in + 4 * i, out + 6 * i);
    if (pixels % 2 != 0) {
        const unsigned char* p = in + 4 * pairs;
        unsigned char* o = out + 6 * pairs;
        ToBgr(static_cast<std::int16_t>(p[0] - 16), static_cast<std::int16_t>(p[1] - 128), 0, o[0], o[1], o[2]);
    }
}

// The pixel count of a YUY2 frame of that length, or 0 when it does not match.
std::size_t Yuy2Pixels(const unsigned char* yuy2, int width, int height, std::size_t length)
{
    if (!yuy2 || width <= 0 || height <= 0)
        return 0;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    return length == pixels * 2 ? pixels : 0;
}

} // namespace

bool DecodeYuy2ToBgr(const unsigned char* yuy2, int width, int height, std::size_t length,
                     unsigned char* destination)
{
    const std::size_t pixels = Yuy2Pixels(yuy2, width, height, length);
    if (pixels == 0 || !destination)
        return false;
    Yuy2ToBgr(yuy2, pixels, destination);
    return true;
}

bool DecodeYuy2ToMat(const unsigned char* yuy2, int width, int height, std::size_t length, cv::Mat& image)
{
    const std::size_t pixels = Yuy2Pixels(yuy2, width, height, length);
    if (pixels == 0)
        return false;
    cv::Mat target = image.isContinuous() ? image : cv::Mat();
    try {
        target.create(height, width, CV_8UC3);
    } catch (const std::exception&) {
        return false;
    }
    Yuy2ToBgr(yuy2, pixels, target.data);
    image = target;
    return true;
}

bool DecodeMjpgToBgr(const unsigned char* jpeg, std::size_t length, unsigned char* destination, std::size_t capacity,
                     int& width, int& height, int& step)
{
    if (!jpeg || !destination)
        return false;
    // The codec already refuses cut-off data and oversized pictures, and
    // libjpeg-turbo supplies the standard Huffman tables that many cameras
    // leave out of their frames.
    const cv::Mat decoded = DecodeJpegToMat(jpeg, length);
    if (decoded.empty())
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(decoded.cols) * 3;
    if (rowBytes * static_cast<std::size_t>(decoded.rows) > capacity)
        return false;
    cv::Mat out(decoded.rows, decoded.cols, CV_8UC3, destination);
    if (decoded.channels() == 1)
        cv::cvtColor(decoded, out, cv::COLOR_GRAY2BGR);
    else
        decoded.copyTo(out);
    width = decoded.cols;
    height = decoded.rows;
    step = static_cast<int>(rowBytes);
    return true;
}
