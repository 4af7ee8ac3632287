#include "ocr/prepare/Paper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/DocumentDetection.h"
#include "ocr/prepare/GreyLevels.h"
#include "ocr/prepare/Light.h"

namespace {

// A sheet the document detection finds holds paper when the light inside
// its rectangle (kPaperMargin of its shorter side in from its edges) lies
// kMinSurroundContrast above the light outside it (as far out); the paper is
// then what is lit above kPaperLevel of the way from the surround's light to
// the sheet's, within that outer bound. It counts when it covers at least
// kMinPaperShare of the picture (a small page or a card, its print a
// dozen pixels high, in a desk frame) and leaves at least
// kMinSurroundShare of surround. Its edge, where the sheet's shade and the lens blur meet the
// desk, is left out by kPaperInset of its shorter side.
constexpr double kPaperMargin = 0.05;
constexpr int kMinSurroundContrast = 30;
constexpr double kPaperLevel = 0.4;
constexpr double kMinPaperShare = 0.02;
constexpr double kMinSurroundShare = 0.02;
constexpr double kPaperInset = 0.015;
// A sheet whose found edge cuts through print is no sheet: the page fills
// the picture, its far side in shade. Beyond the found paper, in a ring
// from kNearRing to kFarRing of the sheet's shorter side out (past its
// shadow and the inset), print as dense as kCutPrint of the paper's own
// means the found edge ran through the page. Print: strokes narrower than
// kPrintStroke pixels at least kPrintContrast darker than the paper beside
// them, in pieces of kLeastPrintPiece pixels or more; the paper's edge
// against the desk is a step, not a stroke, and a desk's grain is faint or
// makes specks.
constexpr double kNearRing = 0.03, kFarRing = 0.08;
constexpr int kPrintStroke = 9, kPrintContrast = 50, kLeastPrintPiece = 20;
constexpr double kCutPrint = 0.25;
// The faintest print a picture can hold: small print photographed in dim
// light and out of focus stands about twice this far below its paper, a
// desk's grain, weave or speckle (a few tens of grey levels across, but
// spread over wide bands or single pixels) not half as far in strokes.
constexpr int kLeastPrintContrast = 30;

// The strokes of print on a grey picture (see kPrintStroke), at least
// contrast darker than the light beside them: 255 on them.
cv::Mat PrintStrokes(const cv::Mat& grey, int contrast = kPrintContrast)
{
    cv::Mat print;
    cv::morphologyEx(grey, print, cv::MORPH_BLACKHAT,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kPrintStroke, kPrintStroke)));
    print = print >= contrast;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(print, labels, stats, centroids, 8, CV_32S);
    std::vector<uint8_t> piece(size_t(n), 0);
    for (int i = 1; i < n; ++i)
        piece[size_t(i)] = stats.at<int>(i, cv::CC_STAT_AREA) >= kLeastPrintPiece ? 255 : 0;
    for (int r = 0; r < print.rows; ++r) {
        const int* label = labels.ptr<int>(r);
        uint8_t* out = print.ptr<uint8_t>(r);
        for (int c = 0; c < print.cols; ++c)
            out[c] = piece[size_t(label[c])];
    }
    return print;
}

// Whether print lies beyond the paper found (FindPaper's sheet, its
// shorter side in pixels; the paper at the picture's size and as found, on
// the copy kLightShrink times smaller) nearly as densely as on it.
bool CutsThroughPrint(const cv::Mat& grey, const cv::Mat& paper, const cv::Mat& shrunkPaper, double side)
{
    const cv::Mat print = PrintStrokes(grey);
    // The ring by each pixel's distance from the paper: growing the paper
    // by discs that wide costs a frame's worth of work for every pixel of
    // their diameter. The paper was found on the shrunk copy, so the
    // distances are taken there, where they cost a sixteenth.
    const auto reach = [&](double share) {
        return double(std::max(1, int(std::lround(share * side)))) / kLightShrink;
    };
    cv::Mat distance, ring;
    cv::distanceTransform(shrunkPaper == 0, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    cv::resize((distance > reach(kNearRing)) & (distance <= reach(kFarRing)), ring, grey.size(), 0, 0,
               cv::INTER_NEAREST);
    const int ringArea = cv::countNonZero(ring), paperArea = cv::countNonZero(paper);
    if (ringArea == 0 || paperArea == 0)
        return false;
    const double beyond = double(cv::countNonZero(print & ring)) / ringArea;
    const double on = double(cv::countNonZero(print & paper)) / paperArea;
    return on > 0.0 && beyond >= kCutPrint * on;
}

// The light of a picture on a copy kLightShrink times smaller, its print
// closed over.
cv::Mat ShrunkLight(const cv::Mat& grey)
{
    const cv::Size shrunk(std::max(1, grey.cols / kLightShrink), std::max(1, grey.rows / kLightShrink));
    cv::Mat light;
    cv::resize(grey, light, shrunk, 0, 0, cv::INTER_AREA);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kLightClosing, kLightClosing));
    cv::morphologyEx(light, light, cv::MORPH_CLOSE, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    return light;
}

// The sheet's rectangle on the shrunk copy (of this size), grown on every
// side by grow of its shorter side (shrunk for grow < 0): 255 inside.
cv::Mat SheetArea(const cv::RotatedRect& sheet, cv::Size shrunk, double grow)
{
    cv::RotatedRect r(sheet.center / float(kLightShrink), sheet.size / float(kLightShrink), sheet.angle);
    const float by = float(grow * std::min(r.size.width, r.size.height));
    r.size.width += 2 * by;
    r.size.height += 2 * by;
    cv::Mat mask = cv::Mat::zeros(shrunk, CV_8UC1);
    std::vector<cv::Point> corners = RectCorners(r);
    corners.pop_back();  // the closing repeat
    cv::fillConvexPoly(mask, corners, cv::Scalar(255));
    return mask;
}

// The largest piece of a mask (4-connected), with the dark it encloses
// (pictures, blots); empty when the mask is.
cv::Mat LargestPieceFilled(const cv::Mat& lit)
{
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(lit, labels, stats, centroids, 4, CV_32S);
    int largest = 0;
    for (int i = 1; i < n; ++i)
        if (largest == 0 || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA))
            largest = i;
    if (largest == 0)
        return cv::Mat();
    const cv::Mat piece = labels == largest;
    cv::Mat outside = piece.clone();
    cv::copyMakeBorder(outside, outside, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::floodFill(outside, cv::Point(0, 0), cv::Scalar(128));
    return outside(cv::Rect(1, 1, piece.cols, piece.rows)) != 128;
}

// The paper on the shrunk light, where the sheet's rectangle says to look:
// what is lit like paper there (see kPaperLevel). Empty when the sheet is
// not clearly lighter than its surround or nothing is lit.
cv::Mat LitPaper(const cv::Mat& light, const cv::RotatedRect& sheet)
{
    const cv::Mat inner = SheetArea(sheet, light.size(), -kPaperMargin);
    const cv::Mat outer = SheetArea(sheet, light.size(), kPaperMargin);
    const int sheetGrey = GreyLevels(light, inner).Rank(0.5), surroundGrey = GreyLevels(light, outer == 0).Rank(0.5);
    if (sheetGrey - surroundGrey < kMinSurroundContrast)
        return cv::Mat();
    cv::Mat lit = light > surroundGrey + kPaperLevel * (sheetGrey - surroundGrey);
    lit &= outer;
    return LargestPieceFilled(lit);
}

} // namespace

cv::Mat FindPaper(const cv::Mat& image)
{
    if (image.empty())
        return cv::Mat();
    const cv::Mat grey = GreyPage(image);
    const DetectionArguments& d = kCaptureDetection;
    cv::RotatedRect sheet;
    if (!DetectDocument(sheet, d.medianAperture, d.sobelAperture, d.scale, d.minAreaRatio, grey, d.thresholdFactor))
        return cv::Mat();
    // The sheet's rectangle only says where to look: a page seen at a slant
    // is no rectangle. The paper is what is lit like paper there, on a
    // shrunk copy with its print closed over.
    const cv::Mat lit = LitPaper(ShrunkLight(grey), sheet);
    if (lit.empty())
        return cv::Mat();
    const int inset = std::max(1, int(std::lround(kPaperInset * std::min(sheet.size.width, sheet.size.height) /
                                                  kLightShrink)));
    cv::Mat shrunkPaper, paper;
    cv::erode(lit, shrunkPaper,
              cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * inset + 1, 2 * inset + 1)));
    cv::resize(shrunkPaper, paper, grey.size(), 0, 0, cv::INTER_NEAREST);
    const size_t inside = size_t(cv::countNonZero(paper)), all = grey.total();
    if (double(inside) < kMinPaperShare * double(all) || double(all - inside) < kMinSurroundShare * double(all))
        return cv::Mat();
    if (CutsThroughPrint(grey, paper, shrunkPaper, std::min(sheet.size.width, sheet.size.height)))
        return cv::Mat();
    return paper;
}

bool HoldsPrint(const cv::Mat& image)
{
    return !image.empty() && cv::countNonZero(PrintStrokes(GreyPage(image), kLeastPrintContrast)) > 0;
}
