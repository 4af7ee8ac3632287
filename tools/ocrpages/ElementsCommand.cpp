// ocrpages elements OUTDIR --text FILE... --font FILE... [--classes LIST]
//   The page-element benchmark's pages (bench/fixtures/ocr-elements). Each
//   marked-up text (PageMarkup.h) is printed in one of the faces given, by
//   its name, as the document of its kind with page elements drawn at
//   random, each class showing one of them:
//     flat, bent   a book's page photographed flat, and the same print with
//                  the same camera curving toward the spine (book texts);
//     underline    values typed on underlines, clean (texts with fields);
//     checkbox     boxes, ticked and empty, beside options, clean;
//     merged       a ruled table with cells spanning rows, clean;
//     stamp        a red round seal pressed over two lines, photographed
//                  (the text's own, or one put over lines drawn at random);
//     photo        a photograph among the text, photographed;
//     hand         a hand over a side or a corner of the page, its
//                  fingertips on the margin, photographed;
//     desk         the page small in a 1920x1080 frame on a desk, its text
//                  13 to 20 px high;
//     sideways     the page photographed and turned by 90 or 270 degrees;
//     mixed        two or three of picture, seal, bend, hand, desk and
//                  sideways on one page.
//   Writes each text's truth, the characters printed as text in reading
//   order (no box, seal or picture gives any), to OUTDIR/NAME.truth.txt,
//   for a text with values on underlines the same with each value in its
//   braces to OUTDIR/NAME.fields.txt ("ocrpages fields" counts on it),
//   and lists the pages, one a line:
//     FILE CLASS PIXELS TURN FACE TRUTH
//   TURN the clockwise turn of a sideways page, else 0. Every page is the
//   same in every run: its randomness is seeded by its file name.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "DocumentPrint.h"
#include "PageCamera.h"
#include "PageElements.h"
#include "PageMarkup.h"
#include "PagePrint.h"
#include "PageRandom.h"
#include "ProbeCommands.h"

namespace {

using namespace ocrpages;
using Kind = MarkupLine::Kind;

const cv::Size kDeskFrame(1920, 1080);
// A document's body on its own page; in the desk frame, text this small.
constexpr int kBodyPixels = 28, kBodyPixelsSpread = 3;
constexpr int kDeskPixelsLow = 13, kDeskPixelsHigh = 20;
// Print darker than this is ink.
constexpr int kInkLevel = 160;
const QStringList kClasses = {"flat", "bent", "underline", "checkbox", "merged", "stamp",
                              "photo", "hand", "desk", "sideways", "mixed"};
// A seal put on a text that has none of its own.
const QStringList kSealInscriptions = {"合同专用章", "财务专用章", "发票专用章", "业务专用章"};

// What is put on one page.
struct Elements {
    bool picture = false, seal = false, bend = false, bookRoom = false, hand = false, desk = false, sideways = false;
    bool clean = false;
};

bool AnyMark(const std::vector<MarkupLine>& lines, InlineMark::Kind kind)
{
    for (const MarkupLine& line : lines)
        for (const QString& cell : line.text) {
            std::vector<InlineMark> marks;
            Displayed(cell, &marks);
            for (const InlineMark& m : marks)
                if (m.kind == kind || (kind == InlineMark::Kind::Box && m.kind == InlineMark::Kind::TickedBox))
                    return true;
        }
    return false;
}

bool AnySpan(const std::vector<MarkupLine>& lines)
{
    return std::any_of(lines.begin(), lines.end(),
                       [](const MarkupLine& l) { return l.kind == Kind::Row && l.text.contains(kSpannedCell); });
}

bool HasText(const MarkupLine& line)
{
    return !line.text.isEmpty();
}

// Where a block may go in: after the width and the first line, not inside
// a table, not between a logo, block or seal and the lines it waits for.
std::vector<size_t> BlockPlaces(const std::vector<MarkupLine>& lines)
{
    std::vector<size_t> places;
    const size_t first = !lines.empty() && lines.front().kind == Kind::Width ? 2 : 1;
    for (size_t i = first; i <= lines.size(); ++i) {
        const Kind before = lines[i - 1].kind;
        if (before == Kind::Logo || before == Kind::Seal || before == Kind::Qr)
            continue;
        if (i < lines.size() && before == Kind::Row && lines[i].kind == Kind::Row)
            continue;
        places.push_back(i);
    }
    return places;
}

// A seal over two text lines drawn at random, unless the text has one.
void PutSeal(std::vector<MarkupLine>& lines, std::mt19937& random)
{
    if (std::any_of(lines.begin(), lines.end(), [](const MarkupLine& l) { return l.kind == Kind::Seal; }))
        return;
    std::vector<size_t> places;
    for (const size_t i : BlockPlaces(lines)) {
        // Two lines of text after it, and not in the middle of a table.
        const auto texts = std::count_if(lines.begin() + long(i), lines.end(), HasText);
        if (i < lines.size() && HasText(lines[i]) && texts >= 2 && !(lines[i].kind == Kind::Row && i > 0 &&
                                                                     lines[i - 1].kind == Kind::Row))
            places.push_back(i);
    }
    if (places.empty())
        return;
    const size_t at = places[random() % places.size()];
    const QString inscription = kSealInscriptions[int(random() % kSealInscriptions.size())];
    lines.insert(lines.begin() + long(at), MarkupLine{Kind::Seal, {}, {}, inscription, lines[at].number});
}

void PutPicture(std::vector<MarkupLine>& lines, std::mt19937& random)
{
    const std::vector<size_t> places = BlockPlaces(lines);
    if (places.empty())
        return;
    const size_t at = places[random() % places.size()];
    lines.insert(lines.begin() + long(at),
                 MarkupLine{Kind::Picture, {}, {}, {}, at < lines.size() ? lines[at].number : lines.back().number});
}

cv::Rect InkBox(const cv::Mat& print)
{
    cv::Mat grey = print;
    if (print.channels() == 3)
        cv::cvtColor(print, grey, cv::COLOR_RGB2GRAY);
    return cv::boundingRect(grey < kInkLevel);
}

class ElementWriter {
public:
    ElementWriter(QString folder, QString textName, QString truthPath, const Face& face, std::vector<MarkupLine> lines)
        : m_folder(std::move(folder)), m_textName(std::move(textName)), m_truthPath(std::move(truthPath)), m_face(face), m_lines(std::move(lines))
    {
    }

    void Make(const QString& elementClass, Elements e) const
    {
        const QString name = m_textName + "-" + elementClass + "-" + m_face.name;
        const uint32_t seed = Seed(name);
        std::mt19937 random(seed);
        std::vector<MarkupLine> lines = m_lines;
        if (e.seal)
            PutSeal(lines, random);
        if (e.picture)
            PutPicture(lines, random);
        // A book's page and its flat twin: one print, one camera.
        const uint32_t printSeed = e.bookRoom ? Seed(m_textName + "-book-" + m_face.name) : seed;
        std::mt19937 sizes(printSeed);
        const int pixels = e.desk ? kDeskPixelsLow + int(sizes() % (kDeskPixelsHigh - kDeskPixelsLow + 1))
                                  : kBodyPixels + int(sizes() % kBodyPixelsSpread);
        cv::Mat print = PrintDocument(lines, m_face, pixels, printSeed);
        if (e.bookRoom || e.bend)
            print = RoomToBend(print, pixels);
        if (e.bend)
            print = BendTowardSpine(print, pixels, seed ^ 0xB00Cu);
        HandPlace place;
        if (e.hand)
            print = WidenForHand(print, InkBox(print), pixels, seed ^ 0x4A4Du, place);
        cv::Mat picture;
        if (e.clean) {
            picture = print;
        } else {
            const uint32_t cameraSeed = e.bookRoom ? printSeed : seed;
            std::mt19937 turns(cameraSeed);
            const double small = (turns() % 2 ? 1.0 : -1.0) * Uniform(turns, 0.2, e.desk ? 3.0 : 1.0);
            Photo photo = Photograph(print, small, e.desk ? kDeskFrame : cv::Size(), cameraSeed);
            if (e.hand)
                LayHand(photo, place, seed ^ 0x4A4Eu);
            picture = photo.rgb;
        }
        int turn = 0;
        if (e.sideways) {
            turn = random() % 2 ? 90 : 270;
            cv::Mat turned;
            cv::rotate(picture, turned, turn == 90 ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
            picture = turned;
        }
        Save(picture, name, elementClass, pixels, turn, e.clean);
    }

private:
    void Save(const cv::Mat& picture, const QString& name, const QString& elementClass, int pixels, int turn,
              bool clean) const
    {
        const QString file = m_folder + "/" + name + (clean ? ".png" : ".jpg");
        const QImage image(picture.data, picture.cols, picture.rows, int(picture.step),
                           picture.channels() == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
        if (!image.save(file, clean ? "PNG" : "JPG", clean ? -1 : 85))
            throw std::runtime_error(file.toStdString() + ": cannot be written");
        std::printf("%s %s %d %d %s %s\n", file.toUtf8().constData(), elementClass.toUtf8().constData(), pixels, turn,
                    m_face.name.toUtf8().constData(), m_truthPath.toUtf8().constData());
    }

    QString m_folder, m_textName, m_truthPath;
    const Face& m_face;
    std::vector<MarkupLine> m_lines;
};

// The classes a text's pages are made in: those whose element it can
// show.
std::vector<std::pair<QString, Elements>> ClassesOf(const QString& kind, const std::vector<MarkupLine>& lines,
                                                    uint32_t seed)
{
    std::vector<std::pair<QString, Elements>> out;
    const bool book = kind == "book";
    if (book) {
        out.push_back({"flat", {.bookRoom = true}});
        out.push_back({"bent", {.bend = true, .bookRoom = true}});
    }
    if (AnyMark(lines, InlineMark::Kind::Field))
        out.push_back({"underline", {.clean = true}});
    if (AnyMark(lines, InlineMark::Kind::Box))
        out.push_back({"checkbox", {.clean = true}});
    if (AnySpan(lines))
        out.push_back({"merged", {.clean = true}});
    if (!book)
        out.push_back({"stamp", {.seal = true}});
    out.push_back({"photo", {.picture = true}});
    out.push_back({"hand", {.hand = true}});
    out.push_back({"desk", {.desk = true}});
    out.push_back({"sideways", {.sideways = true}});
    // Two or three elements drawn for the mixed page.
    std::mt19937 random(seed);
    std::vector<int> order = {0, 1, 2, 3, 4, 5};
    std::shuffle(order.begin(), order.end(), random);
    Elements mixed;
    const int count = 2 + int(random() % 2);
    for (int i = 0; i < count; ++i)
        switch (order[size_t(i)]) {
        case 0: mixed.picture = true; break;
        case 1: mixed.seal = !book; mixed.picture = mixed.picture || book; break;
        case 2: mixed.bend = true; break;
        case 3: mixed.hand = true; break;
        case 4: mixed.desk = true; break;
        default: mixed.sideways = true; break;
        }
    out.push_back({"mixed", mixed});
    return out;
}

void WriteFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write((text + "\n").toUtf8()) < 0)
        throw std::runtime_error(path.toStdString() + ": cannot be written");
}

int MakeElements(const probe::Args& words)
{
    probe::Args args = words;
    std::vector<std::string> texts, values;
    std::vector<Face> faces;
    while (probe::TakeOption(args, "--text", 1, values))
        texts.push_back(values[0]);
    while (probe::TakeOption(args, "--font", 1, values))
        faces.push_back(LoadFace(values[0]));
    QStringList classes;
    if (probe::TakeOption(args, "--classes", 1, values)) {
        classes = QString::fromStdString(values[0]).split(',', Qt::SkipEmptyParts);
        for (const QString& c : classes)
            if (!kClasses.contains(c))
                throw std::invalid_argument("no class " + c.toStdString() + " (" + kClasses.join(", ").toStdString() +
                                            ")");
    }
    if (texts.empty() || faces.empty() || args.size() != 1)
        throw std::invalid_argument("OUTDIR, at least one --text FILE and one --font FILE are needed");
    const QString folder = QString::fromStdString(args[0]);
    for (const std::string& path : texts) {
        const QString textName = QFileInfo(QString::fromStdString(path)).completeBaseName();
        const QString kind = textName.section('-', 0, -2);
        try {
            const std::vector<MarkupLine> lines = ParseMarkup(ReadText(path));
            if (lines.empty())
                throw std::runtime_error("no text");
            const QString truthPath = folder + "/" + textName + ".truth.txt";
            WriteFile(truthPath, TruthOf(lines));
            if (AnyMark(lines, InlineMark::Kind::Field))
                WriteFile(folder + "/" + textName + ".fields.txt", FieldsOf(lines));
            const uint32_t seed = Seed(textName);
            const Face& face = faces[seed % faces.size()];
            const ElementWriter out(folder, textName, truthPath, face, lines);
            for (const auto& [elementClass, elements] : ClassesOf(kind, lines, seed))
                if (classes.isEmpty() || classes.contains(elementClass))
                    out.Make(elementClass, elements);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(path + ": " + e.what());
        }
    }
    return 0;
}

const probe::Register elements("elements", "OUTDIR --text FILE... --font FILE... [--classes LIST]", MakeElements);

} // namespace
