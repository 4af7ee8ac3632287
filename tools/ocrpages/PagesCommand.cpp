// ocrpages pages OUTDIR --text FILE --font FILE [--font FILE...]
//   Prints the text in each font as a clean page (28 and 40 px characters,
//   PNG) and as a camera's picture of the page (22, 31 and 40 px, JPEG),
//   each also turned clockwise by 90, 180 and 270 degrees, and lists the
//   files, one a line: FILE KIND PIXELS TURN FONT.
//
// The camera here is a model of its own: Qt rasterises the text; the light
// falls linearly from about 235 on one side to about 150 on the other with a
// darker corner on top; the lens blurs with a disc, the sensor adds Gaussian
// noise (sigma 4) and the picture is stored as JPEG quality 85.
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ProbeCommands.h"

namespace {

// The line holds this many ems of text between margins of two ems.
constexpr int kLineEms = 30;
constexpr int kMarginEms = 2;
constexpr double kLinePitch = 1.6;
// Reflectance of the ink against the paper's 1.
constexpr double kInkReflectance = 0.12;
// Light: paper grey on the bright and the dark side, and how much the dark
// corner takes off on top.
constexpr double kBrightSide = 235.0, kDarkSide = 150.0, kCornerShade = 0.22;
constexpr double kLensRadius = 1.3;   // disc blur, pixels
constexpr double kSensorNoise = 4.0;  // grey levels
constexpr int kJpegQuality = 85;

struct Page {
    const char* kind;
    int pixels;
};
constexpr Page kPages[] = {{"clean", 28}, {"clean", 40}, {"camera", 22}, {"camera", 31}, {"camera", 40}};

QString ReadText(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(path + ": cannot be read");
    return QString::fromUtf8(f.readAll());
}

// The text wrapped at the line width and drawn black on white.
QImage Print(const QString& text, const QFont& font, int pixels)
{
    const QFontMetrics metrics(font);
    const int lineWidth = kLineEms * pixels;
    QStringList lines;
    for (const QString& paragraph : text.split('\n', Qt::SkipEmptyParts)) {
        QString line;
        for (const QChar c : paragraph) {
            if (metrics.horizontalAdvance(line + c) > lineWidth && !line.isEmpty()) {
                lines << line;
                line.clear();
            }
            line += c;
        }
        if (!line.isEmpty())
            lines << line;
    }
    const int margin = kMarginEms * pixels, pitch = int(std::lround(kLinePitch * pixels));
    QImage page(lineWidth + 2 * margin, int(lines.size()) * pitch + 2 * margin, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(Qt::black);
    for (qsizetype i = 0; i < lines.size(); ++i)
        p.drawText(margin, margin + int(i) * pitch + metrics.ascent(), lines[i]);
    return page;
}

cv::Mat Pixels(const QImage& image)
{
    cv::Mat m(image.height(), image.width(), CV_8UC1);
    for (int r = 0; r < image.height(); ++r)
        std::memcpy(m.ptr(r), image.constScanLine(r), size_t(image.width()));
    return m;
}

QImage Picture(const cv::Mat& m)
{
    QImage image(m.cols, m.rows, QImage::Format_Grayscale8);
    for (int r = 0; r < m.rows; ++r)
        std::memcpy(image.scanLine(r), m.ptr(r), size_t(m.cols));
    return image;
}

// The printed page as the camera sees it; seed picks the noise.
cv::Mat Photograph(const cv::Mat& print, unsigned seed)
{
    cv::Mat reflectance;
    print.convertTo(reflectance, CV_32F, (1.0 - kInkReflectance) / 255.0, kInkReflectance);
    const int r = int(std::ceil(kLensRadius));
    cv::Mat disc = cv::Mat::zeros(2 * r + 1, 2 * r + 1, CV_32F);
    cv::circle(disc, {r, r}, r, cv::Scalar(1.0), cv::FILLED, cv::LINE_AA);
    disc /= cv::sum(disc)[0];
    cv::filter2D(reflectance, reflectance, -1, disc, {-1, -1}, 0, cv::BORDER_REPLICATE);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, float(kSensorNoise));
    const double w = print.cols, h = print.rows, diagonal = std::hypot(w, h);
    cv::Mat out(print.size(), CV_8UC1);
    for (int y = 0; y < print.rows; ++y) {
        const float* in = reflectance.ptr<float>(y);
        uint8_t* o = out.ptr<uint8_t>(y);
        for (int x = 0; x < print.cols; ++x) {
            const double across = x / w;
            double light = kBrightSide + (kDarkSide - kBrightSide) * across;
            // The far bottom corner lies in the shade of the camera's arm.
            const double d = std::hypot(w - x, h - y) / (0.45 * diagonal);
            light *= 1.0 - kCornerShade * std::exp(-d * d);
            o[x] = cv::saturate_cast<uint8_t>(light * in[x] + noise(random));
        }
    }
    return out;
}

int MakePages(const probe::Args& words)
{
    probe::Args args = words;
    std::vector<std::string> text, fonts, values;
    if (!probe::TakeOption(args, "--text", 1, text))
        throw std::invalid_argument("--text FILE is needed");
    while (probe::TakeOption(args, "--font", 1, values))
        fonts.push_back(values[0]);
    if (fonts.empty() || args.size() != 1)
        throw std::invalid_argument("OUTDIR and at least one --font FILE are needed");
    const QString content = ReadText(text[0]);
    const QString folder = QString::fromStdString(args[0]);
    unsigned seed = 1;
    for (const std::string& path : fonts) {
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id < 0 || families.isEmpty()) {
            std::fprintf(stderr, "%s: not a font Qt can load\n", path.c_str());
            return 2;
        }
        // The first family of the file (AR PL UMing's is the simplified
        // Chinese one).
        QString family = families.front();
        for (const QString& f : families)
            if (f.endsWith(" CN"))
                family = f;
        const QString name = QFileInfo(QString::fromStdString(path)).completeBaseName();
        for (const Page& page : kPages) {
            QFont font(family);
            font.setPixelSize(page.pixels);
            font.setHintingPreference(QFont::PreferNoHinting);
            const cv::Mat print = Pixels(Print(content, font, page.pixels));
            const bool clean = QString(page.kind) == "clean";
            const cv::Mat seen = clean ? print : Photograph(print, seed++);
            for (const int turn : {0, 90, 180, 270}) {
                // Into a new image: one sharing the page's pixels would turn
                // the page itself in place for the half turn.
                cv::Mat turned;
                if (turn == 0)
                    turned = seen;
                else
                    cv::rotate(seen, turned, turn == 90 ? cv::ROTATE_90_CLOCKWISE
                                             : turn == 180 ? cv::ROTATE_180
                                                           : cv::ROTATE_90_COUNTERCLOCKWISE);
                const QString file = folder + "/" + name + "-" + page.kind + "-" + QString::number(page.pixels) +
                                     (turn ? "-turned" + QString::number(turn) : QString()) +
                                     (clean ? ".png" : ".jpg");
                if (!Picture(turned).save(file, clean ? "PNG" : "JPG", clean ? -1 : kJpegQuality)) {
                    std::fprintf(stderr, "%s: cannot be written\n", file.toUtf8().constData());
                    return 2;
                }
                std::printf("%s %s %d %d %s\n", file.toUtf8().constData(), page.kind, page.pixels, turn,
                            family.toUtf8().constData());
            }
        }
    }
    return 0;
}

const probe::Register pages("pages", "OUTDIR --text FILE --font FILE [--font FILE...]", MakePages);

} // namespace
