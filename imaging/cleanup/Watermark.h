#pragma once
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

class QFont;

// The watermark a capture stamps into its images. Filled by
// CCaptureJob::PrepareWatermark; only an accepted call gives the fields other
// than the text a value, and an empty text stamps nothing.
struct WaterMarkBlock {
    std::uint32_t Color = 0;  // Windows RGB value: red in the low byte, blue in the third
    std::wstring Text;        // lines separated by "\r\n"
    int Position = 0;         // 0 top left, 1 top right, 2 bottom left, 3 bottom right, 4 centre
    int Transparency = 0;     // percent of the image that shows through the text, 0..100
    int Size = 1;             // character cell height in pixels (ascent plus descent)
};

// Stamps the block's text into an 8-bit image of one (grey) or three (BGR)
// channels, in place. Only the glyphs reach the image, blended by the
// transparency; only the part of the text on the image is drawn, so the work
// and memory stay within the image's size whatever the block's size. A size
// above twice the image's longer side (where no whole glyph can show) is
// drawn at that height. Needs a QGuiApplication for the fonts; without one,
// with an empty text or an image without pixels, or when the drawing cannot
// be allocated, the image is left as it is (the last two reported on
// standard error).
void DrawWatermark(cv::Mat& image, const WaterMarkBlock& block);

// The sans-serif "Arial" face (or its metric twin) at the pixel size whose
// ascent plus descent comes closest to cellHeight. The caller bounds
// cellHeight to what it draws on (DrawWatermark does): the font engine has
// no use for sizes far beyond any image.
QFont MakeWatermarkFont(int cellHeight);

// Where line `index` of `count` lines, measured lineWidth x lineHeight, starts
// in a cols x rows image when the widest line is maxWidth; the lines form a
// block left-aligned within the widest line. A place beyond the int range is
// given as the nearest int, which lies off the image.
cv::Point WatermarkLineOrigin(int position, int cols, int rows, int index, int count, int lineWidth,
                              int lineHeight, int maxWidth);
