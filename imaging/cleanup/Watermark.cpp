#include "imaging/cleanup/Watermark.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <opencv2/imgproc.hpp>

namespace {

// Line pixels of exactly this colour are background and never reach the image.
constexpr int kKeyGrey = 168;

// QImage keeps its resolution in whole dots per metre; 2835 reads back as
// 72 dpi, where one point is one pixel, so a point size is a pixel size that
// may have a fraction.
constexpr int kOnePointPerPixel = 2835;

// A cell taller than twice the image's longer side can only put a piece of
// one glyph on it; larger sizes are drawn at that height, which keeps the
// font engine and the line arithmetic within their ranges.
constexpr int kMaxCellPerImageSide = 2;

QImage MakeCanvas(int width, int height)
{
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB888);
    image.setDotsPerMeterX(kOnePointPerPixel);
    image.setDotsPerMeterY(kOnePointPerPixel);
    return image;
}

std::vector<QString> SplitLines(const std::wstring& text)
{
    std::vector<QString> lines;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(L"\r\n", start);
        if (at == std::wstring::npos) {
            lines.push_back(QString::fromStdWString(text.substr(start)));
            return lines;
        }
        lines.push_back(QString::fromStdWString(text.substr(start, at - start)));
        start = at + 2;
    }
}

bool FontsAvailable()
{
    // Qt's font database lives in the GUI application object.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The part of a width x height box at origin that lies on an image of size;
// computed wide, as a box far off the image may end beyond the int range.
cv::Rect OnImage(cv::Point origin, int width, int height, cv::Size size)
{
    const long long left = std::max<long long>(origin.x, 0);
    const long long top = std::max<long long>(origin.y, 0);
    const long long right = std::min<long long>(static_cast<long long>(origin.x) + width, size.width);
    const long long bottom = std::min<long long>(static_cast<long long>(origin.y) + height, size.height);
    if (right <= left || bottom <= top)
        return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

// Blends the rendered lines into the BGR region `target` of the same size.
void BlendLines(const QImage& lines, cv::Mat& target, double keep)
{
    const double take = 1.0 - keep;
    for (int r = 0; r < target.rows; ++r) {
        const uchar* src = lines.constScanLine(r);
        uchar* dst = target.ptr<uchar>(r);
        for (int c = 0; c < target.cols; ++c, src += 3, dst += 3) {
            const uchar red = src[0], green = src[1], blue = src[2];
            if (red == kKeyGrey && green == kKeyGrey && blue == kKeyGrey)
                continue;
            dst[0] = static_cast<uchar>(dst[0] * keep + blue * take);
            dst[1] = static_cast<uchar>(dst[1] * keep + green * take);
            dst[2] = static_cast<uchar>(dst[2] * keep + red * take);
        }
    }
}

} // namespace

QFont MakeWatermarkFont(int cellHeight)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setKerning(false);

    // Measure ascent plus descent of the resolved face at a large size and
    // scale, so the cell (not the em) is cellHeight pixels high.
    const QImage device = MakeCanvas(1, 1);
    constexpr double kReference = 200.0;
    font.setPointSizeF(kReference);
    const QFontMetricsF metrics(font, &device);
    const double cell = metrics.ascent() + metrics.descent();
    const double wanted = std::max(cellHeight, 1);
    font.setPointSizeF(cell > 0 ? wanted * kReference / cell : wanted);
    return font;
}

cv::Point WatermarkLineOrigin(int position, int cols, int rows, int index, int count, int lineWidth,
                              int lineHeight, int maxWidth)
{
    // Wide arithmetic: many lines of a tall cell go far beyond the int range,
    // where they are off the image anyway.
    const long long height = lineHeight;
    long long x = 0, y = 0;
    switch (position) {
    case 0:
        y = index * height;
        break;
    case 1:
        x = static_cast<long long>(cols) - maxWidth;
        y = index * height;
        break;
    case 2:
        y = rows - height * (count - index);
        break;
    case 3:
        x = static_cast<long long>(cols) - maxWidth;
        y = rows - height * (count - index);
        break;
    default:
        x = (static_cast<long long>(cols) - lineWidth) / 2 - (static_cast<long long>(maxWidth) - lineWidth) / 2;
        // index - (count - 1) / 2 is exact: a whole or half number.
        y = static_cast<long long>((rows - height) / 2 + static_cast<double>(height) * (index - (count - 1) / 2.0));
        break;
    }
    const auto toInt = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    return {toInt(x), toInt(y)};
}

void DrawWatermark(cv::Mat& image, const WaterMarkBlock& block)
{
    if (block.Text.empty() || image.empty() || image.depth() != CV_8U ||
        (image.channels() != 1 && image.channels() != 3))
        return;
    if (!FontsAvailable()) {
        std::fprintf(stderr, "watermark: no GUI application object, fonts unavailable; image left unstamped\n");
        return;
    }

    // The font is scaled so its cell is the line height.
    const int lineHeight = std::clamp(block.Size, 1, kMaxCellPerImageSide * std::max(image.cols, image.rows));
    const QFont font = MakeWatermarkFont(lineHeight);
    const QImage device = MakeCanvas(1, 1);
    const QFontMetrics metrics(font, &device);

    const std::vector<QString> lines = SplitLines(block.Text);
    const int count = static_cast<int>(lines.size());
    std::vector<int> widths;
    int maxWidth = 0;
    for (const QString& line : lines) {
        widths.push_back(line.isEmpty() ? 0 : metrics.horizontalAdvance(line));
        maxWidth = std::max(maxWidth, widths.back());
    }

    // Each line's box, and the part of it on the image; an empty line only
    // takes its place.
    std::vector<cv::Rect> boxes(lines.size()), visible(lines.size());
    cv::Rect drawn;
    for (int i = 0; i < count; ++i) {
        const int width = widths[static_cast<size_t>(i)];
        if (width < 1)
            continue;
        const cv::Point origin =
            WatermarkLineOrigin(block.Position, image.cols, image.rows, i, count, width, lineHeight, maxWidth);
        boxes[static_cast<size_t>(i)] = cv::Rect(origin.x, origin.y, width, lineHeight);
        visible[static_cast<size_t>(i)] = OnImage(origin, width, lineHeight, image.size());
        drawn |= visible[static_cast<size_t>(i)];
    }
    if (drawn.empty())
        return;

    // Only the part of the lines that lands on the image is rendered, into
    // one canvas at most the image's size; each line is clipped to its own
    // box as if it had a canvas of its own.
    QImage canvas = MakeCanvas(drawn.width, drawn.height);
    if (canvas.isNull()) {
        std::fprintf(stderr, "watermark: no memory for a %d x %d drawing; image left unstamped\n", drawn.width,
                     drawn.height);
        return;
    }
    canvas.fill(QColor(kKeyGrey, kKeyGrey, kKeyGrey));
    const QColor ink(static_cast<int>(block.Color & 0xFF), static_cast<int>((block.Color >> 8) & 0xFF),
                     static_cast<int>((block.Color >> 16) & 0xFF));
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(ink);
        const double ascent = QFontMetricsF(font, &canvas).ascent();
        for (int i = 0; i < count; ++i) {
            const cv::Rect part = visible[static_cast<size_t>(i)];
            if (part.empty())
                continue;
            painter.setClipRect(part.x - drawn.x, part.y - drawn.y, part.width, part.height);
            const cv::Rect& box = boxes[static_cast<size_t>(i)];
            const QPointF baseline(static_cast<double>(box.x) - drawn.x, static_cast<double>(box.y) - drawn.y + ascent);
            painter.drawText(baseline, lines[static_cast<size_t>(i)]);
        }
    }

    const double keep = std::clamp(block.Transparency, 0, 100) / 100.0;
    try {
        cv::Mat region = image(drawn);
        if (image.channels() == 3) {
            BlendLines(canvas, region, keep);
        } else {
            // Grey images are blended in colour and brought back with the
            // luma weights; pixels outside the glyphs come back unchanged.
            // The image is written only by the last, allocation-free step.
            cv::Mat colour;
            cv::cvtColor(region, colour, cv::COLOR_GRAY2BGR);
            BlendLines(canvas, colour, keep);
            cv::cvtColor(colour, region, cv::COLOR_BGR2GRAY);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "watermark: %s; image left unstamped\n", e.what());
    }
}
