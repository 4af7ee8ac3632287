/*
 * Turns a roughly known page rectangle into a perspective transform that maps the page in the
 * full-size frame onto an upright output image. FindEdgeLines works on a reduced grey copy: for
 * each side it lets SelectSidePixels pick edge pixels in a narrow band, has VoteLines fit a line
 * to them, and falls back to LineThroughPoints on the rectangle's own side when no line wins.
 * Neighbouring lines are then intersected, the corners scaled back to frame pixels, ordered by
 * angle and mapped to the output corners. Lines travel in normal form, x * cos(theta) + y *
 * sin(theta) = rho, in working pixels. The functions share no state.
 */
#include "imaging/detection/EdgeLines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "imaging/GreyImage.h"
#include "imaging/detection/DocumentDetection.h"
#include "imaging/detection/EdgeStrength.h"
#include "imaging/detection/PointGeometry.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kBandFraction = 0.05f;             // band width: of the rectangle's long side
constexpr double kThetaStep = 0.003490658503988659;  // 0.2 degrees
// The fitted line may turn by at most this much from the rectangle's side, which keeps text lines
// or creases at other angles from winning.
constexpr double kThetaWindow = 10.0;               // degrees on each side of the expected normal
// Wider than kThetaWindow: a pixel whose local direction is 15 degrees off still votes, although
// the line itself cannot turn that far.
constexpr float kOrientationTolerance = 20.0f;      // degrees, modulo 180

// Brings an angle in degrees into [-90, 90].
float HalfTurnRange(float degrees)
{
    while (degrees > 90.0f)
        degrees -= 180.0f;
    while (degrees < -90.0f)
        degrees += 180.0f;
    return degrees;
}

// Both angles must already lie in [-90, 90]. Orientations wrap there, so 85 and -80 differ by 165
// as numbers but by only 15 as directions; the second and third tests catch this at either end of
// the range.
bool OrientationAgrees(float edge, float side)
{
    return std::fabs(edge - side) < kOrientationTolerance ||
           (edge > 90.0f - kOrientationTolerance && std::fabs(edge - 180.0f - side) < kOrientationTolerance) ||
           (edge < kOrientationTolerance - 90.0f && std::fabs(edge + 180.0f - side) < kOrientationTolerance);
}

// Edge pixels inside the band whose edge orientation runs along the side.
cv::Mat SelectSidePixels(const cv::Mat& edges, const cv::Mat& direction, const cv::RotatedRect& band, float side)
{
    const std::vector<cv::Point> outline = RectCorners(band);
    // The mask decides membership in the tilted band; the bounding rectangle below only limits the
    // scan. It is clipped to the picture because a band may reach past the frame, and a band
    // wholly outside gives an empty selection.
    cv::Mat bandMask = cv::Mat::zeros(edges.size(), CV_8U);
    cv::drawContours(bandMask, std::vector<std::vector<cv::Point>>{outline}, 0, cv::Scalar(255), cv::FILLED,
                     cv::LINE_8);
    cv::Mat selection = cv::Mat::zeros(edges.size(), CV_8U);
    const cv::Rect area = cv::boundingRect(outline) & cv::Rect(0, 0, edges.cols, edges.rows);
    for (int y = area.y; y < area.y + area.height; ++y) {
        const uchar* e = edges.ptr<uchar>(y);
        const uchar* b = bandMask.ptr<uchar>(y);
        const float* dir = direction.ptr<float>(y);
        uchar* out = selection.ptr<uchar>(y);
        for (int x = area.x; x < area.x + area.width; ++x) {
            // The gradient stands at right angles to its edge, hence the 90 degrees. Gradients of
            // 90 and 270 both come out as 0, so a light-to-dark and a dark-to-light edge count
            // alike.
            if (e[x] != 0 && b[x] != 0 && OrientationAgrees(HalfTurnRange(dir[x] + 90.0f), side))
                out[x] = 255;
        }
    }
    return selection;
}

} // namespace

// Returns a 3 x 3 transform from frame pixels to output pixels, with resultSize as the output
// size. On failure the matrix and resultSize are both empty, so a caller can test either one. A
// positive margin trims that many pixels off each side of the page.
cv::Mat FindEdgeLines(cv::Size& resultSize, int margin, const cv::RotatedRect& rect, int medianAperture,
                      int sobelAperture, float scale, cv::Mat image, double thresholdFactor)
{
    resultSize = cv::Size();
    if (!HasPixels(image) || image.depth() != CV_8U || image.dims != 2 || !std::isfinite(scale))
        return {};
    const int channels = image.channels();
    if (channels != 1 && channels != 3 && channels != 4)
        return {};
    const float longSide = std::max(rect.size.width, rect.size.height);
    // The size test is written as a negated comparison so that NaN is refused too; the bound keeps
    // the integer conversions of the band width in range.
    if (!std::isfinite(rect.center.x) || !std::isfinite(rect.center.y) || !std::isfinite(rect.angle) ||
        !(std::fabs(rect.size.width) < 1e7f && std::fabs(rect.size.height) < 1e7f))
        return {};
    const float s = DetectionWorkingScale(scale);
    cv::Size reduced;
    if (!ReducedSize(image, s, reduced))
        return {};

    // The apertures are not checked beforehand: medianBlur and Sobel throw on values they cannot
    // take, and the handler at the end turns that into the empty result.
    try {
        const int band = static_cast<int>(longSide * kBandFraction);
        // Example: a long side of 2000 frame pixels gives a band of 100, which is 20 working
        // pixels at scale 0.2; q is then 5, so the band reaches 15 pixels inside the side and 5
        // outside.
        const int bandSmall = static_cast<int>(band * s);

        cv::Mat small;
        cv::resize(ToGrey(image), small, cv::Size(), s, s, cv::INTER_LINEAR);
        cv::medianBlur(small, small, medianAperture);
        cv::Mat gx, gy, magnitude, direction;
        cv::Sobel(small, gx, CV_32F, 1, 0, sobelAperture, 1, 0, cv::BORDER_DEFAULT);
        cv::Sobel(small, gy, CV_32F, 0, 1, sobelAperture, 1, 0, cv::BORDER_DEFAULT);
        // The sum of absolute derivatives stands in for the true gradient length; it rates a
        // diagonal edge up to 1.41 times higher than an upright one of equal contrast.
        magnitude = cv::abs(gx) + cv::abs(gy);
        cv::phase(gx, gy, direction, true);
        const cv::Mat edges = ThresholdEdgeStrength(magnitude, thresholdFactor);

        const cv::RotatedRect box(cv::Point2f(ToReduced(rect.center.x, s), ToReduced(rect.center.y, s)),
                                  rect.size * s, rect.angle);
        const float cx = box.center.x, cy = box.center.y;
        const float w = box.size.width, h = box.size.height, a = box.angle;
        const int q = bandSmall / 4;

        // Positions are laid out as if the box were upright, in working pixels, and turned about
        // the box only when used. The points from and to are the ends of the side, needed when no
        // line is found.
        struct Side {
            cv::Point2f centre;
            cv::Size2f size;
            float direction;
            cv::Point2f from, to;
        };
        // Top, right, bottom, left: each band lies three quarters inside the side.
        const std::array<Side, 4> sides{{
            {{cx, cy - h / 2 + q}, {w, float(bandSmall)}, a, {cx - w / 2, cy - h / 2}, {cx + w / 2, cy - h / 2}},
            {{cx + w / 2 - q, cy}, {float(bandSmall), h}, a + 90, {cx + w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}},
            {{cx, cy + h / 2 - q}, {w, float(bandSmall)}, a, {cx + w / 2, cy + h / 2}, {cx - w / 2, cy + h / 2}},
            {{cx - w / 2 + q, cy}, {float(bandSmall), h}, a + 90, {cx - w / 2, cy + h / 2}, {cx - w / 2, cy - h / 2}},
        }};

        std::array<LineRecord, 4> lines;
        for (size_t i = 0; i < sides.size(); ++i) {
            const Side& side = sides[i];
            float d = side.direction;
            // One half turn is enough for rectangle angles from -270 to 180 degrees;
            // OrientationAgrees relies on the result lying in [-90, 90].
            if (d > 90)
                d -= 180;
            if (d < -90)
                d += 180;
            const cv::RotatedRect bandRect(RotatePoint(box, side.centre), side.size, a);
            const cv::Mat selection = SelectSidePixels(edges, direction, bandRect, d);
            std::vector<LineRecord> found;
            // A line needs votes worth a fifth of the side's length: a side of 400 working pixels
            // asks for 80, so a partly hidden edge can still be found.
            const int minVotes = static_cast<int>(std::max(side.size.width, side.size.height) / 5.0);
            // The voting angle is that of the line's normal, so the search is centred on d + 90.
            // For an upright side with d = 90 it runs from 170 to 190 degrees, where rho is
            // negative.
            VoteLines(selection, found, minVotes, 1.0, kThetaStep, (d + 90 - kThetaWindow) * kPi / 180,
                      (d + 90 + kThetaWindow) * kPi / 180);
            if (!found.empty()) {
                lines[i] = found.front();
            } else {
                const cv::Point2f from = RotatePoint(box, side.from);
                const cv::Point2f to = RotatePoint(box, side.to);
                lines[i] = LineThroughPoints(from.x, from.y, to.x, to.y);
            }
        }

        std::array<AngleRecord, 4> corners;
        float meanX = 0, meanY = 0;
        for (size_t i = 0; i < 4; ++i) {
            const LineRecord& li = lines[i];
            const LineRecord& lj = lines[(i + 1) % 4];
            const double si = std::sin(li.theta), ci = std::cos(li.theta);
            const double sj = std::sin(lj.theta), cj = std::cos(lj.theta);
            // Solves the two normal-form equations for the crossing of sides i and i + 1. Parallel
            // lines make the divisor zero, and the finiteness test below then gives up.
            const double x = (li.rho * sj - lj.rho * si) / (ci * sj - cj * si);
            const double y = (li.rho * cj - lj.rho * ci) / (cj * si - sj * ci);
            corners[i].x = FromReduced(static_cast<float>(x), s);
            corners[i].y = FromReduced(static_cast<float>(y), s);
            if (!std::isfinite(corners[i].x) || !std::isfinite(corners[i].y))
                return {};
            meanX += corners[i].x;
            meanY += corners[i].y;
        }
        meanX /= 4;
        meanY /= 4;
        for (AngleRecord& c : corners) {
            // Angles are taken about the mean of the corners and lifted into [0, 2 pi). With y
            // pointing down, growing angles run bottom right, bottom left, top left, top right for
            // an upright page, which is the order of the target points below.
            double angle = std::atan2(c.y - meanY, c.x - meanX);
            if (angle < 0)
                angle += 6.283185307179586;
            c.angle = static_cast<float>(angle);
        }
        std::sort(corners.begin(), corners.end(), CompareByPolarAngle);

        const float width = std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y);
        const float height = std::hypot(corners[2].x - corners[1].x, corners[2].y - corners[1].y);
        // The output takes its size from two adjoining sides only. With a width of 1000 and a
        // margin of 10, outW is 980 and the page's corners go to x = -10 and x = 989, so 10 pixels
        // fall outside the output on either side.
        const long long outW = static_cast<long long>(width) - 2LL * margin;
        const long long outH = static_cast<long long>(height) - 2LL * margin;
        // Nothing left to show (a page not wider than twice the margin, or
        // corners that collapsed): no transform, so the caller keeps its frame.
        if (outW <= 0 || outH <= 0 || outW > (1 << 24) || outH > (1 << 24))
            return {};
        const float right = static_cast<float>(outW - 1 + margin);
        const float bottom = static_cast<float>(outH - 1 + margin);
        const float m = static_cast<float>(margin);
        const cv::Point2f from[4] = {{corners[0].x, corners[0].y},
                                     {corners[1].x, corners[1].y},
                                     {corners[2].x, corners[2].y},
                                     {corners[3].x, corners[3].y}};
        const cv::Point2f to[4] = {{right, bottom}, {-m, bottom}, {-m, -m}, {right, -m}};
        cv::Mat transform = cv::getPerspectiveTransform(from, to);
        // Corners on one line give no usable mapping (it would warp to black).
        if (!cv::checkRange(transform) || std::fabs(cv::determinant(transform)) < 1e-12)
            return {};
        resultSize = cv::Size(static_cast<int>(outW), static_cast<int>(outH));
        return transform;
    } catch (const std::exception&) {
        resultSize = cv::Size();
        return {};
    }
}

// Hough voting over a limited range of normal angles. The result is replaced and holds at most one
// line, the strongest; it stays empty when no cell reaches minVotes, the arguments are unusable or
// an exception occurs.
void VoteLines(const cv::Mat& mask, std::vector<LineRecord>& result, int minVotes, double rhoStep, double thetaStep,
               double lowestTheta, double highestTheta)
{
    result.clear();
    if (!HasPixels(mask) || mask.type() != CV_8UC1 || mask.dims != 2 || !(rhoStep > 0) || !(thetaStep > 0))
        return;
    const double diagonal = std::sqrt(double(mask.rows) * mask.rows + double(mask.cols) * mask.cols);
    const double span = (highestTheta - lowestTheta) / thetaStep;
    if (!(diagonal / rhoStep < 1e7) || !(span < 1e6))
        return;
    const int rhoCount = static_cast<int>(diagonal / rhoStep) + 1;
    // The top of the range is left out: 20 degrees in steps of 0.2 span about 100 steps, and the
    // last angle tried lies just short of highestTheta. An empty or reversed range ends here.
    const int angles = static_cast<int>(span) - 1;
    if (angles <= 0)
        return;

    try {
        std::vector<double> cosines(angles), sines(angles);
        for (int k = 0; k < angles; ++k) {
            const double theta = lowestTheta + k * thetaStep;
            cosines[k] = std::cos(theta);
            sines[k] = std::sin(theta);
        }
        // No pixel's rho can exceed the diagonal, so an offset of rhoCount makes room for negative
        // values: rho = -50 at step 1 lands in column rhoCount - 50.
        const int columns = 2 * rhoCount + 1;
        cv::Mat votes = cv::Mat::zeros(angles, columns, CV_64F);
        for (int y = 0; y < mask.rows; ++y) {
            const uchar* m = mask.ptr<uchar>(y);
            for (int x = 0; x < mask.cols; ++x) {
                if (m[x] == 0)
                    continue;
                // In a 0/255 mask each set pixel counts once; other values act as weights.
                const double weight = m[x] == 255 ? 1.0 : m[x];
                for (int k = 0; k < angles; ++k) {
                    const double r = (x * cosines[k] + y * sines[k]) / rhoStep + rhoCount;
                    const int i = static_cast<int>(r);
                    if (i < 0 || i + 1 >= columns)
                        continue;
                    double* row = votes.ptr<double>(k);
                    // Each vote is shared between the two nearest cells by distance: r = 12.3
                    // gives 0.7 to cell 12 and 0.3 to cell 13.
                    row[i] += (i + 1 - r) * weight;
                    row[i + 1] += (r - i) * weight;
                }
            }
        }

        double highest = 0;
        cv::minMaxLoc(votes, nullptr, &highest);
        // A mask without set pixels ends here, before the division by the highest count.
        if (highest <= 0)
            return;
        cv::Mat scaled, dilated;
        votes.convertTo(scaled, CV_8U, 255.0 / highest);
        const int side = std::max(1, static_cast<int>(5.0 / rhoStep));
        cv::dilate(scaled, dilated, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)));

        // Only the strongest peak is handed out, so keep the best one seen.
        // Neighbouring cells often share the rounded score; among those the
        // one with the most raw votes sits closest to the true line.
        bool found = false;
        LineRecord best;
        double bestVotes = 0;
        for (int k = 0; k < angles; ++k) {
            const double* v = votes.ptr<double>(k);
            const uchar* a8 = scaled.ptr<uchar>(k);
            const uchar* dm = dilated.ptr<uchar>(k);
            const double theta = lowestTheta + k * thetaStep;
            for (int i = 0; i < columns; ++i) {
                // A cell equal to its dilated value is the maximum of its neighbourhood in both
                // angle and rho. The threshold is applied to the raw votes, not to the scaled
                // score.
                if (a8[i] < dm[i] || v[i] < minVotes)
                    continue;
                LineRecord line;
                const double rho = (i - rhoCount) * rhoStep;
                line.directionX = static_cast<float>(-sines[k]);
                line.directionY = static_cast<float>(cosines[k]);
                line.pointX = static_cast<float>(rho * cosines[k]);
                line.pointY = static_cast<float>(rho * sines[k]);
                line.theta = theta;
                line.rho = rho;
                line.score = a8[i];
                // With a highest count of 1000, cells of 999 and 1000 votes both round to a score
                // of 255; the raw count then decides for the latter.
                if (!found || CompareLineScore(line, best) ||
                    (!CompareLineScore(best, line) && v[i] > bestVotes)) {
                    best = line;
                    bestVotes = v[i];
                    found = true;
                }
            }
        }
        if (found)
            result.push_back(best);
    } catch (const std::exception&) {
        result.clear();
    }
}

// Gives the same normal form as VoteLines, so fallback and voted lines can be intersected with
// each other. Example: (0, 10) to (10, 0) gives a = 1, b = 1, c = 10, hence theta = 45 degrees and
// rho = 7.07.
LineRecord LineThroughPoints(float x1, float y1, float x2, float y2)
{
    LineRecord line;
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Two equal points give the horizontal line through them (see below).
    line.directionX = length > 0 ? dx / length : 1.0f;
    line.directionY = length > 0 ? dy / length : 0.0f;
    line.pointX = x1;
    line.pointY = y1;
    double a, b, c;
    // A horizontal line would divide by zero in the general form, so it is written as y = y1.
    if (dy == 0) {
        a = 0;
        b = 1;
        c = y1;
    } else {
        a = 1;
        b = -double(dx) / dy;
        c = x1 - double(dx) * y1 / dy;
    }
    const double n = std::sqrt(a * a + b * b);
    line.theta = std::atan2(b / n, a / n);
    line.rho = c / n;
    return line;
}

// Orders by falling score. Equal scores compare false both ways, which VoteLines uses to recognise
// a tie.
bool CompareLineScore(const LineRecord& a, const LineRecord& b)
{
    return b.score < a.score;
}
