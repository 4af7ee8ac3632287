#include "GlyphRender.h"

#include <algorithm>
#include <cmath>
#include <iconv.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ocr/frontend/DocOCR.h"
#include "tools/probe/EditDistance.h"

namespace glyphs {

namespace {

constexpr double kPi = 3.14159265358979323846;
// FreeType's 16.16 fixed point and 26.6 pixel units.
constexpr double kFixed = 65536.0;
constexpr int kSubPixel = 64;

// The block of the page pipeline's threshold (the margin a scene needs),
// its constant, and the orientation detector's.
constexpr int kPageBlock = 51, kPageC = 20;
constexpr int kDetectorBlock = 31, kDetectorC = 18;
// A camera's blur is a property of its optics, not of the print size: small
// characters see the same sigma as large ones.
constexpr double kCameraMaxBlur = 1.1;
// Paper in the shade of uneven light, and the faint print it leaves: the
// page threshold then loses thin strokes, and the samples must show that.
constexpr int kCameraMinPaper = 130, kCameraMinContrast = 80;
// Light across one glyph and the page's tilt towards the camera.
constexpr double kCameraMaxShade = 0.15, kCameraMaxKeystone = 0.06;
// Stroke weight, as shares of the em the outline is made narrower or wider
// by: a face's light cut, and its bold cut or a synthetic bold (about a
// twenty-fourth of the em).
constexpr double kMaxLighter = 0.015, kMaxBolder = 0.055;

std::string Convert(const char* to, const char* from, const std::string& bytes)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    std::string out(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
            if (errno == E2BIG)
                break;
            // Skips a character the target has no code for.
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

cv::Rect InkBox(const cv::Mat& mask)
{
    std::vector<cv::Point> points;
    cv::findNonZero(mask, points);
    return points.empty() ? cv::Rect() : cv::boundingRect(points);
}

cv::Rect Jittered(cv::Rect box, const SampleStyle& style, cv::Size bounds)
{
    const int l = box.x - style.jitter[0], t = box.y - style.jitter[1];
    const int r = box.x + box.width + style.jitter[2], b = box.y + box.height + style.jitter[3];
    const cv::Rect moved = cv::Rect(cv::Point(l, t), cv::Point(r, b)) & cv::Rect(cv::Point(0, 0), bounds);
    // A box a pixel or two across keeps its edges.
    return r > l && b > t && !moved.empty() ? moved : box;
}

} // namespace

struct Font::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

Font::Font() = default;
Font::~Font() = default;

bool Font::Open(const std::string& path, int faceIndex, std::string& error)
{
    auto f = std::make_unique<Face>();
    if (FT_Init_FreeType(&f->library) != 0) {
        error = "FreeType cannot start";
        return false;
    }
    const FT_Error opened = FT_New_Face(f->library, path.c_str(), faceIndex, &f->face);
    if (opened != 0) {
        error = path + (opened == FT_Err_Cannot_Open_Resource ? ": cannot be opened"
                                                               : ": no font face " + std::to_string(faceIndex));
        return false;
    }
    m_face = std::move(f);
    return true;
}

bool Font::Has(char32_t code) const
{
    return m_face && FT_Get_Char_Index(m_face->face, code) != 0;
}

int Font::Ascent(int pixelSize) const
{
    if (!m_face)
        return pixelSize;
    FT_Set_Pixel_Sizes(m_face->face, 0, FT_UInt(pixelSize));
    return int(m_face->face->size->metrics.ascender / kSubPixel);
}

Glyph Font::Render(char32_t code, int pixelSize, double angle, double scaleX, double scaleY, double weight) const
{
    Glyph g;
    if (!m_face)
        return g;
    FT_Face face = m_face->face;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    const double a = angle * kPi / 180.0;
    FT_Matrix m;
    m.xx = FT_Fixed(std::cos(a) * scaleX * kFixed);
    m.xy = FT_Fixed(-std::sin(a) * scaleY * kFixed);
    m.yx = FT_Fixed(std::sin(a) * scaleX * kFixed);
    m.yy = FT_Fixed(std::cos(a) * scaleY * kFixed);
    FT_Set_Transform(face, &m, nullptr);
    const FT_UInt index = FT_Get_Char_Index(face, code);
    const bool loaded = index != 0 && FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) == 0;
    FT_Set_Transform(face, nullptr, nullptr);
    const FT_GlyphSlot slot = face->glyph;
    if (!loaded || slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return g;
    // The outline moved out or in by half the strength on every side, as a
    // face's bold or light cut draws its strokes; the pen moves on by the
    // width gained.
    const FT_Pos strength = FT_Pos(std::lround(weight * pixelSize * kSubPixel));
    if (strength != 0 && FT_Outline_Embolden(&slot->outline, strength) == 0)
        slot->advance.x += strength;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = int(std::lround(double(slot->advance.x) / kSubPixel));
    const FT_Bitmap& b = slot->bitmap;
    if (b.rows > 0 && b.width > 0 && b.pixel_mode == FT_PIXEL_MODE_GRAY)
        g.coverage = cv::Mat(int(b.rows), int(b.width), CV_8UC1, b.buffer, size_t(std::abs(b.pitch))).clone();
    return g;
}

cv::Mat RenderText(const Font& font, const std::u32string& text, const Layout& layout, std::vector<cv::Rect>* boxes)
{
    struct Placed {
        Glyph glyph;
        int x, line;
    };
    std::vector<Placed> placed;
    std::vector<size_t> at;  // index in text of each placed glyph
    const int pitch = int(std::lround(layout.pixelSize * layout.lineSpacing));
    int x = layout.margin, line = 0, widest = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\n') {
            x = layout.margin;
            ++line;
            continue;
        }
        Glyph g = font.Render(c, layout.pixelSize);
        if (g.advance == 0 && g.coverage.empty())
            g.advance = layout.pixelSize / 3;
        if (layout.width > 0 && x + g.advance > layout.width - layout.margin && x > layout.margin) {
            x = layout.margin;
            ++line;
        }
        placed.push_back({std::move(g), x, line});
        at.push_back(i);
        x += placed.back().glyph.advance;
        widest = std::max(widest, x);
    }
    const int width = layout.width > 0 ? layout.width : widest + layout.margin;
    const int height = 2 * layout.margin + (line + 1) * pitch;
    cv::Mat coverage = cv::Mat::zeros(height, width, CV_8UC1);
    const int ascent = font.Ascent(layout.pixelSize);
    const cv::Rect canvas(0, 0, width, height);
    if (boxes)
        boxes->assign(text.size(), cv::Rect());
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        if (p.glyph.coverage.empty())
            continue;
        const int baseline = layout.margin + p.line * pitch + ascent;
        const cv::Rect box(p.x + p.glyph.left, baseline - p.glyph.top, p.glyph.coverage.cols, p.glyph.coverage.rows);
        const cv::Rect clipped = box & canvas;
        if (clipped.empty())
            continue;
        cv::Mat dst = coverage(clipped);
        cv::max(dst, p.glyph.coverage(cv::Rect(clipped.tl() - box.tl(), clipped.size())), dst);
        if (boxes)
            (*boxes)[at[i]] = clipped;
    }
    cv::Mat grey;
    coverage.convertTo(grey, CV_8UC1, -(layout.paper - layout.ink) / 255.0, layout.paper);
    return grey;
}

void Blur(cv::Mat& image, double sigma)
{
    if (sigma > 0.05)
        cv::GaussianBlur(image, image, cv::Size(0, 0), sigma);
}

void AddNoise(cv::Mat& image, double sigma, cv::RNG& rng)
{
    if (sigma <= 0.0)
        return;
    cv::Mat noise(image.size(), CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
    cv::Mat sum;
    image.convertTo(sum, CV_16SC1);
    sum += noise;
    sum.convertTo(image, CV_8UC1);
}

void UnevenLight(cv::Mat& image, double depth, cv::RNG& rng)
{
    const double cx = rng.uniform(0.0, double(image.cols)), cy = rng.uniform(0.0, double(image.rows));
    // Darkest in the corner farthest from the light's centre, by depth.
    const double reach = std::hypot(std::max(cx, image.cols - cx), std::max(cy, image.rows - cy));
    cv::Mat gain(image.size(), CV_32FC1);
    for (int r = 0; r < image.rows; ++r) {
        float* row = gain.ptr<float>(r);
        for (int c = 0; c < image.cols; ++c) {
            const double d = std::hypot(c - cx, r - cy) / reach;
            row[c] = float(1.0 - depth * d * d);
        }
    }
    cv::Mat f;
    image.convertTo(f, CV_32FC1);
    f = f.mul(gain);
    f.convertTo(image, CV_8UC1);
}

void JpegRoundTrip(cv::Mat& image, int quality)
{
    std::vector<uchar> bytes;
    cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    image = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
}

namespace {
// A4 at 300 dpi and the camera-like page's print and distortions.
constexpr int kA4Width = 2480, kA4Height = 3508, kA4Margin = 200, kA4Pixels = 50;
constexpr double kPageLineSpacing = 1.5;
constexpr int kCameraPaper = 225, kCameraInk = 40;
constexpr double kCameraBlur = 0.8, kCameraNoise = 4.0, kCameraLightDepth = 0.25;
constexpr int kCameraJpeg = 70;
constexpr uint64_t kCameraSeed = 70;
} // namespace

cv::Mat CleanA4Page(const Font& font, const std::u32string& text, std::vector<cv::Rect>* boxes)
{
    Layout layout;
    layout.pixelSize = kA4Pixels;
    layout.width = kA4Width;
    layout.margin = kA4Margin;
    layout.lineSpacing = kPageLineSpacing;
    const cv::Mat page = RenderText(font, text, layout, boxes);
    cv::Mat a4(kA4Height, kA4Width, CV_8UC1, cv::Scalar(255));
    const int rows = std::min(page.rows, kA4Height);
    page.rowRange(0, rows).copyTo(a4.rowRange(0, rows));
    return a4;
}

cv::Mat CameraLikePage(const Font& font, const std::u32string& text, int pixels, std::vector<cv::Rect>* boxes)
{
    Layout layout;
    layout.pixelSize = pixels;
    layout.width = kA4Width * pixels / kA4Pixels;
    layout.margin = kA4Margin * pixels / kA4Pixels;
    layout.lineSpacing = kPageLineSpacing;
    layout.paper = kCameraPaper;
    layout.ink = kCameraInk;
    cv::Mat page = RenderText(font, text, layout, boxes);
    cv::RNG rng(kCameraSeed);
    Blur(page, kCameraBlur);
    UnevenLight(page, kCameraLightDepth, rng);
    AddNoise(page, kCameraNoise, rng);
    JpegRoundTrip(page, kCameraJpeg);
    return page;
}

namespace {

struct StyleLimits {
    double blurBase, blurPerPixel;  // blur sigma up to base + size x per pixel
    int minPaper, minContrast;
};

SampleStyle DrawStyle(cv::RNG& rng, int minSize, int maxSize, const StyleLimits& limits)
{
    SampleStyle s;
    s.size = rng.uniform(minSize, maxSize + 1);
    s.blur = rng.uniform(0.0, limits.blurBase + s.size * limits.blurPerPixel);
    s.noise = rng.uniform(0.0, 5.0);
    s.paper = rng.uniform(limits.minPaper, 251);
    s.ink = rng.uniform(0, std::max(1, s.paper - limits.minContrast));
    s.gamma = std::exp(rng.uniform(-0.4, 0.3));
    const double weight = rng.uniform(-1.0, 1.0);
    s.weight = weight < 0.0 ? weight * kMaxLighter : weight * kMaxBolder;
    s.angle = rng.uniform(-3.0, 3.0);
    const double scale = rng.uniform(0.9, 1.1);
    const double aspect = rng.uniform(0.9, 1.1);
    s.scaleX = scale * aspect;
    s.scaleY = scale / aspect;
    for (int& j : s.jitter)
        j = rng.uniform(-1, 2);
    s.jpegQuality = rng.uniform(50, 96);
    return s;
}

} // namespace

SampleStyle RandomStyle(cv::RNG& rng, int minSize, int maxSize)
{
    return DrawStyle(rng, minSize, maxSize, {0.3, 0.01, 190, 120});
}

SampleStyle CameraStyle(cv::RNG& rng, int minSize, int maxSize)
{
    SampleStyle s = DrawStyle(rng, minSize, maxSize, {kCameraMaxBlur, 0.0, kCameraMinPaper, kCameraMinContrast});
    s.shade = rng.uniform(0.0, kCameraMaxShade);
    s.shadeAngle = rng.uniform(0.0, 360.0);
    s.keystone = rng.uniform(0.0, kCameraMaxKeystone);
    return s;
}

cv::Mat RenderScene(const Font& font, const std::u32string& characters, const SampleStyle& style, cv::RNG& rng)
{
    std::vector<Glyph> glyphs;
    int width = 0, top = 0, bottom = 0;
    for (const char32_t c : characters) {
        glyphs.push_back(font.Render(c, style.size, style.angle, style.scaleX, style.scaleY, style.weight));
        width += std::max(glyphs.back().advance, glyphs.back().coverage.cols);
        top = std::max(top, glyphs.back().top);
        bottom = std::max(bottom, glyphs.back().coverage.rows - glyphs.back().top);
    }
    const int margin = style.size / 2 + kPageBlock / 2 + 2;
    cv::Mat coverage = cv::Mat::zeros(top + bottom + 2 * margin, width + 2 * margin, CV_8UC1);
    int x = margin;
    for (const Glyph& g : glyphs) {
        if (!g.coverage.empty()) {
            const cv::Rect at(x + g.left, margin + top - g.top, g.coverage.cols, g.coverage.rows);
            const cv::Rect clipped = at & cv::Rect(cv::Point(0, 0), coverage.size());
            cv::Mat dst = coverage(clipped);
            cv::max(dst, g.coverage(cv::Rect(clipped.tl() - at.tl(), clipped.size())), dst);
        }
        x += std::max(g.advance, g.coverage.cols);
    }
    if (style.gamma != 1.0) {
        cv::Mat lut(1, 256, CV_8UC1);
        for (int i = 0; i < 256; ++i)
            lut.at<uint8_t>(i) = cv::saturate_cast<uint8_t>(255.0 * std::pow(i / 255.0, style.gamma));
        cv::LUT(coverage, lut, coverage);
    }
    if (style.keystone > 0.0) {
        const float w = float(coverage.cols), h = float(coverage.rows), reach = float(style.keystone * style.size);
        const cv::Point2f from[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        cv::Point2f to[4];
        for (int i = 0; i < 4; ++i)
            to[i] = from[i] + cv::Point2f(float(rng.uniform(-1.0, 1.0)) * reach, float(rng.uniform(-1.0, 1.0)) * reach);
        cv::warpPerspective(coverage, coverage, cv::getPerspectiveTransform(from, to), coverage.size(),
                            cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    }
    cv::Mat grey;
    coverage.convertTo(grey, CV_8UC1, -(style.paper - style.ink) / 255.0, style.paper);
    Blur(grey, style.blur);
    if (style.shade > 0.0) {
        // Gain 1 on the lit side down to 1 - shade on the far one.
        const double a = style.shadeAngle * kPi / 180.0, dx = std::cos(a), dy = std::sin(a);
        const double lo = std::min(0.0, dx * grey.cols) + std::min(0.0, dy * grey.rows);
        const double hi = std::max(0.0, dx * grey.cols) + std::max(0.0, dy * grey.rows);
        for (int r = 0; r < grey.rows; ++r) {
            uint8_t* row = grey.ptr<uint8_t>(r);
            for (int c = 0; c < grey.cols; ++c) {
                const double t = (dx * c + dy * r - lo) / std::max(1.0, hi - lo);
                row[c] = cv::saturate_cast<uint8_t>(row[c] * (1.0 - style.shade * t));
            }
        }
    }
    AddNoise(grey, style.noise, rng);
    JpegRoundTrip(grey, style.jpegQuality);
    return grey;
}

cv::Mat MaskedInkCrop(const cv::Mat& scene, const SampleStyle& style, double from, double to)
{
    const cv::Mat mask = 255 - CDocOCR::TextMask(scene, kPageC);
    const cv::Rect ink = InkBox(mask);
    if (ink.empty())
        return cv::Mat();
    cv::Mat dilated;
    cv::dilate(mask, dilated, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    cv::Mat image;
    cv::bitwise_and(dilated, 255 - scene, image);
    const int left = ink.x + int(std::lround(ink.width * from));
    const int right = ink.x + int(std::lround(ink.width * to));
    cv::Rect columns(left, 0, std::max(1, right - left), scene.rows);
    const cv::Rect rows = InkBox(mask(columns));
    if (rows.empty())
        return cv::Mat();
    const cv::Rect box = Jittered(cv::Rect(left, rows.y, columns.width, rows.height), style, scene.size());
    // Outside the mask's box the dilation reaches no further than one pixel.
    cv::Mat crop = image(box).clone();
    return crop;
}

cv::Mat RawInvertedCrop(const cv::Mat& scene, const SampleStyle& style)
{
    cv::Mat t;
    cv::adaptiveThreshold(scene, t, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, kDetectorBlock,
                          kDetectorC);
    const cv::Rect ink = InkBox(255 - t);
    if (ink.empty())
        return cv::Mat();
    return cv::Mat(255 - scene(Jittered(ink, style, scene.size())));
}

char32_t GbkToUnicode(const std::string& gbk)
{
    const std::string u = Convert("UTF-32LE", "GBK", gbk);
    if (u.size() != 4)
        return 0;
    return char32_t(uint8_t(u[0])) | char32_t(uint8_t(u[1])) << 8 | char32_t(uint8_t(u[2])) << 16 |
           char32_t(uint8_t(u[3])) << 24;
}

std::u32string Utf8ToUtf32(const std::string& utf8)
{
    const std::string u = Convert("UTF-32LE", "UTF-8", utf8);
    std::u32string out(u.size() / 4, U'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = char32_t(uint8_t(u[4 * i])) | char32_t(uint8_t(u[4 * i + 1])) << 8 |
                 char32_t(uint8_t(u[4 * i + 2])) << 16 | char32_t(uint8_t(u[4 * i + 3])) << 24;
    return out;
}

namespace {
std::string Utf32Bytes(const std::u32string& text)
{
    std::string bytes;
    for (const char32_t c : text)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(char((c >> (8 * k)) & 0xFF));
    return bytes;
}
} // namespace

std::string Utf32ToUtf8(const std::u32string& text)
{
    return Convert("UTF-8", "UTF-32LE", Utf32Bytes(text));
}

std::string Utf32ToGbk(const std::u32string& text)
{
    return Convert("GBK", "UTF-32LE", Utf32Bytes(text));
}

char32_t FoldFullWidth(char32_t c)
{
    return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFF01 + 0x21 : c;
}

ErrorCount CharacterErrors(const std::u32string& truth, const std::u32string& read)
{
    const auto clean = [](const std::u32string& s) {
        std::u32string out;
        for (char32_t c : s) {
            if (c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == U'\u3000')
                continue;
            out.push_back(FoldFullWidth(c));
        }
        return out;
    };
    const std::u32string a = clean(truth), b = clean(read);
    return {probe::EditDistance(a, b), a.size()};
}

} // namespace glyphs
