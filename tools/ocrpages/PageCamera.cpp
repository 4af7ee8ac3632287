#include "PageCamera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "PageRandom.h"

namespace ocrpages {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Reflectances in R, G, B: the paper a little warm, the ink nearly black.
const cv::Vec3f kPaper(0.88f, 0.87f, 0.83f);
const cv::Vec3f kInk(0.07f, 0.07f, 0.09f);
// The lamp is a little warm; grey level of white paper under its brightest
// light.
const cv::Vec3f kLampColour(1.0f, 0.97f, 0.9f);
constexpr double kLampPeak = 250.0;
// How much the light loses towards the edges of the view (lens and lamp).
constexpr double kVignette = 0.12;
// The page's shadow on the desk: how far it falls (of the frame's diagonal)
// and how much light it takes.
constexpr double kShadowReach = 0.004, kShadowDepth = 0.45;
// A band of desk left at the frame's edge: this share of the paper across.
constexpr double kBandLow = 0.005, kBandHigh = 0.02;
// Pixels over which defocus spreads an edge, at most.
constexpr double kEdgeBlur = 4.0;

// Fine grain of unit deviation, a pixel or two across.
cv::Mat Grain(cv::Size size, std::mt19937& random)
{
    cv::RNG rng(random());
    cv::Mat grain(size, CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 1.0);
    cv::GaussianBlur(grain, grain, {0, 0}, 0.9);
    cv::Scalar mean, deviation;
    cv::meanStdDev(grain, mean, deviation);
    return grain / std::max(1e-6, deviation[0]);
}

// The surface under the page, darker than paper and never plain: wood with
// bent bands, a speckled grey mat or a dark woven cloth.
cv::Mat Desk(cv::Size size, std::mt19937& random)
{
    const cv::Mat blotch = Field(size, 6, random), grain = Grain(size, random);
    cv::Mat desk(size, CV_32FC3);
    const int kind = int(random() % 3);
    if (kind == 0) {
        const cv::Mat bend = Field(size, 3, random);
        const double period = Uniform(random, 7.0, 15.0), reach = Uniform(random, 10.0, 30.0);
        const double slant = Uniform(random, -0.1, 0.1);
        const cv::Vec3f wood(0.36f, 0.24f, 0.15f);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const double band = std::sin(2 * kPi * (y + slant * x + reach * bend.at<float>(y, x)) / period);
                desk.at<cv::Vec3f>(y, x) =
                    wood * float(1.0 + 0.14 * band + 0.12 * blotch.at<float>(y, x) + 0.06 * grain.at<float>(y, x));
            }
    } else if (kind == 1) {
        const cv::Vec3f mat(0.2f, 0.2f, 0.21f);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                desk.at<cv::Vec3f>(y, x) =
                    mat * float(1.0 + 0.15 * blotch.at<float>(y, x) + 0.12 * grain.at<float>(y, x));
    } else {
        const cv::Vec3f cloth(0.09f, 0.09f, 0.11f);
        const double pitch = Uniform(random, 2.8, 4.0);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const double weave = std::sin(2 * kPi * x / pitch) * std::sin(2 * kPi * y / pitch);
                desk.at<cv::Vec3f>(y, x) = cloth * float(1.0 + 0.2 * weave + 0.2 * blotch.at<float>(y, x) +
                                                         0.15 * grain.at<float>(y, x));
            }
    }
    return desk;
}

// Where the page's corners (top left, top right, bottom right, bottom left)
// land around the origin: the edge numbered side (0 top, 1 right, 2 bottom,
// 3 left) shortened by keystone of its length, then all turned by turn
// degrees counterclockwise.
std::array<cv::Point2f, 4> Corners(cv::Size page, double turn, double keystone, int side)
{
    const float w = page.width / 2.0f, h = page.height / 2.0f;
    std::array<cv::Point2f, 4> corners = {{{-w, -h}, {w, -h}, {w, h}, {-w, h}}};
    cv::Point2f& a = corners[size_t(side)];
    cv::Point2f& b = corners[size_t((side + 1) % 4)];
    const cv::Point2f inward = (b - a) * float(keystone / 2.0);
    a += inward;
    b -= inward;
    const float c = float(std::cos(turn * kPi / 180.0)), s = float(std::sin(turn * kPi / 180.0));
    for (cv::Point2f& p : corners)
        p = {c * p.x + s * p.y, -s * p.x + c * p.y};
    return corners;
}

// A lens out of focus: a disc of the given radius, its rim antialiased.
cv::Mat Disc(double radius)
{
    const int r = int(std::ceil(radius));
    cv::Mat disc(2 * r + 1, 2 * r + 1, CV_32F);
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            disc.at<float>(y + r, x + r) = float(std::clamp(radius + 0.5 - std::hypot(x, y), 0.0, 1.0));
    return disc / cv::sum(disc)[0];
}

// How far (x, y) lies from the frame's side (0 top, 1 right, 2 bottom, 3
// left), as a share of the frame across that way.
double SideDistance(int side, int x, int y, cv::Size frame)
{
    switch (side) {
    case 0:
        return double(y) / frame.height;
    case 1:
        return double(frame.width - x) / frame.width;
    case 2:
        return double(frame.height - y) / frame.height;
    default:
        return double(x) / frame.width;
    }
}

} // namespace

Photo Photograph(const cv::Mat& print, double turn, cv::Size frame, uint32_t seed, Lamp lamp)
{
    std::mt19937 random(seed);
    std::array<cv::Point2f, 4> corners =
        Corners(print.size(), turn, Uniform(random, 0.02, 0.05), int(random() % 4));
    const cv::Rect2f box = cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
    cv::Point2f origin;
    if (frame.empty()) {
        // A strip of desk 5 to 12 % of the page's size on every side.
        const double left = Uniform(random, 0.05, 0.12) * print.cols, right = Uniform(random, 0.05, 0.12) * print.cols;
        const double top = Uniform(random, 0.05, 0.12) * print.rows, bottom = Uniform(random, 0.05, 0.12) * print.rows;
        frame = cv::Size(int(std::ceil(box.width + left + right)), int(std::ceil(box.height + top + bottom)));
        origin = {float(left) - box.x, float(top) - box.y};
    } else {
        // Somewhere near the middle of the frame.
        const double spareX = std::max(0.0f, frame.width - box.width), spareY = std::max(0.0f, frame.height - box.height);
        origin = {float(spareX * Uniform(random, 0.3, 0.7)) - box.x, float(spareY * Uniform(random, 0.3, 0.7)) - box.y};
    }
    for (cv::Point2f& p : corners)
        p += origin;
    const std::array<cv::Point2f, 4> source = {
        {{0, 0}, {float(print.cols), 0}, {float(print.cols), float(print.rows)}, {0, float(print.rows)}}};
    const cv::Mat toFrame = cv::getPerspectiveTransform(source.data(), corners.data());

    cv::Mat ink, paper, cover, shadow;
    print.convertTo(ink, CV_32F, 1.0 / 255.0);
    cv::warpPerspective(ink, paper, toFrame, frame, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpPerspective(cv::Mat(print.size(), CV_32F, cv::Scalar(1.0)), cover, toFrame, frame, cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(0.0));
    const double diagonal = std::hypot(frame.width, frame.height), reach = kShadowReach * diagonal;
    const cv::Mat down = (cv::Mat_<double>(2, 3) << 1, 0, reach, 0, 1, 1.5 * reach);
    cv::warpAffine(cover, shadow, down, frame);
    cv::GaussianBlur(shadow, shadow, {0, 0}, 2 * reach);
    const cv::Mat desk = Desk(frame, random);

    // The lamp is nearest one corner of the view, or beyond one side (0 top,
    // 1 right, 2 bottom, 3 left); its light falls off across to the
    // opposite one, from a side to about half.
    const bool fromSide = lamp == Lamp::Side;
    const int lit = int(random() % 4);
    const cv::Point2d lampAt(lit % 3 == 0 ? 0.0 : frame.width, lit < 2 ? 0.0 : frame.height);
    const double falloff = fromSide ? Uniform(random, 0.42, 0.5) : Uniform(random, 0.35, 0.5);
    const bool colour = print.channels() == 3;
    const cv::Point2d centre(frame.width / 2.0, frame.height / 2.0);
    cv::Mat radiance(frame, CV_32FC3);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const float c = cover.at<float>(y, x);
            // A colour print reflects each channel as its own grey would.
            const cv::Vec3f page = colour ? kInk + (kPaper - kInk).mul(paper.at<cv::Vec3f>(y, x))
                                          : kInk + (kPaper - kInk) * paper.at<float>(y, x);
            const cv::Vec3f surface = desk.at<cv::Vec3f>(y, x) * float(1.0 - kShadowDepth * shadow.at<float>(y, x));
            const double d = fromSide ? SideDistance(lit, x, y, frame) : std::hypot(x - lampAt.x, y - lampAt.y) / diagonal;
            const double r = std::hypot(x - centre.x, y - centre.y) / (diagonal / 2.0);
            const double light = kLampPeak * (1.0 - falloff * d) * (1.0 - kVignette * r * r);
            const cv::Vec3f seen = (page * c + surface * (1.0f - c)) * float(light);
            radiance.at<cv::Vec3f>(y, x) = seen.mul(kLampColour);
        }
    cv::filter2D(radiance, radiance, -1, Disc(Uniform(random, 0.9, 1.5)), {-1, -1}, 0, cv::BORDER_REPLICATE);

    // The sensor: read noise, and shot noise growing with the light.
    cv::RNG rng(random());
    cv::Mat noise(frame, CV_32FC3);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 1.0);
    Photo photo{cv::Mat(frame, CV_8UC3), 78 + int(random() % 10), corners, cv::Matx33d(toFrame)};
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            for (int k = 0; k < 3; ++k) {
                const float v = radiance.at<cv::Vec3f>(y, x)[k];
                photo.rgb.at<cv::Vec3b>(y, x)[k] =
                    cv::saturate_cast<uint8_t>(v + noise.at<cv::Vec3f>(y, x)[k] * std::sqrt(9.0f + 0.04f * v));
            }
    return photo;
}

cv::Mat CropToPaper(const Photo& photo, cv::Rect ink, unsigned bandSides, uint32_t seed)
{
    std::mt19937 random(seed);
    const std::vector<cv::Point2f> inkCorners = {cv::Point2f(ink.tl()), {float(ink.br().x), float(ink.y)},
                                                 cv::Point2f(ink.br()), {float(ink.x), float(ink.br().y)}};
    std::vector<cv::Point2f> inkSeen;
    cv::perspectiveTransform(inkCorners, inkSeen, cv::Mat(photo.toFrame));
    const std::array<cv::Point2f, 4>& p = photo.corners;
    // Per side (top, right, bottom, left): the paper's edge where it lies
    // innermost and on average, the ink where it lies outermost, and which
    // way is inwards.
    const double paperInner[4] = {std::max(p[0].y, p[1].y), std::min(p[1].x, p[2].x), std::min(p[2].y, p[3].y),
                                  std::max(p[0].x, p[3].x)};
    const double paperMean[4] = {(p[0].y + p[1].y) / 2.0, (p[1].x + p[2].x) / 2.0, (p[2].y + p[3].y) / 2.0,
                                 (p[0].x + p[3].x) / 2.0};
    double inkOuter[4] = {inkSeen[0].y, inkSeen[0].x, inkSeen[0].y, inkSeen[0].x};
    for (const cv::Point2f& q : inkSeen) {
        inkOuter[0] = std::min<double>(inkOuter[0], q.y);
        inkOuter[1] = std::max<double>(inkOuter[1], q.x);
        inkOuter[2] = std::max<double>(inkOuter[2], q.y);
        inkOuter[3] = std::min<double>(inkOuter[3], q.x);
    }
    const double inwards[4] = {1.0, -1.0, -1.0, 1.0};
    const double across[4] = {p[3].y - p[0].y, p[1].x - p[0].x, p[3].y - p[0].y, p[1].x - p[0].x};
    double cut[4];
    for (int side = 0; side < 4; ++side) {
        if (bandSides & (1u << side)) {
            cut[side] = paperMean[side] - inwards[side] * Uniform(random, kBandLow, kBandHigh) * across[side];
            continue;
        }
        // Inside the paper by more than the defocus blurs its edge, outside
        // the ink by as much.
        const double room = inwards[side] * (inkOuter[side] - paperInner[side]) - 2 * kEdgeBlur;
        if (room <= 0)
            throw std::runtime_error("the page's margin is too narrow to fill the frame");
        cut[side] = paperInner[side] + inwards[side] * (kEdgeBlur + Uniform(random, 0.0, 0.6) * room);
    }
    const int top = std::max(0, int(std::ceil(cut[0]))), left = std::max(0, int(std::ceil(cut[3])));
    const int bottom = std::min(photo.rgb.rows, int(std::floor(cut[2]))),
              right = std::min(photo.rgb.cols, int(std::floor(cut[1])));
    return photo.rgb(cv::Range(top, bottom), cv::Range(left, right)).clone();
}

cv::Mat Turn(const cv::Mat& print, double degrees)
{
    const cv::Point2f centre(print.cols / 2.0f, print.rows / 2.0f);
    const cv::Rect2f box = cv::RotatedRect(centre, cv::Size2f(print.size()), float(degrees)).boundingRect2f();
    cv::Mat turn = cv::getRotationMatrix2D(centre, degrees, 1.0);
    turn.at<double>(0, 2) += box.width / 2.0 - centre.x;
    turn.at<double>(1, 2) += box.height / 2.0 - centre.y;
    cv::Mat turned;
    cv::warpAffine(print, turned, turn, cv::Size(int(std::ceil(box.width)), int(std::ceil(box.height))),
                   cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    return turned;
}

} // namespace ocrpages
