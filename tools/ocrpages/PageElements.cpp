#include "PageElements.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "PageRandom.h"

namespace ocrpages {
namespace {

// The bend at the spine, in text heights: a line's end there stands this
// far from where a flat page puts it.
constexpr double kBendLow = 1.5, kBendHigh = 3.5;
// The curve begins this share of the page's width from its outer edge.
constexpr double kCurveStartLow = 0.35, kCurveStartHigh = 0.6;
// How much of the width the curve's part loses to foreshortening at the
// spine, and how much light the spine's shade takes.
constexpr double kForeshortenLow = 0.2, kForeshortenHigh = 0.4;
constexpr double kShadeLow = 0.15, kShadeHigh = 0.35;
// The hand, in ems of the text: the palm's width, how far the fingertips
// reach onto the paper beyond its own margin, and how near the ink they
// may come.
constexpr double kPalmLow = 10.0, kPalmHigh = 14.0;
constexpr double kReachLow = 3.0, kReachHigh = 6.0;
constexpr double kInkGapEms = 0.6;
// Skin in R, G, B, light to dark.
const QColor kSkins[] = {{236, 198, 170}, {222, 170, 135}, {190, 130, 95}, {140, 90, 62}, {100, 64, 44}};

QColor Shade(const QColor& c, double factor, int alpha = 255)
{
    return QColor(std::clamp(int(c.red() * factor), 0, 255), std::clamp(int(c.green() * factor), 0, 255),
                  std::clamp(int(c.blue() * factor), 0, 255), alpha);
}

// A finger (or thumb) pointing along +x from its base at the origin:
// length and width.
QPainterPath FingerShape(double length, double width)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(-0.15 * length, -width / 2, 1.15 * length, width), width / 2, width / 2);
    return path;
}

struct Finger {
    QPointF base;
    double angle = 0, length = 0, width = 0;
};

// The hand's parts in its own frame: fingers toward +x, the forearm far
// toward -x.
struct Hand {
    QColor skin;
    double palmWidth = 0, palmLength = 0;
    std::vector<Finger> fingers; // the thumb last

    QTransform Of(const Finger& f) const
    {
        QTransform t;
        t.translate(f.base.x(), f.base.y());
        t.rotateRadians(f.angle);
        return t;
    }

    QPainterPath Outline() const
    {
        QPainterPath all;
        all.addRoundedRect(QRectF(-palmLength, -palmWidth / 2, palmLength, palmWidth), palmWidth / 3, palmWidth / 3);
        all.addRect(QRectF(-palmLength - 3 * palmWidth, -0.38 * palmWidth, 3 * palmWidth + 0.2 * palmLength,
                           0.76 * palmWidth));
        for (const Finger& f : fingers)
            all.addPath(Of(f).map(FingerShape(f.length, f.width)));
        return all.simplified();
    }

    void Draw(QPainter& p) const
    {
        p.setPen(QPen(Shade(skin, 0.6, 140), 0.012 * palmWidth));
        // Forearm and palm: lit in the middle, darker at the sides.
        QLinearGradient across(0, -palmWidth / 2, 0, palmWidth / 2);
        across.setColorAt(0, Shade(skin, 0.72));
        across.setColorAt(0.4, Shade(skin, 1.06));
        across.setColorAt(0.7, skin);
        across.setColorAt(1, Shade(skin, 0.7));
        p.setBrush(across);
        p.drawRect(QRectF(-palmLength - 3 * palmWidth, -0.38 * palmWidth, 3 * palmWidth + 0.2 * palmLength,
                          0.76 * palmWidth));
        p.drawRoundedRect(QRectF(-palmLength, -palmWidth / 2, palmLength, palmWidth), palmWidth / 3, palmWidth / 3);
        // The back of the hand's tendons, faintly.
        p.setPen(QPen(Shade(skin, 0.88, 120), 0.02 * palmWidth, Qt::SolidLine, Qt::RoundCap));
        for (size_t i = 0; i + 1 < fingers.size(); ++i)
            p.drawLine(QPointF(-0.8 * palmLength, 0.6 * fingers[i].base.y()), fingers[i].base - QPointF(0.1 * palmLength, 0));
        for (const Finger& f : fingers) {
            p.save();
            p.setTransform(Of(f), true);
            QLinearGradient side(0, -f.width / 2, 0, f.width / 2);
            side.setColorAt(0, Shade(skin, 0.7));
            side.setColorAt(0.35, Shade(skin, 1.08));
            side.setColorAt(0.65, skin);
            side.setColorAt(1, Shade(skin, 0.68));
            p.setPen(QPen(Shade(skin, 0.55, 160), 0.05 * f.width));
            p.setBrush(side);
            p.drawPath(FingerShape(f.length, f.width));
            // Knuckle creases and the nail.
            p.setPen(QPen(Shade(skin, 0.72, 170), 0.05 * f.width, Qt::SolidLine, Qt::RoundCap));
            for (const double at : {0.42, 0.66})
                p.drawArc(QRectF(at * f.length - 0.1 * f.width, -0.3 * f.width, 0.2 * f.width, 0.6 * f.width), -60 * 16,
                          120 * 16);
            p.setPen(QPen(Shade(skin, 0.8, 200), 0.04 * f.width));
            p.setBrush(QColor(std::min(255, skin.red() + 25), std::min(255, skin.green() + 15),
                              std::min(255, skin.blue() + 20)));
            p.drawRoundedRect(QRectF(0.76 * f.length, -0.3 * f.width, 0.2 * f.length, 0.6 * f.width), 0.25 * f.width,
                              0.25 * f.width);
            p.restore();
        }
    }
};

Hand DrawHand(double em, std::mt19937& random)
{
    Hand hand;
    hand.skin = kSkins[random() % std::size(kSkins)];
    hand.palmWidth = Uniform(random, kPalmLow, kPalmHigh) * em;
    hand.palmLength = hand.palmWidth * Uniform(random, 0.9, 1.1);
    const double mirror = random() % 2 ? 1.0 : -1.0, spread = Uniform(random, 0.03, 0.18);
    const double width = 0.22 * hand.palmWidth;
    const double lengths[] = {0.78, 0.95, 1.0, 0.88};
    const double longest = hand.palmWidth * Uniform(random, 0.75, 0.9);
    for (int i = 0; i < 4; ++i)
        hand.fingers.push_back({QPointF(-0.1 * hand.palmLength, mirror * hand.palmWidth * (-0.375 + 0.25 * i)),
                                mirror * (spread * (i - 1.5) / 1.5 + Uniform(random, -0.04, 0.04)),
                                longest * lengths[i] * Uniform(random, 0.95, 1.05), width * Uniform(random, 0.92, 1.05)});
    const double thumbSide = -mirror;
    hand.fingers.push_back({QPointF(-0.55 * hand.palmLength, thumbSide * 0.42 * hand.palmWidth),
                            thumbSide * Uniform(random, 0.5, 0.9), 0.7 * longest, 1.15 * width});
    return hand;
}

// The hand's frame to the print's: its fingers' farthest point depth into
// the page from the anchor, along inward.
QTransform Placement(QPointF anchor, QPointF inward, double depth, const QPainterPath& outline)
{
    QTransform t;
    t.translate(anchor.x() + inward.x() * depth, anchor.y() + inward.y() * depth);
    t.rotateRadians(std::atan2(inward.y(), inward.x()));
    t.translate(-outline.boundingRect().right(), 0);
    return t;
}

} // namespace

cv::Mat RoomToBend(const cv::Mat& print, int pixels)
{
    const int room = int(std::ceil(kBendHigh * pixels)) + 2;
    cv::Mat out;
    cv::copyMakeBorder(print, out, room, room, 0, 0, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return out;
}

cv::Mat BendTowardSpine(const cv::Mat& print, int pixels, uint32_t seed)
{
    std::mt19937 random(seed);
    const bool spineRight = random() % 2;
    const int w = print.cols, h = print.rows;
    const double start = Uniform(random, kCurveStartLow, kCurveStartHigh) * w, span = w - start;
    const double bend = Uniform(random, kBendLow, kBendHigh) * pixels;
    // The bend's sense and how it changes from the page's top to its
    // bottom; a line's bend never passes the one drawn.
    const double level = (random() % 2 ? 1.0 : -1.0) * Uniform(random, 0.5, 0.8);
    const double slope = Uniform(random, -1.0, 1.0) * (1.0 - std::abs(level));
    const double shorten = Uniform(random, kForeshortenLow, kForeshortenHigh);
    const double shade = Uniform(random, kShadeLow, kShadeHigh);
    const double middle = h / 2.0, half = h / 2.0;
    const auto curve = [&](double u) { return std::clamp((u - start) / span, 0.0, 1.0); };
    // Distance from the outer edge, flat to seen: x' = x - shorten * span * t^3 / 3.
    const auto seen = [&](double u) {
        const double t = curve(u);
        return u - shorten * span * t * t * t / 3.0;
    };
    const int width = int(std::floor(seen(w)));
    cv::Mat mapX(h, width, CV_32F), mapY(h, width, CV_32F);
    std::vector<double> light(size_t(width), 1.0);
    double u = 0;
    // Columns by their distance from the outer edge, so the search for
    // each one's source only moves on.
    for (int target = 0; target < width; ++target) {
        const int x = spineRight ? target : width - 1 - target;
        while (seen(u + 0.05) < target && u < w)
            u += 0.05;
        const double t = curve(u), depth = bend * t * t;
        light[size_t(x)] = 1.0 - shade * t * t * t;
        const double source = spineRight ? u : w - 1 - u;
        for (int y = 0; y < h; ++y) {
            // y' = y + depth * (level + slope * (y - middle) / half), solved for y.
            const double flat = (y - depth * (level - slope * middle / half)) / (1.0 + depth * slope / half);
            mapX.at<float>(y, x) = float(source);
            mapY.at<float>(y, x) = float(flat);
        }
    }
    cv::Mat bent;
    cv::remap(print, bent, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bent.ptr<uint8_t>(y);
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < bent.channels(); ++k)
                row[x * bent.channels() + k] = cv::saturate_cast<uint8_t>(row[x * bent.channels() + k] * light[size_t(x)]);
    }
    return bent;
}

cv::Mat WidenForHand(const cv::Mat& print, cv::Rect ink, int pixels, uint32_t seed, HandPlace& place)
{
    std::mt19937 random(seed);
    place = {};
    place.pixels = pixels;
    const bool overCorner = random() % 5 < 2;
    int sides[2] = {-1, -1};
    if (overCorner) {
        place.corner = int(random() % 4);
        // Corner k lies between sides k - 1 and k (top left: left and top).
        sides[0] = (place.corner + 3) % 4;
        sides[1] = place.corner;
        place.side = sides[int(random() % 2)];
    } else {
        place.side = int(random() % 4);
        sides[0] = place.side;
    }
    const int reach = int(Uniform(random, kReachLow, kReachHigh) * pixels);
    int widen[4] = {0, 0, 0, 0};
    for (const int s : sides)
        if (s >= 0)
            widen[s] = reach;
    cv::Mat out;
    cv::copyMakeBorder(print, out, widen[0], widen[2], widen[3], widen[1], cv::BORDER_CONSTANT, cv::Scalar::all(255));
    place.ink = ink + cv::Point(widen[3], widen[0]);
    return out;
}

void LayHand(Photo& photo, const HandPlace& place, uint32_t seed)
{
    std::mt19937 random(seed);
    const cv::Size frame = photo.rgb.size();
    // The print's size from its corners' preimage: the paper's own box.
    std::vector<cv::Point2f> corners(photo.corners.begin(), photo.corners.end()), flat;
    cv::perspectiveTransform(corners, flat, cv::Mat(photo.toFrame.inv()));
    const double w = flat[1].x - flat[0].x, h = flat[3].y - flat[0].y;
    const double em = place.pixels;
    const Hand hand = DrawHand(em, random);
    const QPainterPath outline = hand.Outline();

    // The anchor on the paper's edge, and the way into the page.
    QPointF anchor, inward;
    if (place.corner >= 0) {
        const QPointF at[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        anchor = at[place.corner];
        inward = QPointF(place.corner == 0 || place.corner == 3 ? 1 : -1, place.corner < 2 ? 1 : -1) / std::sqrt(2.0);
    } else {
        const double along = Uniform(random, 0.25, 0.75);
        const QPointF at[4] = {{along * w, 0}, {w, along * h}, {along * w, h}, {0, along * h}};
        const QPointF in[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        anchor = at[place.side];
        inward = in[place.side];
    }
    // Fingertips as far onto the page as the ink leaves room for.
    const QRectF ink = QRectF(place.ink.x, place.ink.y, place.ink.width, place.ink.height)
                           .adjusted(-kInkGapEms * em, -kInkGapEms * em, kInkGapEms * em, kInkGapEms * em);
    double depth = kReachHigh * em * (place.corner >= 0 ? 1.4 : 1.0);
    QTransform toPrint = Placement(anchor, inward, depth, outline);
    while (depth > -kPalmHigh * em && toPrint.map(outline).intersects(ink)) {
        depth -= 0.25 * em;
        toPrint = Placement(anchor, inward, depth, outline);
    }
    const cv::Matx33d& m = photo.toFrame;
    const QTransform toFrame(m(0, 0), m(1, 0), m(2, 0), m(0, 1), m(1, 1), m(2, 1), m(0, 2), m(1, 2), m(2, 2));

    QImage layer(frame.width, frame.height, QImage::Format_RGBA8888_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(toPrint * toFrame);
        hand.Draw(p);
    }
    cv::Mat rgba(frame, CV_8UC4);
    for (int r = 0; r < frame.height; ++r)
        std::memcpy(rgba.ptr(r), layer.constScanLine(r), size_t(frame.width) * 4);
    cv::Mat colour;
    rgba.convertTo(colour, CV_32FC4, 1.0 / 255.0);
    // Nearer the lens than the page: a little more out of focus.
    cv::GaussianBlur(colour, colour, {0, 0}, Uniform(random, 1.0, 2.2));
    std::vector<cv::Mat> parts;
    cv::split(colour, parts);
    const cv::Mat alpha = parts[3];
    // Its shadow falls away from the lamp, soft.
    const double diagonal = std::hypot(frame.width, frame.height), reach = 0.008 * diagonal;
    cv::Mat shadow;
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, reach * Uniform(random, -1.0, 1.0), 0, 1, 1.2 * reach);
    cv::warpAffine(alpha, shadow, shift, frame);
    cv::GaussianBlur(shadow, shadow, {0, 0}, 2.5 * reach);
    cv::RNG rng(random());
    cv::Mat noise(frame, CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
    const double light = Uniform(random, 0.85, 1.0);
    for (int y = 0; y < frame.height; ++y) {
        cv::Vec3b* out = photo.rgb.ptr<cv::Vec3b>(y);
        for (int x = 0; x < frame.width; ++x) {
            const float a = alpha.at<float>(y, x), s = shadow.at<float>(y, x);
            if (a <= 0.0f && s <= 0.001f)
                continue;
            for (int k = 0; k < 3; ++k) {
                const double under = out[x][k] * (1.0 - 0.4 * s);
                const double skin = 255.0 * parts[size_t(k)].at<float>(y, x) * light; // premultiplied
                out[x][k] = cv::saturate_cast<uint8_t>(under * (1.0 - a) + skin + a * noise.at<float>(y, x));
            }
        }
    }
}

} // namespace ocrpages
