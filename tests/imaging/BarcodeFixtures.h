#pragma once
// Barcode pictures for tests: QR codes from libqrencode, EAN-13 drawn here.
#include <qrencode.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace fixtures {

// The picture of an encoded QR code, ink 0 on paper 255, `module` pixels per
// module, with the standard four-module quiet zone; frees the code.
inline cv::Mat RenderQr(QRcode* code, int module)
{
    if (!code)
        throw std::runtime_error("qrencode failed");
    const int quiet = 4;
    const int side = (code->width + 2 * quiet) * module;
    cv::Mat img(side, side, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                img(cv::Rect((x + quiet) * module, (y + quiet) * module, module, module)).setTo(0);
    QRcode_free(code);
    return img;
}

// A QR code of text, one 8-bit segment of its bytes, as RenderQr draws it.
inline cv::Mat MakeQr(const std::string& text, int module = 6)
{
    return RenderQr(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), module);
}

// One part of a QR code's data: bytes in a mode (QR_MODE_KANJI takes
// Shift-JIS pairs), or with QR_MODE_ECI the marker `eci` naming the encoding
// of what follows.
struct QrSegment {
    QRencodeMode mode;
    std::string data;
    unsigned eci = 0;
};

// A QR code of the segments in order, as RenderQr draws it.
inline cv::Mat MakeQr(const std::vector<QrSegment>& segments, int module = 6)
{
    QRinput* input = QRinput_new2(0, QR_ECLEVEL_M);
    if (!input)
        throw std::runtime_error("qrencode failed");
    for (const QrSegment& s : segments) {
        const int rc = s.mode == QR_MODE_ECI
                           ? QRinput_appendECIheader(input, s.eci)
                           : QRinput_append(input, s.mode, static_cast<int>(s.data.size()),
                                            reinterpret_cast<const unsigned char*>(s.data.data()));
        if (rc != 0) {
            QRinput_free(input);
            throw std::runtime_error("qrencode refused a segment");
        }
    }
    QRcode* code = QRcode_encodeInput(input);
    QRinput_free(input);
    return RenderQr(code, module);
}

// The thirteen digits of an EAN-13 code: twelve plus their check digit.
inline std::string Ean13WithCheck(const std::string& twelve)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    return twelve + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// An EAN-13 symbol of the first twelve digits of `digits` (the check digit is
// computed), bars `module` pixels wide and `height` tall, with quiet zones.
inline cv::Mat MakeEan13(const std::string& digits, int module = 3, int height = 120)
{
    static const char* const kL[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                     "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char* const kParity[] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                          "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    if (digits.size() < 12)
        throw std::invalid_argument("EAN-13 needs twelve digits");
    const std::string full = Ean13WithCheck(digits.substr(0, 12));
    int d[13];
    for (int i = 0; i < 13; ++i)
        d[i] = full[i] - '0';

    std::string bits = "101";
    for (int i = 1; i <= 6; ++i) {
        std::string l = kL[d[i]];
        if (kParity[d[0]][i - 1] == 'G') { // G: the R pattern reversed
            std::string g;
            for (auto it = l.rbegin(); it != l.rend(); ++it)
                g += *it == '1' ? '0' : '1';
            l = g;
        }
        bits += l;
    }
    bits += "01010";
    for (int i = 7; i <= 12; ++i)
        for (const char* c = kL[d[i]]; *c; ++c)
            bits += *c == '1' ? '0' : '1';
    bits += "101";

    const int quiet = 11;
    cv::Mat img(height + 2 * quiet * module / 2, (static_cast<int>(bits.size()) + 2 * quiet) * module, CV_8UC1,
                cv::Scalar(255));
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            img(cv::Rect((quiet + static_cast<int>(i)) * module, quiet * module / 2, module, height)).setTo(0);
    return img;
}

// A white page of the given size with `part` pasted at (x, y).
inline cv::Mat OnPage(const cv::Mat& part, cv::Size page, int x, int y)
{
    cv::Mat img(page, part.type(), cv::Scalar::all(255));
    part.copyTo(img(cv::Rect(x, y, part.cols, part.rows)));
    return img;
}

// Light falling off from left to right: each pixel scaled from 1.0 at the
// left edge down to `right` at the right edge.
inline cv::Mat UnderGradient(const cv::Mat& grey, double right)
{
    cv::Mat out(grey.size(), CV_8UC1);
    for (int x = 0; x < grey.cols; ++x) {
        const double light = 1.0 - (1.0 - right) * x / std::max(1, grey.cols - 1);
        for (int y = 0; y < grey.rows; ++y)
            out.at<uchar>(y, x) = cv::saturate_cast<uchar>(grey.at<uchar>(y, x) * light);
    }
    return out;
}

inline cv::Mat ToBgr(const cv::Mat& grey)
{
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

} // namespace fixtures
