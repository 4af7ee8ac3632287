#include "imaging/cleanup/Watermark.h"

#include <algorithm>
#include <cstdio>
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

// Blends one rendered line into the BGR region `target`, which starts at
// line pixel (skipRow, skipCol).
void BlendLine(const QImage& line, int skipRow, int skipCol, cv::Mat& target, double keep)
{
    const double take = 1.0 - keep;
    for (int r = 0; r < target.rows; ++r) {
        const uchar* src = line.constScanLine(r + skipRow) + 3 * skipCol;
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
    switch (position) {
    case 0:
        return {0, index * lineHeight};
    case 1:
        return {cols - maxWidth, index * lineHeight};
    case 2:
        return {0, rows - lineHeight * (count - index)};
    case 3:
        return {cols - maxWidth, rows - lineHeight * (count - index)};
    default: {
        const int x = (cols - lineWidth) / 2 - (maxWidth - lineWidth) / 2;
        // index - (count - 1) / 2 is exact: a whole or half number.
        const double y = (rows - lineHeight) / 2 + lineHeight * (index - (count - 1) / 2.0);
        return {x, static_cast<int>(y)};
    }
    }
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

    const QFont font = MakeWatermarkFont(block.Size);
    const QImage device = MakeCanvas(1, 1);
    const QFontMetrics metrics(font, &device);
    // The font is scaled so its cell is the block's size.
    const int lineHeight = std::max(block.Size, 1);

    const std::vector<QString> lines = SplitLines(block.Text);
    const int count = static_cast<int>(lines.size());
    std::vector<int> widths;
    int maxWidth = 0;
    for (const QString& line : lines) {
        widths.push_back(line.isEmpty() ? 0 : metrics.horizontalAdvance(line));
        maxWidth = std::max(maxWidth, widths.back());
    }

    const double keep = std::clamp(block.Transparency, 0, 100) / 100.0;
    const QColor ink(static_cast<int>(block.Color & 0xFF), static_cast<int>((block.Color >> 8) & 0xFF),
                     static_cast<int>((block.Color >> 16) & 0xFF));

    try {
        for (int i = 0; i < count; ++i) {
            const int width = widths[static_cast<size_t>(i)];
            if (width < 1)
                continue; // nothing to draw: an empty line only takes its place
            QImage line = MakeCanvas(width, lineHeight);
            line.fill(QColor(kKeyGrey, kKeyGrey, kKeyGrey));
            {
                QPainter painter(&line);
                painter.setFont(font);
                painter.setPen(ink);
                painter.drawText(QPointF(0, QFontMetricsF(font, &line).ascent()), lines[static_cast<size_t>(i)]);
            }

            const cv::Point origin =
                WatermarkLineOrigin(block.Position, image.cols, image.rows, i, count, width, lineHeight, maxWidth);
            const cv::Rect placed(origin.x, origin.y, width, lineHeight);
            const cv::Rect visible = placed & cv::Rect(0, 0, image.cols, image.rows);
            if (visible.empty())
                continue;
            cv::Mat region = image(visible);
            if (image.channels() == 3) {
                BlendLine(line, visible.y - placed.y, visible.x - placed.x, region, keep);
            } else {
                // Grey images are blended in colour and brought back with the
                // luma weights; pixels outside the glyphs come back unchanged.
                cv::Mat colour;
                cv::cvtColor(region, colour, cv::COLOR_GRAY2BGR);
                BlendLine(line, visible.y - placed.y, visible.x - placed.x, colour, keep);
                cv::cvtColor(colour, region, cv::COLOR_BGR2GRAY);
            }
        }
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "watermark: %s\n", e.what());
    }
}
