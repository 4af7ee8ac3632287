// ocrpages pages OUTDIR --text FILE... --font FILE... [--bold FILE...]
//                [--light FILE...] [--only-face N] [--classes LIST]
//                [--widths LIST]
//   The recognition benchmark's pages. Each text without markup is printed
//   in each face given with --font as
//     clean-28, clean-40   clean pages, PNG;
//     photo-24, -30, -36   the page photographed (PageCamera.h), JPEG;
//     tilted               a clean 30 px page turned by 1.5, 3 and 4.5
//                          degrees, the sign alternating, PNG;
//     desk                 a 1920x1080 frame, the page on the desk turned by
//                          2 to 3 degrees and filling about three quarters of
//                          the frame's height, JPEG;
//     fullframe            a 22 px page photographed under light falling off
//                          to about half across it, cut so that the paper
//                          fills the frame, JPEG;
//     band-24, -30, -36    the page photographed and cut so that a thin band
//                          of desk stays on one or two sides and the paper
//                          reaches the frame's edge elsewhere, JPEG;
//     bold, bold-photo     30 px in the face emboldened by Qt, clean and
//                          photographed;
//   and in each face given with --bold or --light as bold and bold-photo,
//   or light and light-photo (30 px). clean-28 and photo-30 are also turned
//   clockwise by 90, 180 and 270 degrees for the orientation check. A text
//   with markup (PageMarkup.h) is a document named for its kind, the file
//   name's part before the number (table-3.txt: table): it is printed in
//   each --font face at 28 to 30 px as KIND, clean (PNG, RGB where it has
//   colour), and KIND-photo, photographed on the desk (JPEG); with
//   --widths (ems, commas between) once at each line width in place of
//   its own, each page's name ending in -wN, so that one text gives a
//   layout of each width. With
//   --only-face N each text is printed in one face of each list, the N-th
//   (counted from 0, modulo the list's length) for the first text, the next
//   one for the next text. --classes makes only the classes named (commas
//   between). Lists the files, one a line:
//     FILE CLASS PIXELS TURN FACE TEXT
//   (FACE the font file's name, "-qtbold" added when Qt emboldens it).
//   Every page is the same in every run: its randomness is seeded by its
//   file name.
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "DocumentPrint.h"
#include "PageCamera.h"
#include "PageMarkup.h"
#include "PagePrint.h"
#include "PageRandom.h"
#include "ProbeCommands.h"

namespace {

using namespace ocrpages;

constexpr int kQuarterTurnPixels[] = {28, 30};
constexpr double kTilts[] = {1.5, -3.0, 4.5};
const cv::Size kDeskFrame(1920, 1080);
// The page on the desk is as high as this share of the frame, and never
// wider than the second.
constexpr double kDeskHeight = 0.74, kDeskWidth = 0.8;
// A page filling the frame is printed this small, as a whole page seen
// from the camera's usual height is.
constexpr int kFullFramePixels = 22;
// A document's body: from the first size to the second, by its name.
constexpr int kDocumentPixels = 28, kDocumentPixelsSpread = 3;
// Print darker than this is ink, for a cut that must keep it whole.
constexpr int kInkLevel = 160;

// The ink's box in a grey print, a little grown for the defocus of a
// photograph.
cv::Rect InkBox(const cv::Mat& print)
{
    constexpr int kGrow = 2;
    const cv::Rect box = cv::boundingRect(print < kInkLevel);
    return {box.x - kGrow, box.y - kGrow, box.width + 2 * kGrow, box.height + 2 * kGrow};
}

class PageWriter {
public:
    PageWriter(QString folder, QString textPath, QStringList classes)
        : m_folder(std::move(folder)), m_textPath(std::move(textPath)),
          m_textName(QFileInfo(m_textPath).completeBaseName()), m_classes(std::move(classes))
    {
    }

    // Whether pages of the class are to be made.
    bool Wants(const QString& kind) const
    {
        return m_classes.isEmpty() || m_classes.contains(kind);
    }

    // The page's file name without folder and extension; variant tells
    // pages of one class and face apart.
    QString Name(const QString& kind, const QString& face, const QString& variant = {}) const
    {
        return m_textName + "-" + kind + "-" + face + (variant.isEmpty() ? QString() : "-" + variant);
    }

    // A clean page, and its quarter turns when turns is set.
    void Clean(const cv::Mat& page, const QString& kind, int pixels, const QString& face, bool turns = false,
               const QString& variant = {}) const
    {
        Save(page, Name(kind, face, variant), kind, pixels, face, 0, turns);
    }

    // The print photographed, turned by turn degrees in the frame; a turn of
    // 0 is made a small one, as nobody lays a page quite square under the
    // camera.
    void Photographed(const cv::Mat& print, const QString& kind, int pixels, const QString& face, bool turns = false,
                      double turn = 0.0, cv::Size frame = {}, const QString& variant = {}) const
    {
        const QString name = Name(kind, face, variant);
        const uint32_t seed = Seed(name);
        if (turn == 0.0)
            turn = SmallTurn(seed);
        const Photo photo = Photograph(print, turn, frame, seed);
        Save(photo.rgb, name, kind, pixels, face, photo.jpegQuality, turns);
    }

    // The grey print photographed, turned a little, and cut so that the
    // paper reaches the frame's edge: on every side, or with a thin band of
    // desk on one or two.
    void Framed(const cv::Mat& print, const QString& kind, int pixels, const QString& face, Lamp lamp,
                bool band) const
    {
        const QString name = Name(kind, face);
        const uint32_t seed = Seed(name);
        const Photo photo = Photograph(print, SmallTurn(seed), {}, seed, lamp);
        std::mt19937 random(seed ^ kCutSalt);
        unsigned bands = 0;
        if (band) {
            const unsigned first = random() % 4;
            bands = 1u << first;
            if (random() % 2)
                bands |= 1u << ((first + 1 + random() % 3) % 4);
        }
        Save(CropToPaper(photo, InkBox(print), bands, random()), name, kind, pixels, face, photo.jpegQuality, false);
    }

private:
    // The cut's randomness apart from the photograph's.
    static constexpr uint32_t kCutSalt = 0x9E3779B9u;

    // Nobody lays a page quite square under the camera.
    static double SmallTurn(uint32_t seed)
    {
        return (seed & 1 ? 1.0 : -1.0) * (0.2 + 0.4 * double(seed % 1001) / 1000.0);
    }

    // quality 0: PNG.
    void Save(const cv::Mat& picture, const QString& name, const QString& kind, int pixels, const QString& face,
              int quality, bool turns) const
    {
        const QString suffix = quality ? ".jpg" : ".png";
        for (const int turn : {0, 90, 180, 270}) {
            if (turn && !turns)
                break;
            // Into a new image: one sharing the page's pixels would turn the
            // page itself in place for the half turn.
            cv::Mat turned;
            if (turn)
                cv::rotate(picture, turned, turn == 90    ? cv::ROTATE_90_CLOCKWISE
                                            : turn == 180 ? cv::ROTATE_180
                                                          : cv::ROTATE_90_COUNTERCLOCKWISE);
            else
                turned = picture;
            const QString file = m_folder + "/" + name + (turn ? "-turned" + QString::number(turn) : QString()) + suffix;
            const QImage image(turned.data, turned.cols, turned.rows, int(turned.step),
                               turned.channels() == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
            if (!image.save(file, quality ? "JPG" : "PNG", quality ? quality : -1))
                throw std::runtime_error(file.toStdString() + ": cannot be written");
            std::printf("%s %s %d %d %s %s\n", file.toUtf8().constData(), kind.toUtf8().constData(), pixels, turn,
                        face.toUtf8().constData(), m_textPath.toUtf8().constData());
        }
    }

    QString m_folder, m_textPath, m_textName;
    QStringList m_classes;
};

// The size at which the page fills the desk frame's height, or its width
// when the text makes a wide page.
int DeskPixels(const QString& text, const Face& face)
{
    constexpr int kTrial = 30;
    const cv::Mat trial = Print(text, face, kTrial);
    const double scale = std::min(kDeskHeight * kDeskFrame.height / trial.rows, kDeskWidth * kDeskFrame.width / trial.cols);
    return int(std::lround(kTrial * scale));
}

// The classes printed in a regular face; index alternates the tilts' and the
// desk turn's sense between faces.
void RegularPages(const PageWriter& out, const QString& text, const Face& face, size_t index)
{
    for (const int pixels : {28, 40}) {
        const QString kind = "clean-" + QString::number(pixels);
        if (out.Wants(kind))
            out.Clean(Print(text, face, pixels), kind, pixels, face.name, pixels == kQuarterTurnPixels[0]);
    }
    for (const int pixels : {24, 30, 36}) {
        const QString kind = "photo-" + QString::number(pixels);
        if (out.Wants(kind))
            out.Photographed(Print(text, face, pixels), kind, pixels, face.name, pixels == kQuarterTurnPixels[1]);
    }
    const double sense = index % 2 ? -1.0 : 1.0;
    if (out.Wants("tilted")) {
        const cv::Mat tiltPrint = Print(text, face, 30);
        for (const double tilt : kTilts) {
            const double degrees = sense * tilt;
            const QString angle = (degrees < 0 ? "m" : "p") + QString::number(std::abs(degrees), 'f', 1);
            out.Clean(Turn(tiltPrint, degrees), "tilted", 30, face.name, false, angle);
        }
    }
    if (out.Wants("desk")) {
        const int deskPixels = DeskPixels(text, face);
        const uint32_t seed = Seed(out.Name("desk", face.name));
        const double deskTurn = sense * (seed & 1 ? 1.0 : -1.0) * (2.0 + double(seed % 1001) / 1000.0);
        out.Photographed(Print(text, face, deskPixels), "desk", deskPixels, face.name, false, deskTurn, kDeskFrame);
    }
    if (out.Wants("fullframe"))
        out.Framed(Print(text, face, kFullFramePixels), "fullframe", kFullFramePixels, face.name, Lamp::Side, false);
    for (const int pixels : {24, 30, 36}) {
        const QString kind = "band-" + QString::number(pixels);
        if (out.Wants(kind))
            out.Framed(Print(text, face, pixels), kind, pixels, face.name, Lamp::Corner, true);
    }
}

// Clean and photographed 30 px pages in a bold or light face.
void WeightPages(const PageWriter& out, const QString& text, const Face& face, const QString& kind)
{
    if (!out.Wants(kind) && !out.Wants(kind + "-photo"))
        return;
    const cv::Mat print = Print(text, face, 30);
    if (out.Wants(kind))
        out.Clean(print, kind, 30, face.name);
    if (out.Wants(kind + "-photo"))
        out.Photographed(print, kind + "-photo", 30, face.name);
}

// A marked-up text as the document of its kind, clean and photographed, at
// a body size drawn from its name; variant tells its layouts apart.
void DocumentPages(const PageWriter& out, const std::vector<MarkupLine>& lines, const QString& kind,
                   const Face& face, const QString& variant = {})
{
    if (!out.Wants(kind) && !out.Wants(kind + "-photo"))
        return;
    const uint32_t seed = Seed(out.Name(kind, face.name, variant));
    const int pixels = kDocumentPixels + int(seed % kDocumentPixelsSpread);
    const cv::Mat print = PrintDocument(lines, face, pixels, seed);
    if (out.Wants(kind))
        out.Clean(print, kind, pixels, face.name, false, variant);
    if (out.Wants(kind + "-photo"))
        out.Photographed(print, kind + "-photo", pixels, face.name, false, 0.0, {}, variant);
}

// The lines laid out ems wide: the text's own width given up.
std::vector<MarkupLine> AtWidth(std::vector<MarkupLine> lines, int ems)
{
    if (!lines.empty() && lines.front().kind == MarkupLine::Kind::Width)
        lines.erase(lines.begin());
    lines.insert(lines.begin(), {MarkupLine::Kind::Width, {}, {}, QString::number(ems), 0});
    return lines;
}

int MakePages(const probe::Args& words)
{
    probe::Args args = words;
    std::vector<std::string> texts, values;
    std::vector<Face> regular, bold, light;
    while (probe::TakeOption(args, "--text", 1, values))
        texts.push_back(values[0]);
    while (probe::TakeOption(args, "--font", 1, values))
        regular.push_back(LoadFace(values[0]));
    while (probe::TakeOption(args, "--bold", 1, values))
        bold.push_back(LoadFace(values[0]));
    while (probe::TakeOption(args, "--light", 1, values))
        light.push_back(LoadFace(values[0]));
    const bool oneFace = probe::TakeOption(args, "--only-face", 1, values);
    const size_t firstFace = oneFace ? std::stoul(values[0]) : 0;
    QStringList classes;
    if (probe::TakeOption(args, "--classes", 1, values))
        classes = QString::fromStdString(values[0]).split(',', Qt::SkipEmptyParts);
    std::vector<int> widths;
    if (probe::TakeOption(args, "--widths", 1, values))
        for (const QString& ems : QString::fromStdString(values[0]).split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            widths.push_back(ems.toInt(&ok));
            if (!ok || widths.back() < 8 || widths.back() > 60)
                throw std::invalid_argument("--widths takes numbers of ems from 8 to 60, commas between");
        }
    if (texts.empty() || regular.empty() || args.size() != 1)
        throw std::invalid_argument("OUTDIR, at least one --text FILE and one --font FILE are needed");
    // Qt draws a regular face heavier where the file has no bold of its own.
    for (const Face& face : regular)
        if (face.weight < QFont::Bold)
            bold.push_back({face.family, {}, QFont::Bold, face.name + "-qtbold"});

    const QString folder = QString::fromStdString(args[0]);
    for (size_t t = 0; t < texts.size(); ++t) {
        const QString text = ReadText(texts[t]);
        const QString path = QString::fromStdString(texts[t]);
        std::vector<MarkupLine> lines;
        try {
            lines = ParseMarkup(text);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(texts[t] + ": " + e.what());
        }
        const PageWriter out(folder, path, classes);
        // All faces of a list, or the text's turn of them.
        const auto each = [&](const std::vector<Face>& faces, const auto& make) {
            for (size_t i = 0; i < faces.size(); ++i)
                if (!oneFace || i == (firstFace + t) % faces.size())
                    make(faces[i], i);
        };
        if (HasMarkup(lines)) {
            const QString kind = QFileInfo(path).completeBaseName().section('-', 0, -2);
            try {
                each(regular, [&](const Face& face, size_t) {
                    if (widths.empty())
                        DocumentPages(out, lines, kind, face);
                    for (const int ems : widths)
                        DocumentPages(out, AtWidth(lines, ems), kind, face, "w" + QString::number(ems));
                });
            } catch (const std::runtime_error& e) {
                throw std::runtime_error(texts[t] + ": " + e.what());
            }
            continue;
        }
        each(regular, [&](const Face& face, size_t i) { RegularPages(out, text, face, i); });
        each(bold, [&](const Face& face, size_t) { WeightPages(out, text, face, "bold"); });
        each(light, [&](const Face& face, size_t) { WeightPages(out, text, face, "light"); });
    }
    return 0;
}

const probe::Register pages("pages",
                            "OUTDIR --text FILE... --font FILE... [--bold FILE...] [--light FILE...] [--only-face N] "
                            "[--classes LIST] [--widths LIST]",
                            MakePages);

} // namespace
