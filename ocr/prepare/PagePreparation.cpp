#include "ocr/prepare/PagePreparation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/Angle.h"
#include "ocr/prepare/ColourAreas.h"
#include "ocr/prepare/ColourMarks.h"
#include "ocr/prepare/DeskBands.h"
#include "ocr/prepare/GreyLevels.h"
#include "ocr/prepare/Light.h"
#include "ocr/prepare/Paper.h"
#include "ocr/prepare/Size.h"

namespace {

// Blank kept round the paper when the prepared page is cut down to it: over
// half the widest filter window (the text mask's, 51 pixels).
constexpr int kCropMargin = 32;

// The picture's grey evened out on its paper, with the lines found on it
// (before the colour marks are taken out, which need the characters'
// height); a colour picture's marks then taken out and its colour areas
// found (into page.colourAreas). A picture with no
// paper found and no print on it (a desk alone) is blank paper: evened
// out, a desk's grain would read as lines of print, at any cost.
cv::Mat EvenPage(const cv::Mat& image, TextLines& lines, PreparedPage& page)
{
    const cv::Mat grey = GreyPage(image);
    cv::Mat paper = FindPaper(grey);
    if (paper.empty() && !HoldsPrint(grey)) {
        page.log.emplace_back("no paper and no print in the picture: read as blank");
        return cv::Mat(grey.size(), CV_8UC1, cv::Scalar(255));
    }
    cv::Mat even = EvenOutLight(grey, paper);
    // Without a surround found, a thin strip of one along an edge (too thin
    // to tell a sheet by) is no paper: off it, as a desk is, it is neither
    // read nor let darken the ink's level in the light's stretch.
    if (paper.empty()) {
        if (const cv::Mat bands = DeskBands(grey); !bands.empty()) {
            paper = bands == 0;
            even = EvenOutLight(grey, paper);
        }
    }
    lines = FindTextLines(even);
    if (image.channels() == 3) {
        const cv::Mat marksOut = GreyWithoutColourMarks(image, paper, lines.height);
        if (!marksOut.empty())
            even = EvenOutLight(marksOut, paper);
        page.colourAreas = ColourAreas(image, even, paper, lines.height);
    }
    return even;
}

// The page turned by page.angle and scaled by page.scale in one resampling
// (a page shrunk much is shrunk by area first, so that its strokes do not
// alias), with its way back to the picture.
void TurnAndScale(const cv::Mat& even, PreparedPage& page)
{
    cv::Mat source = even;
    double turnScale = page.scale;
    if (page.scale < 1.0) {
        source = ScalePage(even, page.scale);
        turnScale = 1.0;
    }
    const cv::Point2f centre(source.cols / 2.0f, source.rows / 2.0f);
    cv::Mat forward = cv::getRotationMatrix2D(centre, page.angle, turnScale);
    const cv::Rect2f bounds = cv::RotatedRect(centre, cv::Size2f(source.size()) * float(turnScale),
                                              float(-page.angle))
                                  .boundingRect2f();
    forward.at<double>(0, 2) -= bounds.x;
    forward.at<double>(1, 2) -= bounds.y;
    const cv::Size size(int(std::ceil(bounds.width)), int(std::ceil(bounds.height)));
    cv::warpAffine(source, page.grey, forward, size, turnScale > 1.0 ? cv::INTER_CUBIC : cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(255));
    // Back to the picture: undo the turn, then the shrink done first.
    cv::Matx23d back;
    cv::invertAffineTransform(forward, back);
    if (source.data != even.data) {
        const double undo = double(even.cols) / source.cols;
        back = back * undo;
    }
    page.toPage = back;
}

// Cuts the prepared page down to the box of everything but the blank off the
// paper, kCropMargin pixels round it, and moves its way back to the picture
// by as much: a desk frame's surround is read as nothing, at a full page's
// cost in every filter. The margin keeps every filter's window over the
// paper as it was.
void CropToPaper(PreparedPage& page)
{
    cv::Mat marked;
    cv::compare(page.grey, 255, marked, cv::CMP_LT);
    const cv::Rect ink = cv::boundingRect(marked);
    if (ink.empty())
        return;
    const cv::Rect crop = (ink - cv::Point(kCropMargin, kCropMargin) + cv::Size(2 * kCropMargin, 2 * kCropMargin)) &
                          cv::Rect(0, 0, page.grey.cols, page.grey.rows);
    if (crop.size() == page.grey.size())
        return;
    page.grey = page.grey(crop).clone();
    cv::Matx23d& m = page.toPage;
    m(0, 2) += m(0, 0) * crop.x + m(0, 1) * crop.y;
    m(1, 2) += m(1, 0) * crop.x + m(1, 1) * crop.y;
}

} // namespace

PreparedPage PreparePage(const cv::Mat& image)
{
    PreparedPage page;
    if (image.empty())
        return page;
    page.size = image.size();
    TextLines lines;
    const cv::Mat even = EvenPage(image, lines, page);
    page.angle = lines.angle;
    page.textHeight = lines.height;
    page.scale = ScaleForTextHeight(page.textHeight);
    // What is read is the paper: all else is cut away (CropToPaper).
    cv::Mat marked;
    cv::compare(even, 255, marked, cv::CMP_LT);
    const double pixels = double(cv::boundingRect(marked).area()) * page.scale * page.scale;
    if (pixels > kMostPreparedPixels) {
        const double wanted = page.scale;
        page.scale = std::max(std::min(1.0, page.scale), page.scale * std::sqrt(kMostPreparedPixels / pixels));
        char note[200];
        std::snprintf(note, sizeof note,
                      "prepared pixels cap (%.0f) met: scaled by %.3f, not %.3f, to %.0f pixels, characters %.0f px high",
                      kMostPreparedPixels, page.scale, wanted, pixels * (page.scale / wanted) * (page.scale / wanted),
                      page.textHeight * page.scale);
        page.log.emplace_back(note);
    }
    if (page.angle == 0.0) {
        page.grey = ScalePage(even, page.scale);
        page.toPage = cv::Matx23d(1.0 / page.scale, 0, 0, 0, 1.0 / page.scale, 0);
    } else {
        TurnAndScale(even, page);
    }
    CropToPaper(page);
    return page;
}

cv::Rect ToPageRect(const cv::Rect& prepared, const PreparedPage& page)
{
    const cv::Point2d corners[] = {{double(prepared.x), double(prepared.y)},
                                   {double(prepared.br().x), double(prepared.y)},
                                   {double(prepared.x), double(prepared.br().y)},
                                   {double(prepared.br().x), double(prepared.br().y)}};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const cv::Point2d& p : corners) {
        const cv::Matx23d& m = page.toPage;
        const double x = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), y = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    const cv::Rect rect(cv::Point(int(std::floor(left)), int(std::floor(top))),
                        cv::Point(int(std::ceil(right)), int(std::ceil(bottom))));
    return rect & cv::Rect(cv::Point(0, 0), page.size);
}

cv::Rect ToPageRect(const cv::Rect& prepared, double scale, cv::Size page)
{
    if (scale <= 0.0)
        return {};
    PreparedPage scaled;
    scaled.size = page;
    scaled.toPage = cv::Matx23d(1.0 / scale, 0, 0, 0, 1.0 / scale, 0);
    return ToPageRect(prepared, scaled);
}
