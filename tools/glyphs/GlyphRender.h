#pragma once
// Printed text made from font outlines, and the distortions of paper, print
// and camera: the template trainer's samples, and the pages and lines of the
// OCR tests and benchmark. Not part of the program.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace glyphs {

// One rendered character: coverage (ink 255 on 0), its offset from the pen
// position (left, and top above the baseline) and the pen's advance.
struct Glyph {
    cv::Mat coverage;
    int left = 0;
    int top = 0;
    int advance = 0;
};

// A FreeType face read from a file by path; outlines only, never embedded
// bitmaps. One per thread: a face is not shared between threads.
class Font {
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // False, with the reason in error, when the file holds no such face.
    bool Open(const std::string& path, int faceIndex, std::string& error);
    bool Has(char32_t code) const;
    // The character at pixelSize (the em), its outline turned by angle
    // degrees (counterclockwise) and scaled, and its strokes made wider
    // (weight above 0) or narrower (below 0) by weight x the em, as bold or
    // light print of the face; empty coverage for a character without ink
    // (space) or without glyph.
    Glyph Render(char32_t code, int pixelSize, double angle = 0.0, double scaleX = 1.0, double scaleY = 1.0,
                 double weight = 0.0) const;
    // Ascent of the face at pixelSize, in pixels.
    int Ascent(int pixelSize) const;

private:
    struct Face;
    std::unique_ptr<Face> m_face;
};

// Text laid out on paper: lines wrapped at width (0: one line per text line,
// as wide as it needs), line pitch lineSpacing x pixelSize, margin on every
// side, '\n' a line break. Grey paper and ink levels. boxes, when given,
// receives each character's glyph box on the page (empty for a line break
// or a character without ink), one per character of text.
struct Layout {
    int pixelSize = 40;
    int width = 0;
    int margin = 40;
    double lineSpacing = 1.6;
    int paper = 255;
    int ink = 0;
};
cv::Mat RenderText(const Font& font, const std::u32string& text, const Layout& layout,
                   std::vector<cv::Rect>* boxes = nullptr);

// The distortions of a camera: all in place on 8-bit grey.
void Blur(cv::Mat& image, double sigma);
void AddNoise(cv::Mat& image, double sigma, cv::RNG& rng);
// Light falling off across the page: a smooth gradient darkening by up to depth.
void UnevenLight(cv::Mat& image, double depth, cv::RNG& rng);
// Encoded as JPEG at quality and decoded again.
void JpegRoundTrip(cv::Mat& image, int quality);

// The benchmark's pages of text (AR PL UMing in the benchmark): an A4 page
// at 300 dpi (50 px characters), and the same text at pixels per em with a
// camera's distortions (blur 0.8, uneven light, noise, JPEG quality 70, a
// fixed seed). boxes as for RenderText.
cv::Mat CleanA4Page(const Font& font, const std::u32string& text, std::vector<cv::Rect>* boxes = nullptr);
cv::Mat CameraLikePage(const Font& font, const std::u32string& text, int pixels,
                       std::vector<cv::Rect>* boxes = nullptr);

// How one training or validation sample is printed and seen.
struct SampleStyle {
    int size = 40;         // em in pixels
    double blur = 0.0;     // Gaussian sigma
    double noise = 0.0;    // Gaussian sigma of grey levels
    int paper = 240;
    int ink = 30;
    double gamma = 1.0;    // coverage^gamma: below 1 bolder, above 1 lighter
    double weight = 0.0;   // strokes wider (above 0) or narrower by this share of the em
    double angle = 0.0;    // degrees
    double scaleX = 1.0, scaleY = 1.0;
    int jitter[4] = {0, 0, 0, 0};  // box edges moved: left, top, right, bottom
    int jpegQuality = 90;
    // Light falling across the scene: the far side darker by shade (0..1),
    // towards shadeAngle degrees.
    double shade = 0.0, shadeAngle = 0.0;
    // Perspective: each corner of the scene moved by up to this share of
    // the em (a page not quite square to the camera).
    double keystone = 0.0;
};
// A random style: size in [minSize, maxSize]; blur (sigma up to 0.3 + size
// / 100), noise, contrast (at least 120 grey levels) and paper level (190 to
// 250), stroke weight (the outline from 1.5 % of the em narrower, light
// print, to 5.5 % wider, bold print, and the ink's edge), rotation within 3
// degrees, scale and aspect within 10 %, box jitter, JPEG quality 50-95.
SampleStyle RandomStyle(cv::RNG& rng, int minSize, int maxSize);
// The same with a camera's blur (sigma up to 1.1 at any size), paper in
// shade with faint print (paper down to 130, contrast down to 80), light
// falling across the glyph (up to 15 % darker on one side) and a slight
// perspective: the trainer's samples, so that small blurred print loses its
// thin strokes to the page threshold in training as it does on a camera
// page.
SampleStyle CameraStyle(cv::RNG& rng, int minSize, int maxSize);
// The characters (one, or a pair side by side) printed on paper with room
// round them, every distortion of the style applied.
cv::Mat RenderScene(const Font& font, const std::u32string& characters, const SampleStyle& style, cv::RNG& rng);

// The two forms the recogniser is given. Masked ink, as the page pipeline
// cuts a candidate: adaptive threshold (block 51, C 25), 3 x 3 dilation,
// AND with the inverted grey, cut to the ink's box (columns from..to of it
// when given as fractions). Raw: the inverted grey inside the box of the
// orientation detector's threshold (block 31, C 18), paper at low levels.
// Both jittered by the style; empty when no ink was found.
cv::Mat MaskedInkCrop(const cv::Mat& scene, const SampleStyle& style, double from = 0.0, double to = 1.0);
cv::Mat RawInvertedCrop(const cv::Mat& scene, const SampleStyle& style);

// Text conversions: GBK bytes of one character to Unicode (0 when not GBK),
// UTF-8 to UTF-32 and back, UTF-32 to GBK (characters without GBK dropped).
char32_t GbkToUnicode(const std::string& gbk);
std::u32string Utf8ToUtf32(const std::string& utf8);
std::string Utf32ToUtf8(const std::u32string& text);
std::string Utf32ToGbk(const std::u32string& text);

// A full-width form (U+FF01-FF5E) as its ASCII character; others as they are.
char32_t FoldFullWidth(char32_t c);

// Character error rate: edit distance between the two texts, whitespace
// removed and full-width forms (U+FF01-FF5E) folded to ASCII, over the
// truth's length. Counters for a printout.
struct ErrorCount {
    size_t edits = 0;
    size_t truthLength = 0;
    double Rate() const { return truthLength ? double(edits) / double(truthLength) : 0.0; }
};
ErrorCount CharacterErrors(const std::u32string& truth, const std::u32string& read);

} // namespace glyphs
