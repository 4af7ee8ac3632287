#pragma once
// Synthetic camera frames for the detection tests and benchmarks: light pages
// with lines of text on a darker, textured desk under uneven light, with
// camera noise. Everything is drawn from a fixed seed, so a scene is the same
// on every run.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace deskscene {

// Corners of a quadrilateral page in frame coordinates: top left, top right,
// bottom right, bottom left of the page as it lies.
using Quad = std::array<cv::Point2f, 4>;

// The corners of a rotated rectangle (angle in degrees, image coordinates).
inline Quad RotatedQuad(cv::Point2f centre, cv::Size2f size, float angle)
{
    const double a = angle * CV_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double hw = size.width / 2.0, hh = size.height / 2.0;
    const double offsets[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    Quad quad;
    for (int i = 0; i < 4; ++i)
        quad[i] = cv::Point2f(static_cast<float>(centre.x + offsets[i][0] * c - offsets[i][1] * s),
                              static_cast<float>(centre.y + offsets[i][0] * s + offsets[i][1] * c));
    return quad;
}

// A dark wooden-looking desk: brownish base, soft blotches, grain and noise.
inline cv::Mat Desk(cv::Size size, std::uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat blotches(std::max(2, size.height / 160), std::max(2, size.width / 160), CV_32F);
    rng.fill(blotches, cv::RNG::UNIFORM, -14.0, 14.0);
    cv::resize(blotches, blotches, size, 0, 0, cv::INTER_CUBIC);
    cv::Mat grain(size.height, std::max(2, size.width / 6), CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 5.0);
    cv::resize(grain, grain, size, 0, 0, cv::INTER_LINEAR);
    cv::Mat desk(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y) {
        const float* b = blotches.ptr<float>(y);
        const float* g = grain.ptr<float>(y);
        cv::Vec3f* out = desk.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x) {
            const float t = b[x] + g[x];
            out[x] = cv::Vec3f(52 + t, 68 + t, 88 + t);
        }
    }
    return desk;
}

// A page as it would be printed: off-white paper with lines of small type.
inline cv::Mat PageSurface(cv::Size size, std::uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat page(size, CV_8UC3, cv::Scalar(228, 233, 236));
    const int margin = std::max(4, size.width / 10);
    const int lineHeight = std::max(6, size.height / 50);
    const double fontScale = lineHeight / 40.0;
    const int thickness = std::max(1, lineHeight / 14);
    for (int y = margin + lineHeight; y < size.height - margin; y += lineHeight) {
        std::string line;
        const int letters = rng.uniform(20, 60);
        for (int i = 0; i < letters; ++i)
            line += rng.uniform(0, 6) == 0 ? ' ' : static_cast<char>('a' + rng.uniform(0, 26));
        cv::putText(page, line, cv::Point(margin, y), cv::FONT_HERSHEY_SIMPLEX, fontScale, cv::Scalar(45, 40, 40),
                    thickness, cv::LINE_AA);
    }
    cv::Mat surface;
    page.convertTo(surface, CV_32FC3);
    return surface;
}

// Lays a page onto the (float, BGR) scene with soft anti-aliased edges; the
// page's upright surface is mapped onto the quad by a perspective transform.
inline void LayPage(cv::Mat& scene, const Quad& quad, std::uint64_t seed)
{
    const float width = static_cast<float>(cv::norm(quad[1] - quad[0]));
    const float height = static_cast<float>(cv::norm(quad[3] - quad[0]));
    const cv::Size surfaceSize(std::max(8, cvRound(width)), std::max(8, cvRound(height)));
    const cv::Mat surface = PageSurface(surfaceSize, seed);
    // The surface's outer pixel edges (half a pixel beyond its first and last
    // pixel centres) land exactly on the quad.
    const float w = float(surfaceSize.width) - 0.5f, h = float(surfaceSize.height) - 0.5f;
    const cv::Point2f from[4] = {{-0.5f, -0.5f}, {w, -0.5f}, {w, h}, {-0.5f, h}};
    const cv::Point2f to[4] = {quad[0], quad[1], quad[2], quad[3]};
    const cv::Mat transform = cv::getPerspectiveTransform(from, to);
    // Only the part of the scene the page can cover needs warping.
    cv::Rect area = cv::boundingRect(std::vector<cv::Point2f>(quad.begin(), quad.end()));
    area = (area + cv::Size(4, 4) - cv::Point(2, 2)) & cv::Rect(0, 0, scene.cols, scene.rows);
    if (area.empty())
        return;
    const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, -area.x, 0, 1, -area.y, 0, 0, 1);
    const cv::Mat local = shift * transform;
    cv::Mat layer, alpha;
    cv::warpPerspective(surface, layer, local, area.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpPerspective(cv::Mat(surfaceSize, CV_32F, cv::Scalar(1.0)), alpha, local, area.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat target = scene(area);
    for (int y = 0; y < area.height; ++y) {
        const cv::Vec3f* p = layer.ptr<cv::Vec3f>(y);
        const float* a = alpha.ptr<float>(y);
        cv::Vec3f* out = target.ptr<cv::Vec3f>(y);
        for (int x = 0; x < area.width; ++x)
            out[x] = out[x] * (1.0f - a[x]) + p[x] * a[x];
    }
}

// Uneven light (brighter towards one corner) and sensor noise; 8-bit result.
inline cv::Mat Expose(const cv::Mat& scene, std::uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat noise(scene.size(), CV_32FC3);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 4.0);
    cv::Mat lit(scene.size(), CV_32FC3);
    for (int y = 0; y < scene.rows; ++y) {
        const cv::Vec3f* in = scene.ptr<cv::Vec3f>(y);
        const cv::Vec3f* n = noise.ptr<cv::Vec3f>(y);
        cv::Vec3f* out = lit.ptr<cv::Vec3f>(y);
        for (int x = 0; x < scene.cols; ++x) {
            const float gain = 0.82f + 0.22f * (float(x) / scene.cols) + 0.08f * (float(y) / scene.rows);
            out[x] = in[x] * gain + n[x];
        }
    }
    cv::Mat frame;
    lit.convertTo(frame, CV_8UC3);
    return frame;
}

// A frame with the given pages on the desk.
template <size_t N>
cv::Mat Frame(cv::Size size, const std::array<Quad, N>& pages, std::uint64_t seed = 7)
{
    cv::Mat scene = Desk(size, seed);
    for (size_t i = 0; i < N; ++i)
        LayPage(scene, pages[i], seed + 101 * (i + 1));
    return Expose(scene, seed + 1);
}

inline cv::Mat Frame(cv::Size size, const Quad& page, std::uint64_t seed = 7)
{
    return Frame<1>(size, std::array<Quad, 1>{page}, seed);
}

} // namespace deskscene
