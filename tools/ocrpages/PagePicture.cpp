/*
 * Paints a made-up photograph with QPainter into a QImage, copies it to an OpenCV matrix and
 * roughens it there with blur, uneven light and grain. PaintPicture seeds one generator and hands
 * it by reference to the scene painter, the helpers and the final effects, so the seed fixes them
 * all. Adding, dropping or moving a draw therefore changes what is drawn after it. Scenes are
 * painted back to front, with sizes mostly as shares of the width or height.
 */
#include "PagePicture.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <opencv2/imgproc.hpp>

#include "PageRandom.h"

namespace ocrpages {
namespace {

// The upper bound is excluded, so 0 to 360 gives 0 to 359; the remainder keeps the hue in the
// range QColor accepts, and the clamps do so for saturation and value.
QColor Hue(std::mt19937& random, int hueLow, int hueHigh, int saturation, int value)
{
    return QColor::fromHsv(int(Uniform(random, hueLow, hueHigh)) % 360, std::clamp(saturation, 0, 255),
                           std::clamp(value, 0, 255));
}

// A ridge across the picture: its height at each of steps points, smooth.
QPolygonF Ridge(double width, double height, double base, double rise, int steps, std::mt19937& random)
{
    // At -1 the ridge lies at base, at 1 it stands rise above it, as y grows downwards; the two
    // corner points close it along the bottom. steps must be at least 2, since the spacing divides
    // by steps - 1.
    const cv::Mat shape = Field(cv::Size(steps, 1), 5, random);
    QPolygonF ridge;
    ridge << QPointF(0, height);
    for (int i = 0; i < steps; ++i)
        ridge << QPointF(width * i / (steps - 1), base - rise * (0.5 + 0.5 * shape.at<float>(0, i)));
    ridge << QPointF(width, height);
    return ridge;
}

void Landscape(QPainter& p, double w, double h, std::mt19937& random)
{
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, Hue(random, 195, 225, 150, 200));
    sky.setColorAt(1, Hue(random, 190, 215, 50, 245));
    p.fillRect(QRectF(0, 0, w, h), sky);
    if (random() % 2) {
        QRadialGradient sun(QPointF(Uniform(random, 0.1, 0.9) * w, Uniform(random, 0.08, 0.3) * h), 0.12 * h);
        sun.setColorAt(0, QColor(255, 250, 225));
        sun.setColorAt(0.4, QColor(255, 240, 200, 200));
        sun.setColorAt(1, QColor(255, 240, 200, 0));
        // The last stop is fully transparent and holds beyond the radius, so filling the whole
        // picture changes just the disc.
        p.fillRect(QRectF(0, 0, w, h), sun);
    }
    p.setPen(Qt::NoPen);
    // Far hills pale and blue, near ones dark and green or brown.
    const int ridges = 2 + int(random() % 2);
    // The furthest ridge comes first, so that nearer ones cover it. Three ridges get depths 0, 0.5
    // and 1, moving the base from 0.45 to 0.65 of the height; fewer than two would make depth
    // divide by zero.
    for (int k = 0; k < ridges; ++k) {
        const double depth = double(k) / (ridges - 1);
        QLinearGradient fill(0, h * 0.3, 0, h);
        fill.setColorAt(0, Hue(random, 90 + 110 * (1 - depth), 120 + 110 * (1 - depth), int(60 + 100 * depth),
                               int(200 - 110 * depth)));
        fill.setColorAt(1, Hue(random, 70, 110, int(80 + 80 * depth), int(150 - 80 * depth)));
        p.setBrush(fill);
        p.drawPolygon(Ridge(w, h, h * (0.45 + 0.2 * depth), h * (0.25 - 0.08 * depth), 40, random));
    }
    // A house: walls, roof, a grid of windows.
    if (random() % 3) {
        const double hw = Uniform(random, 0.15, 0.3) * w, hh = Uniform(random, 0.18, 0.3) * h;
        // hx is a share of the room left beside the house, which keeps the walls inside the
        // picture; hy is their top, measured up from a foot at 0.62 to 0.72 of the height.
        const double hx = Uniform(random, 0.05, 0.95) * (w - hw), hy = h * Uniform(random, 0.62, 0.72) - hh;
        QLinearGradient wall(hx, 0, hx + hw, 0);
        wall.setColorAt(0, Hue(random, 20, 50, 40, 230));
        wall.setColorAt(1, Hue(random, 20, 50, 50, 170));
        p.setBrush(wall);
        p.drawRect(QRectF(hx, hy, hw, hh));
        p.setBrush(Hue(random, 0, 25, 170, 140));
        p.drawPolygon(QPolygonF({QPointF(hx - 0.06 * hw, hy), QPointF(hx + hw / 2, hy - 0.35 * hh),
                                 QPointF(hx + 1.06 * hw, hy)}));
        const int across = 3 + int(random() % 4), down = 2 + int(random() % 2);
        p.setBrush(QColor(60, 70, 90));
        // Windows share the middle 0.8 of the wall's width. With four across, each column is 0.2
        // hw wide and its window 0.12 hw, the first starting at 0.14 hw.
        for (int r = 0; r < down; ++r)
            for (int c = 0; c < across; ++c)
                p.drawRect(QRectF(hx + hw * (0.1 + 0.8 * (c + 0.2) / across), hy + hh * (0.12 + 0.8 * (r + 0.15) / down),
                                  hw * 0.8 * 0.6 / across, hh * 0.8 * 0.55 / down));
    }
    // Trees: a trunk, a few branches, a crown of shaded blobs.
    const int trees = 1 + int(random() % 4);
    for (int t = 0; t < trees; ++t) {
        const double tx = Uniform(random, 0.05, 0.95) * w, ty = Uniform(random, 0.7, 0.95) * h;
        const double th = Uniform(random, 0.25, 0.5) * h;
        p.setPen(QPen(QColor(70, 50, 35), std::max(2.0, 0.02 * th * 2), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(tx, ty), QPointF(tx, ty - th * 0.6));
        p.setPen(QPen(QColor(70, 50, 35), std::max(1.0, 0.01 * th * 2), Qt::SolidLine, Qt::RoundCap));
        for (int b = 0; b < 4; ++b)
            p.drawLine(QPointF(tx, ty - th * Uniform(random, 0.35, 0.6)),
                       QPointF(tx + Uniform(random, -0.25, 0.25) * th, ty - th * Uniform(random, 0.6, 0.85)));
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 7; ++k) {
            const QPointF c(tx + Uniform(random, -0.2, 0.2) * th, ty - th * Uniform(random, 0.6, 0.95));
            const double r = Uniform(random, 0.1, 0.2) * th;
            // The gradient starts up and left of the blob's centre, so each looks lit from there.
            QRadialGradient crown(c - QPointF(0.3 * r, 0.3 * r), r * 1.3);
            crown.setColorAt(0, Hue(random, 80, 130, 140, 190));
            crown.setColorAt(1, Hue(random, 80, 130, 200, 80));
            p.setBrush(crown);
            p.drawEllipse(c, r, r * Uniform(random, 0.8, 1.1));
        }
    }
}

void StillLife(QPainter& p, double w, double h, std::mt19937& random)
{
    QLinearGradient wall(0, 0, w, h);
    wall.setColorAt(0, Hue(random, 0, 360, 60, 200));
    wall.setColorAt(1, Hue(random, 0, 360, 90, 90));
    p.fillRect(QRectF(0, 0, w, h), wall);
    p.setPen(Qt::NoPen);
    // Lights far behind, out of focus.
    for (int k = 0; k < 12; ++k) {
        const QPointF c(Uniform(random, 0, w), Uniform(random, 0, 0.6 * h));
        const double r = Uniform(random, 0.04, 0.12) * h;
        QRadialGradient light(c, r);
        const QColor colour = Hue(random, 20, 60, 80, 255);
        light.setColorAt(0, QColor(colour.red(), colour.green(), colour.blue(), 160));
        // Still strong at 0.8 of the radius, then gone at the rim: a disc, as a lens out of focus
        // makes, and not a glow.
        light.setColorAt(0.8, QColor(colour.red(), colour.green(), colour.blue(), 110));
        light.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
        p.setBrush(light);
        p.drawEllipse(c, r, r);
    }
    // A table's edge, its wood in streaks.
    const double edge = Uniform(random, 0.6, 0.75) * h;
    QLinearGradient table(0, edge, 0, h);
    table.setColorAt(0, Hue(random, 20, 35, 150, 150));
    table.setColorAt(1, Hue(random, 20, 35, 170, 80));
    p.setBrush(table);
    p.drawRect(QRectF(0, edge, w, h - edge));
    p.setPen(QPen(QColor(50, 30, 20, 90), 1.0));
    for (int k = 0; k < 30; ++k) {
        const double y = Uniform(random, edge + 2, h);
        p.drawLine(QPointF(0, y), QPointF(w, y + Uniform(random, -4, 4)));
    }
    p.setPen(Qt::NoPen);
    // A vase and a fruit or two, lit from one side.
    const int things = 1 + int(random() % 3);
    for (int k = 0; k < things; ++k) {
        const double cx = Uniform(random, 0.15, 0.85) * w, r = Uniform(random, 0.1, 0.22) * h;
        // The first thing is the vase, taller than wide and given a neck; the others are round.
        // Each reaches 0.2 r below the table's edge, so it stands on the table and not behind it.
        const double tall = k == 0 ? Uniform(random, 1.4, 2.2) : 1.0;
        QRadialGradient body(QPointF(cx - 0.4 * r, edge - tall * r * 1.2), 1.8 * r);
        body.setColorAt(0, Hue(random, 0, 360, 60, 250));
        body.setColorAt(1, Hue(random, 0, 360, 200, 60));
        p.setBrush(body);
        QPainterPath shape;
        shape.addEllipse(QPointF(cx, edge - tall * r + 0.2 * r), r, tall * r);
        if (k == 0)
            shape.addRect(QRectF(cx - 0.35 * r, edge - 2.2 * tall * r, 0.7 * r, 0.4 * tall * r));
        p.drawPath(shape.simplified());
    }
}

} // namespace

cv::Mat PaintPicture(cv::Size size, uint32_t seed)
{
    std::mt19937 random(seed);
    QImage image(size.width, size.height, QImage::Format_RGB888);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (random() % 3)
            Landscape(p, size.width, size.height, random);
        else
            StillLife(p, size.width, size.height, random);
    }
    cv::Mat rgb(size, CV_8UC3);
    // Row by row, as QImage pads its rows to four bytes: 101 pixels take 303 bytes of a 304-byte
    // row.
    for (int r = 0; r < size.height; ++r)
        std::memcpy(rgb.ptr(r), image.constScanLine(r), size_t(size.width) * 3);
    // A lens's softness, light falling off to the corners, film grain and
    // a coarser mottle.
    cv::Mat picture;
    // Floats hold values outside 0 to 255 until the last conversion rounds and clamps them.
    rgb.convertTo(picture, CV_32FC3);
    // Blurred before the grain is added, which would otherwise be smoothed away.
    cv::GaussianBlur(picture, picture, {0, 0}, Uniform(random, 0.6, 1.4));
    const cv::Mat mottle = Field(size, 12, random);
    cv::RNG rng(random());
    cv::Mat grain(size, CV_32FC3);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, Uniform(random, 4.0, 10.0));
    const double vignette = Uniform(random, 0.1, 0.35);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // dx and dy reach 0.5 at the edges, so their squares sum to 0.5 in a corner: a
            // vignette of 0.2 leaves 0.8 of the light there and 0.9 at the middle of a side,
            // before the mottle.
            const double dx = (x - size.width / 2.0) / size.width, dy = (y - size.height / 2.0) / size.height;
            const float light = float((1.0 - vignette * 2 * (dx * dx + dy * dy)) * (1.0 + 0.08 * mottle.at<float>(y, x)));
            picture.at<cv::Vec3f>(y, x) = picture.at<cv::Vec3f>(y, x) * light + grain.at<cv::Vec3f>(y, x);
        }
    picture.convertTo(rgb, CV_8UC3);
    return rgb;
}

} // namespace ocrpages
