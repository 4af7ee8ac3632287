#pragma once
// Synthetic camera frames for the detection tests and benchmarks: light pages
// with lines of text on a darker, textured desk under uneven light, with
// camera noise. Everything is drawn from a fixed seed, so a scene is the same
// on every run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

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

// A soft shadow, as the camera's head or a hand casts it: the light on the
// side of the line from `from` to `to` that lies to the left of that direction
// (in image coordinates, y down) falls to `depth` of its strength. Across the
// line it changes smoothly over `softness` pixels (the penumbra), and the
// shadow's boundary wavers by a few percent of the softness so that it is not a
// straight edge either.
struct Shadow {
    cv::Point2f from;
    cv::Point2f to;
    float depth = 0.55f;
    float softness = 100.0f;
};

// Darkens the (float, BGR) scene under the shadow.
inline void CastShadow(cv::Mat& scene, const Shadow& shadow)
{
    const cv::Point2f d = shadow.to - shadow.from;
    const float length = std::max(1e-3f, static_cast<float>(cv::norm(d)));
    const cv::Point2f along = d / length;
    const cv::Point2f normal(along.y, -along.x);  // points to the left of the direction
    const float softness = std::max(1.0f, shadow.softness);
    for (int y = 0; y < scene.rows; ++y) {
        cv::Vec3f* out = scene.ptr<cv::Vec3f>(y);
        for (int x = 0; x < scene.cols; ++x) {
            const cv::Point2f p = cv::Point2f(float(x), float(y)) - shadow.from;
            const float t = p.dot(along);
            const float waver = 0.06f * softness * std::sin(t / (1.7f * softness));
            const float depthInto = (p.dot(normal) + waver) / softness + 0.5f;  // 0 .. 1 across the penumbra
            const float u = std::clamp(depthInto, 0.0f, 1.0f);
            const float inShadow = u * u * (3.0f - 2.0f * u);  // smoothstep
            out[x] *= 1.0f - (1.0f - shadow.depth) * inShadow;
        }
    }
}

// A frame with one page on the desk and a shadow falling across both.
inline cv::Mat Frame(cv::Size size, const Quad& page, const Shadow& shadow, std::uint64_t seed = 7)
{
    cv::Mat scene = Desk(size, seed);
    LayPage(scene, page, seed + 101);
    CastShadow(scene, shadow);
    return Expose(scene, seed + 1);
}

// The sides of the frame.
enum class FrameEdge { Top, Right, Bottom, Left };

inline const char* EdgeName(FrameEdge edge)
{
    switch (edge) {
    case FrameEdge::Top: return "top";
    case FrameEdge::Right: return "right";
    case FrameEdge::Bottom: return "bottom";
    case FrameEdge::Left: return "left";
    }
    return "?";
}

// A portrait A4 page (1 : sqrt 2) turned by `angle` degrees, `height` pixels
// tall, that runs past one edge of the frame: its outermost corner lies
// `overhang` of its height beyond that edge. Along that edge the page sits in
// the middle of the frame, moved by `shift` of the frame's length along it.
inline Quad PageOverEdge(cv::Size frame, FrameEdge edge, float angle, float height, float overhang,
                         float shift = 0.0f)
{
    const cv::Size2f size(height / std::sqrt(2.0f), height);
    Quad quad = RotatedQuad(cv::Point2f(0, 0), size, angle);
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const cv::Point2f& p : quad) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // The frame's outer pixel edges lie half a pixel beyond its pixel centres.
    const float w = float(frame.width), h = float(frame.height);
    const float beyond = overhang * height;
    const bool across = edge == FrameEdge::Top || edge == FrameEdge::Bottom;
    cv::Point2f centre(0.5f * w - 0.5f + (across ? shift * w : 0.0f), 0.5f * h - 0.5f + (across ? 0.0f : shift * h));
    switch (edge) {
    case FrameEdge::Top: centre.y = -0.5f - beyond - top; break;
    case FrameEdge::Bottom: centre.y = h - 0.5f + beyond - bottom; break;
    case FrameEdge::Left: centre.x = -0.5f - beyond - left; break;
    case FrameEdge::Right: centre.x = w - 0.5f + beyond - right; break;
    }
    for (cv::Point2f& p : quad)
        p += centre;
    return quad;
}

// Whether the page runs past the given edge of the frame: a corner of it lies
// beyond the frame's outer pixel edge there.
inline bool RunsPast(const Quad& page, cv::Size frame, FrameEdge edge)
{
    const float w = float(frame.width) - 0.5f, h = float(frame.height) - 0.5f;
    return std::any_of(page.begin(), page.end(), [&](const cv::Point2f& p) {
        switch (edge) {
        case FrameEdge::Top: return p.y < -0.5f;
        case FrameEdge::Right: return p.x > w;
        case FrameEdge::Bottom: return p.y > h;
        case FrameEdge::Left: return p.x < -0.5f;
        }
        return false;
    });
}

// A page `aspect` times as long as it is wide (sqrt 2 for A4), its long side
// upright before it is turned by `angle` degrees, that runs past each of the
// given edges of the frame: its outermost point lies `overhang` of the frame's
// height beyond each. A page that runs past two opposite edges is as large as
// that takes (a page larger than the view); otherwise its long side is
// `height` pixels. Along an axis where no edge cuts it, the page sits in the
// middle of the frame, moved by `shift` of the frame's length along it.
inline Quad PageAcrossEdges(cv::Size frame, const std::vector<FrameEdge>& edges, float angle, float aspect,
                            float height, float overhang, float shift = 0.0f)
{
    auto cuts = [&](FrameEdge e) { return std::find(edges.begin(), edges.end(), e) != edges.end(); };
    const bool top = cuts(FrameEdge::Top), bottom = cuts(FrameEdge::Bottom);
    const bool left = cuts(FrameEdge::Left), right = cuts(FrameEdge::Right);
    Quad quad = RotatedQuad(cv::Point2f(0, 0), cv::Size2f(height / aspect, height), angle);
    auto extent = [&quad](float& low, float& high, bool alongX) {
        low = 1e9f;
        high = -1e9f;
        for (const cv::Point2f& p : quad) {
            low = std::min(low, alongX ? p.x : p.y);
            high = std::max(high, alongX ? p.x : p.y);
        }
    };
    const float w = float(frame.width), h = float(frame.height);
    const float beyond = overhang * h;
    float x0, x1, y0, y1;
    extent(x0, x1, true);
    extent(y0, y1, false);
    float grow = 1.0f;
    if (top && bottom)
        grow = std::max(grow, (h + 2 * beyond) / (y1 - y0));
    if (left && right)
        grow = std::max(grow, (w + 2 * beyond) / (x1 - x0));
    if ((top && bottom) || (left && right)) {
        for (cv::Point2f& p : quad)
            p *= grow;
        extent(x0, x1, true);
        extent(y0, y1, false);
    }
    // The frame's outer pixel edges lie half a pixel beyond its pixel centres.
    auto place = [&](bool low, bool high, float from, float to, float length) {
        if (low && high)
            return 0.5f * length - 0.5f - 0.5f * (from + to);
        if (low)
            return -0.5f - beyond - from;
        if (high)
            return length - 0.5f + beyond - to;
        return 0.5f * length - 0.5f + shift * length - 0.5f * (from + to);
    };
    const cv::Point2f centre(place(left, right, x0, x1, w), place(top, bottom, y0, y1, h));
    for (cv::Point2f& p : quad)
        p += centre;
    return quad;
}

// The page as a camera leaning back from straight down sees it: the far (top)
// side of the frame shows a desk `tilt` of the frame's width wider than the
// near (bottom) side, so things further up look narrower and shorter.
inline Quad Tilted(const Quad& page, cv::Size frame, float tilt)
{
    const float w = float(frame.width) - 0.5f, h = float(frame.height) - 0.5f;
    const float in = 0.5f * tilt * float(frame.width);
    const cv::Point2f desk[4] = {{-0.5f, -0.5f}, {w, -0.5f}, {w, h}, {-0.5f, h}};
    const cv::Point2f seen[4] = {{-0.5f + in, -0.5f}, {w - in, -0.5f}, {w, h}, {-0.5f, h}};
    const cv::Mat transform = cv::getPerspectiveTransform(desk, seen);
    std::vector<cv::Point2f> corners(page.begin(), page.end());
    cv::perspectiveTransform(corners, corners, transform);
    Quad quad;
    std::copy(corners.begin(), corners.end(), quad.begin());
    return quad;
}

// The part of a (convex) page that the frame shows: the page clipped to the
// frame's outer pixel edges, as a convex polygon.
inline std::vector<cv::Point2f> VisiblePart(const Quad& page, cv::Size frame)
{
    const float w = float(frame.width) - 0.5f, h = float(frame.height) - 0.5f;
    const std::vector<cv::Point2f> view{{-0.5f, -0.5f}, {w, -0.5f}, {w, h}, {-0.5f, h}};
    std::vector<cv::Point2f> outline(page.begin(), page.end());
    if (cv::contourArea(outline, true) < 0)
        std::reverse(outline.begin(), outline.end());
    std::vector<cv::Point2f> visible;
    cv::intersectConvexConvex(outline, view, visible, true);
    return visible;
}

} // namespace deskscene
