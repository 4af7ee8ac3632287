#pragma once
// A printed page photographed on a desk, drawn from scratch so tests and
// benchmarks need no image files: a dark desk, a slightly turned white sheet
// with lines of text, boxes and a signature stroke, lit by a lamp on the right
// so the left side falls into shadow, and a little sensor noise.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace testsupport {

struct SyntheticPageOptions {
    cv::Size size{1600, 1200};
    double pageShare = 0.72;     // page height as a share of the frame height
    double angle = 4.0;          // page turn in degrees
    double darkest = 0.55;       // light at the left edge, 1.0 at the right
    bool desk = true;            // false: the page fills the frame
    unsigned seed = 7;
};

// The page's corners in frame pixels, clockwise from the top left.
inline std::vector<cv::Point2f> SyntheticPageCorners(const SyntheticPageOptions& o)
{
    const float h = static_cast<float>(o.size.height * o.pageShare);
    const float w = h / 1.414f;
    const cv::RotatedRect box(cv::Point2f(o.size.width / 2.0f, o.size.height / 2.0f), cv::Size2f(w, h),
                              static_cast<float>(o.angle));
    cv::Point2f p[4];
    box.points(p); // bottom left, top left, top right, bottom right
    return {p[1], p[2], p[3], p[0]};
}

inline cv::Mat SyntheticPage(const SyntheticPageOptions& o = {})
{
    // The sheet, drawn upright at its own size.
    const int pageH = o.desk ? static_cast<int>(o.size.height * o.pageShare) : o.size.height;
    const int pageW = o.desk ? static_cast<int>(pageH / 1.414) : o.size.width;
    cv::Mat sheet(pageH, pageW, CV_8UC3, cv::Scalar(238, 242, 244));
    const double unit = pageH / 1000.0;
    const int margin = static_cast<int>(70 * unit);
    const double scale = 0.55 * unit;
    const int thick = std::max(1, static_cast<int>(std::lround(1.6 * unit)));
    cv::putText(sheet, "QUARTERLY REPORT", cv::Point(margin, static_cast<int>(90 * unit)),
                cv::FONT_HERSHEY_DUPLEX, 1.3 * unit, cv::Scalar(30, 30, 30), thick + 1, cv::LINE_AA);
    static const char* const kWords[] = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog",
                                         "and", "0123", "pages", "of", "ledger", "notes", "42.50"};
    size_t word = 0;
    int line = 0;
    for (int y = static_cast<int>(150 * unit); y < pageH - 3 * margin; y += static_cast<int>(26 * unit), ++line) {
        if (line % 9 == 8)
            continue; // paragraph gap
        std::string text;
        for (;;) {
            const std::string next = text + (text.empty() ? "" : " ") + kWords[word % 16];
            int base = 0;
            if (cv::getTextSize(next, cv::FONT_HERSHEY_SIMPLEX, scale, thick, &base).width > pageW - 2 * margin)
                break;
            text = next;
            word += 1 + line % 3;
        }
        cv::putText(sheet, text, cv::Point(margin, y), cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(25, 25, 25),
                    thick, cv::LINE_AA);
    }
    cv::rectangle(sheet, cv::Rect(pageW - margin - static_cast<int>(260 * unit), static_cast<int>(360 * unit),
                                  static_cast<int>(260 * unit), static_cast<int>(160 * unit)),
                  cv::Scalar(40, 40, 40), thick);
    for (int i = 0; i < 40; ++i) {
        const double t = i / 39.0;
        cv::line(sheet,
                 cv::Point(static_cast<int>(margin + t * 300 * unit),
                           static_cast<int>(pageH - 2 * margin + 20 * unit * std::sin(t * 9))),
                 cv::Point(static_cast<int>(margin + (t + 1 / 39.0) * 300 * unit),
                           static_cast<int>(pageH - 2 * margin + 20 * unit * std::sin((t + 1 / 39.0) * 9))),
                 cv::Scalar(120, 40, 20), thick, cv::LINE_AA);
    }

    cv::Mat frame;
    if (o.desk) {
        frame.create(o.size, CV_8UC3);
        frame.setTo(cv::Scalar(58, 74, 96)); // brown desk
        const std::vector<cv::Point2f> from{{0, 0}, {static_cast<float>(pageW), 0},
                                            {static_cast<float>(pageW), static_cast<float>(pageH)},
                                            {0, static_cast<float>(pageH)}};
        const cv::Mat warp = cv::getPerspectiveTransform(from, SyntheticPageCorners(o));
        cv::warpPerspective(sheet, frame, warp, o.size, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    } else {
        frame = sheet;
    }

    // Lamp on the right: light rises from `darkest` at the left edge to 1.
    cv::Mat light(1, frame.cols, CV_32F);
    for (int x = 0; x < frame.cols; ++x)
        light.at<float>(x) = static_cast<float>(o.darkest + (1.0 - o.darkest) * x / std::max(1, frame.cols - 1));
    cv::Mat lit;
    frame.convertTo(lit, CV_32FC3);
    for (int y = 0; y < lit.rows; ++y) {
        auto* p = lit.ptr<cv::Vec3f>(y);
        for (int x = 0; x < lit.cols; ++x)
            p[x] *= light.at<float>(x);
    }
    cv::Mat noise(lit.size(), CV_32FC3);
    cv::RNG rng(o.seed);
    rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    lit += noise;
    lit.convertTo(frame, CV_8UC3);
    return frame;
}

} // namespace testsupport
