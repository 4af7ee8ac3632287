/*
 * Works out which part of a zoomed picture is visible in a client area and fills a canvas with it.
 * ComputeViewRects chooses the source and destination rectangles and has ClampSourceRect shift the
 * source back inside the scaled picture. RenderRegion cuts a region to picture and target, then
 * averages, copies or repeats pixels; RenderZoomed and RenderPanned build on it and so accept just
 * the ladder's zooms, while RenderFit takes any scale through StretchOnto. View and rendering both
 * take their sizes from ScaledSize, so they agree on the last row and column. No state is kept
 * between calls.
 */
#include "camera/display/ViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "camera/display/AreaResize.h"

namespace {

// The part of `rect` inside [0, width) x [0, height).
RECT Intersect(const RECT& rect, int width, int height)
{
    // Rectangles that do not meet come out inverted: columns 120 to 150 against a width of 100
    // give 120 to 100. IsEmpty counts that as empty, so test the result before using its size.
    return RECT{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
                std::min(rect.bottom, height)};
}

bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

cv::Rect ToCv(const RECT& r)
{
    return cv::Rect(r.left, r.top, r.Width(), r.Height());
}

// Enlargement by an integer zoom: every picture pixel becomes a zoom x zoom
// block; `region` (canvas pixels, inside the scaled picture) goes to `out`.
void RenderBlocks(const cv::Mat& image, int zoom, const RECT& region, cv::Mat& out)
{
    const int width = region.Width();
    std::vector<int> column(static_cast<size_t>(width));
    // Byte offsets are worked out once per column, which saves a division per pixel. At zoom 3
    // with region.left 4, the first columns read picture columns 1, 1, 2, 2, 2.
    for (int c = 0; c < width; ++c)
        column[static_cast<size_t>(c)] = 3 * ((region.left + c) / zoom);
    // No picture row is -1, so the first row is always built from the picture and r - 1 below is a
    // valid row.
    int lastRow = -1;
    for (int r = 0; r < region.Height(); ++r) {
        uchar* dst = out.ptr<uchar>(r);
        const int sourceRow = (region.top + r) / zoom;
        // At zoom n up to n rows in succession show the same picture row, so the finished row
        // above is copied.
        if (sourceRow == lastRow) {
            std::memcpy(dst, out.ptr<uchar>(r - 1), static_cast<size_t>(width) * 3);
            continue;
        }
        const uchar* src = image.ptr<uchar>(sourceRow);
        for (int c = 0; c < width; ++c) {
            const uchar* p = src + column[static_cast<size_t>(c)];
            dst[3 * c] = p[0];
            dst[3 * c + 1] = p[1];
            dst[3 * c + 2] = p[2];
        }
        lastRow = sourceRow;
    }
}

} // namespace

float FitScale(int imageWidth, int imageHeight, int clientWidth, int clientHeight)
{
    if (clientWidth < 1 || clientHeight < 1 || imageWidth < 1 || imageHeight < 1)
        return 1.0f;
    const float byWidth = static_cast<float>(clientWidth) / static_cast<float>(imageWidth);
    const float byHeight = static_cast<float>(clientHeight) / static_cast<float>(imageHeight);
    // The 1 in the list keeps a small picture from being enlarged. A 4000 x 3000 picture in a 1000
    // x 600 client gives 0.25 and 0.2, so 0.2 fits both ways.
    return std::min({1.0f, byWidth, byHeight});
}

bool IsZoomStep(float zoom)
{
    // Exact comparison works because every step is a binary fraction or a small whole number, and
    // doubling, halving or adding 1 keeps it exact.
    return std::find(std::begin(kZoomSteps), std::end(kZoomSteps), zoom) != std::end(kZoomSteps);
}

float NextZoomStep(float zoom)
{
    // Relies on the steps being in ascending order: the first larger one is the nearest.
    for (float step : kZoomSteps)
        if (step > zoom)
            return step;
    return kZoomSteps[0];
}

bool ZoomStepIn(float& zoom, bool& fitMode, float fitScale)
{
    if (zoom >= kLargestZoomStep)
        return false;
    // From 0.5 this gives 1, from 1 it gives 2; a fit scale of 0.3 goes to the next step, 0.5.
    if (IsZoomStep(zoom))
        zoom = zoom < 1.0f ? zoom * 2.0f : zoom + 1.0f;
    else
        zoom = NextZoomStep(zoom);
    // A step that is still below the fit scale ends at the fit scale: from 0.3 with a fit scale of
    // 0.6, the step 0.5 becomes 0.6 in fit mode.
    fitMode = zoom < fitScale;
    if (fitMode)
        zoom = fitScale;
    return true;
}

bool ZoomStepOut(float& zoom, bool& fitMode, float fitScale)
{
    // A zoom below the fit scale may still pass at the smallest step, because the end of the
    // method lifts it to the fit scale.
    if (fitMode || !(zoom > kSmallestZoomStep || zoom < fitScale))
        return false;
    // Going up to the ladder first makes the step down land on a ladder value: 0.7 becomes 1, then
    // 0.5.
    if (!IsZoomStep(zoom))
        zoom = NextZoomStep(zoom);
    // At 2 and above the steps are whole numbers, below that they are halves, so 2 goes to 1 and 1
    // to 0.5.
    zoom = zoom >= 2.0f ? zoom - 1.0f : zoom * 0.5f;
    zoom = std::max(zoom, kSmallestZoomStep);
    fitMode = zoom < fitScale;
    if (fitMode)
        zoom = fitScale;
    return true;
}

int RoundHalfAway(double v)
{
    // The cast cuts towards zero, so the half is added away from zero: 2.5 gives 3, -2.5 gives -3,
    // and 0 stays 0.
    return v > 0 ? static_cast<int>(v + 0.5) : static_cast<int>(v - 0.5);
}

cv::Size ScaledSize(int width, int height, float zoom)
{
    // Cutting off the fraction means that each canvas pixel of a reduction has a whole block of
    // picture pixels behind it: 101 columns at 0.5 give 50, and the last column is left out.
    return cv::Size(static_cast<int>(static_cast<float>(width) * zoom),
                    static_cast<int>(static_cast<float>(height) * zoom));
}

ViewRects ComputeViewRects(int width, int height, float zoom, cv::Point clientAnchor, cv::Point imageAnchor,
                           const RECT& client)
{
    if (zoom < 0)
        zoom = 1.0f;
    const int cw = client.Width(), ch = client.Height();
    // An anchor exactly on the far edge is accepted. A caller without an anchor can pass negative
    // coordinates to get the centre.
    if (imageAnchor.x < 0 || imageAnchor.x > width || imageAnchor.y < 0 || imageAnchor.y > height)
        imageAnchor = cv::Point(width / 2, height / 2);
    if (clientAnchor.x < 0 || clientAnchor.x > cw || clientAnchor.y < 0 || clientAnchor.y > ch)
        clientAnchor = cv::Point((client.left + client.right) / 2, (client.top + client.bottom) / 2);

    const cv::Size scaled = ScaledSize(width, height, zoom);
    const int sw = scaled.width, sh = scaled.height;
    // The scaled position of the picture point minus its place in the client is the first visible
    // column. Picture column 400 at zoom 2 under client column 300 gives 800 - 300 = 500.
    const int anchoredLeft = RoundHalfAway(imageAnchor.x * zoom) - clientAnchor.x;
    const int anchoredTop = RoundHalfAway(imageAnchor.y * zoom) - clientAnchor.y;
    const int centredLeft = (client.right - sw + client.left) / 2;
    const int centredTop = (client.bottom - sh + client.top) / 2;

    ViewRects v;
    RECT& s = v.source;
    RECT& d = v.destination;
    // When everything fits the anchors play no part, and the source needs no clamping.
    if (sw <= cw && sh <= ch) {
        s = RECT{0, 0, sw, sh};
        d = RECT{centredLeft, centredTop, centredLeft + sw, centredTop + sh};
        return v;
    }
    if (sw >= cw && sh >= ch) {
        d = client;
        s = RECT{anchoredLeft, anchoredTop, anchoredLeft + cw, anchoredTop + ch};
    } else if (sw < cw) {  // narrower and taller
        // The width fits and is centred, the height is scrolled. client.bottom serves as the
        // height and the destination starts at 0, which presumes a client rectangle with its
        // corner at (0, 0).
        s = RECT{0, anchoredTop, sw, anchoredTop + client.bottom};
        d = RECT{centredLeft, 0, centredLeft + sw, client.bottom};
    } else {  // wider and lower
        s = RECT{anchoredLeft, 0, anchoredLeft + client.right, sh};
        d = RECT{0, centredTop, client.right, centredTop + sh};
    }
    // An anchor near the picture's edge can push the source past it. The shift keeps the window
    // full, at the price of the anchor no longer lying exactly under the client point.
    ClampSourceRect(width, height, zoom, s);
    return v;
}

void ClampSourceRect(int width, int height, float zoom, RECT& source)
{
    const cv::Size scaled = ScaledSize(width, height, zoom);
    // Shifting keeps the length where it can: for size 1000, -30 to 570 becomes 0 to 600, and 700
    // to 1300 becomes 400 to 1000. A longer range, 50 to 1200, is cut to 0 to 1000.
    auto clamp = [](int& low, int& high, int size) {
        if (low < 0) {
            high -= low;
            low = 0;
            high = std::min(high, size);
        } else if (high > size) {
            low -= high - size;
            high = size;
            low = std::max(low, 0);
        }
    };
    clamp(source.left, source.right, scaled.width);
    clamp(source.top, source.bottom, scaled.height);
}

bool RenderRegion(const cv::Mat& image, float zoom, const RECT& region, cv::Mat& target, cv::Point at)
{
    if (!IsZoomStep(zoom) || image.empty() || image.type() != CV_8UC3)
        return false;
    const cv::Size scaled = ScaledSize(image.cols, image.rows, zoom);
    RECT r = Intersect(region, scaled.width, scaled.height);
    // What was cut on the left or top moves the target corner by as much, so the remaining pixels
    // keep their place: a region starting at -10 is drawn 10 columns further right.
    at += cv::Point(r.left - region.left, r.top - region.top);
    // Cut what falls outside the target.
    if (at.x < 0) {
        // at.x is negative here, so this raises r.left and skips the columns that would fall left
        // of the target.
        r.left -= at.x;
        at.x = 0;
    }
    if (at.y < 0) {
        r.top -= at.y;
        at.y = 0;
    }
    r.right = std::min(r.right, r.left + target.cols - at.x);
    r.bottom = std::min(r.bottom, r.top + target.rows - at.y);
    // Nothing visible counts as success; false is kept for a zoom or picture that cannot be
    // rendered.
    if (IsEmpty(r) || target.type() != CV_8UC3)
        return true;

    // A view onto target's pixels. The copies and resizes below match its size and type, so they
    // write into target itself.
    cv::Mat out = target(cv::Rect(at.x, at.y, r.Width(), r.Height()));
    if (zoom > 1.0f) {
        // The steps above 1 are whole numbers, so the cast loses nothing.
        RenderBlocks(image, static_cast<int>(zoom), r, out);
    } else {
        // Below 1 the ladder's steps are 1/2^k, so picture pixels are whole.
        const int k = static_cast<int>(1.0f / zoom);
        // At zoom 0.25 k is 4, and canvas columns 10 to 19 read picture columns 40 to 79.
        // ScaledSize rounds down, so the block stays inside the picture.
        const cv::Rect part(r.left * k, r.top * k, r.Width() * k, r.Height() * k);
        if (k == 1)
            image(part).copyTo(out);
        else
            ResizeArea(image(part), out, out.size());
    }
    return true;
}

bool RenderZoomed(const cv::Mat& image, float zoom, cv::Mat& viewCanvas, const RECT& source)
{
    return RenderRegion(image, zoom, source, viewCanvas, cv::Point(0, 0));
}

bool RenderFit(const cv::Mat& image, float zoom, cv::Mat& viewCanvas)
{
    if (image.empty() || image.type() != CV_8UC3)
        return false;
    const cv::Size scaled = ScaledSize(image.cols, image.rows, zoom);
    if (scaled.width < 1 || scaled.height < 1 || viewCanvas.empty())
        return true;
    // Any scale is allowed here, so a fit scale off the ladder is drawn this way.
    StretchOnto(viewCanvas, image, RECT{0, 0, scaled.width, scaled.height}, zoom <= 1.0f);
    return true;
}

bool RenderPanned(const cv::Mat& image, float zoom, cv::Mat& viewCanvas, cv::Mat& scratch, const RECT& source,
                  int dx, int dy)
{
    if (!IsZoomStep(zoom) || image.empty())
        return false;
    // The smallest of the three sizes bounds every access below, including the copy back.
    const int w = std::min({source.Width(), viewCanvas.cols, scratch.cols});
    const int h = std::min({source.Height(), viewCanvas.rows, scratch.rows});
    if (w < 1 || h < 1)
        return true;
    // A pan to the right (dx above 0) uncovers picture further left, hence the minus. source
    // itself is not changed; the caller has to move it.
    const RECT moved{source.left - dx, source.top - dy, source.left - dx + w, source.top - dy + h};

    // What stays visible moves by (dx, dy).
    const RECT kept = Intersect(RECT{dx, dy, dx + w, dy + h}, w, h);
    // With w 100 and dx 30, columns 0 to 69 go to 30 to 99. A pan by the full width or more keeps
    // nothing, and the strips cover the whole view.
    if (!IsEmpty(kept))
        viewCanvas(cv::Rect(kept.left - dx, kept.top - dy, kept.Width(), kept.Height()))
            .copyTo(scratch(ToCv(kept)));

    const int cols = std::min(std::abs(dx), w), rows = std::min(std::abs(dy), h);
    if (dx > 0)
        RenderRegion(image, zoom, RECT{moved.left, moved.top, moved.left + cols, moved.bottom}, scratch, {0, 0});
    else if (dx < 0)
        RenderRegion(image, zoom, RECT{moved.right - cols, moved.top, moved.right, moved.bottom}, scratch,
                     {w - cols, 0});
    // This strip spans the full width, so a diagonal pan renders the corner twice with the same
    // pixels.
    if (dy > 0)
        RenderRegion(image, zoom, RECT{moved.left, moved.top, moved.right, moved.top + rows}, scratch, {0, 0});
    else if (dy < 0)
        RenderRegion(image, zoom, RECT{moved.left, moved.bottom - rows, moved.right, moved.bottom}, scratch,
                     {0, h - rows});
    // The scratch picture is needed because old and new places overlap; shifting within one
    // picture could overwrite pixels before they were read.
    scratch(cv::Rect(0, 0, w, h)).copyTo(viewCanvas(cv::Rect(0, 0, w, h)));
    return true;
}

cv::Mat CopyCImage(const cv::Mat& picture)
{
    return picture.clone();
}

cv::Mat RotateImage90(const cv::Mat& picture)
{
    // An empty picture skips cv::rotate and comes back empty. Width and height change places in
    // the result.
    cv::Mat turned;
    if (!picture.empty())
        cv::rotate(picture, turned, cv::ROTATE_90_CLOCKWISE);
    return turned;
}

cv::Mat RotateImage270(const cv::Mat& picture)
{
    cv::Mat turned;
    if (!picture.empty())
        cv::rotate(picture, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    return turned;
}

cv::Mat RotateImage180(const cv::Mat& picture)
{
    cv::Mat turned;
    if (!picture.empty())
        cv::rotate(picture, turned, cv::ROTATE_180);
    return turned;
}

void StretchOnto(cv::Mat& target, const cv::Mat& picture, const RECT& box, bool smooth)
{
    if (picture.empty() || picture.type() != CV_8UC3 || target.type() != CV_8UC3 || IsEmpty(box))
        return;
    const RECT visible = Intersect(box, target.cols, target.rows);
    if (IsEmpty(visible))
        return;
    const int bw = box.Width(), bh = box.Height();
    cv::Mat out = target(ToCv(visible));
    // The visible part counted from the box's own corner: a box starting at -40 gives x 40.
    const cv::Rect inBox(visible.left - box.left, visible.top - box.top, visible.Width(), visible.Height());

    if (!smooth) {
        // Nearest pixel, as a full-size resize would pick it; rows that come
        // from the same picture row are copied from the one before.
        std::vector<int> column(static_cast<size_t>(inBox.width));
        // The product is formed in 64 bits because box column times picture width can pass the int
        // range: 100000 x 30000 is 3000000000. For 4 picture columns over a box 10 wide, box
        // column 5 reads picture column 2.
        for (int c = 0; c < inBox.width; ++c)
            column[static_cast<size_t>(c)] =
                3 * static_cast<int>(static_cast<std::int64_t>(inBox.x + c) * picture.cols / bw);
        int lastRow = -1;
        for (int r = 0; r < inBox.height; ++r) {
            uchar* dst = out.ptr<uchar>(r);
            const int sourceRow = static_cast<int>(static_cast<std::int64_t>(inBox.y + r) * picture.rows / bh);
            if (sourceRow == lastRow) {
                std::memcpy(dst, out.ptr<uchar>(r - 1), static_cast<size_t>(inBox.width) * 3);
                continue;
            }
            const uchar* src = picture.ptr<uchar>(sourceRow);
            for (int c = 0; c < inBox.width; ++c) {
                const uchar* p = src + column[static_cast<size_t>(c)];
                dst[3 * c] = p[0];
                dst[3 * c + 1] = p[1];
                dst[3 * c + 2] = p[2];
            }
            lastRow = sourceRow;
        }
        return;
    }
    // With the whole box visible the resize can go straight into the target.
    if (visible == box) {
        ResizeArea(picture, out, out.size());
        return;
    }
    // The box is cut by the target's edge but has no more pixels than the target, so resizing all
    // of it and copying the visible part stays cheap.
    if (static_cast<std::int64_t>(bw) * bh <= static_cast<std::int64_t>(target.total())) {
        cv::Mat stretched;
        ResizeArea(picture, stretched, cv::Size(bw, bh));
        stretched(inBox).copyTo(out);
        return;
    }
    // A box larger than the whole target is an enlargement: sample only the
    // visible part, pixel centres mapped as a resize maps them.
    const double sx = static_cast<double>(picture.cols) / bw, sy = static_cast<double>(picture.rows) / bh;
    // Maps an output pixel to the picture; the halves line up pixel centres. For a box twice the
    // picture's size and inBox.x 10, output column 0 reads picture position 10.5 x 0.5 - 0.5 =
    // 4.75.
    const cv::Matx23d toPicture(sx, 0, (inBox.x + 0.5) * sx - 0.5, 0, sy, (inBox.y + 0.5) * sy - 0.5);
    // WARP_INVERSE_MAP says the matrix already leads from output to picture. At the box's edge a
    // centre can map to -0.25, and the replicated border gives it the edge colour instead of a
    // dark rim.
    cv::warpAffine(picture, out, toPicture, out.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
}
