#include "DocumentPrint.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "PagePicture.h"
#include "PageRandom.h"

namespace ocrpages {
namespace {

using Kind = MarkupLine::Kind;

// Sizes against the body's em.
constexpr double kHeadingScale = 1.5, kTitleScale = 2.0, kFootScale = 0.7;
// The space a title leaves under it, a rule takes, a table's row takes and
// a table leaves above and below it, in ems.
constexpr double kTitleGapEms = 0.5, kRuleEms = 1.0, kRowEms = 2.0, kTableGapEms = 0.4;
// A cell's text stands this far from its borders; a row of columns' cells
// at least this far apart.
constexpr double kCellPadEms = 0.5, kColumnGapEms = 0.5;
// A dashed rule's dashes and the gaps between them, in ems.
constexpr double kDashEms = 0.5, kGapEms = 0.3;
// A short rule takes this share of the line.
constexpr double kShortLow = 0.25, kShortHigh = 1.0 / 3.0;
// The logo's diameter and its distance from the heading's text, in ems.
constexpr double kLogoEms = 2.4, kLogoGapEms = 0.6;
// The QR-like block's modules a side, and its side in ems.
constexpr int kQrModules = 21;
constexpr double kQrLow = 3.0, kQrHigh = 4.0;
// The seal's diameter in ems, how far its centre strays from the middle of
// the lines under it (ems) and how far it is turned (degrees).
constexpr double kSealLow = 4.0, kSealHigh = 5.0, kSealStrayEms = 0.5, kSealTurn = 20.0;
// A Chinese character's ink spans about this much of the em above the
// baseline and below it.
constexpr double kInkAbove = 0.88, kInkBelow = 0.12;

// A value's underline lies this far under the baseline, in ems, drawn per
// page: from just under the digits to through the feet of Chinese
// characters, as typed forms put it.
constexpr double kFieldDropLow = 0.02, kFieldDropHigh = 0.14;
// A check box's side and how high its middle stands over the baseline, in
// ems; a tick's stroke, in ems.
constexpr double kBoxEms = 0.72, kBoxMiddleEms = 0.38, kTickEms = 0.09;
// A picture's height in ems, its width as a share of the line, and the
// space above and below it in ems.
constexpr double kPictureLow = 5.0, kPictureHigh = 9.0, kPictureNarrow = 0.4, kPictureGapEms = 0.5;

const QColor kRed(200, 28, 36), kBlue(28, 72, 168), kLogoBlack(24, 24, 24);
// The seal's ink: its reflectance in R, G, B.
constexpr double kSealInk[3] = {0.86, 0.16, 0.19};

[[noreturn]] void Fail(int number, const std::string& why)
{
    throw std::runtime_error("line " + std::to_string(number) + ": " + why);
}

// A number, date, time, amount or percentage: set at its cell's right.
bool Numeric(const QString& s)
{
    static const QRegularExpression number("^[-+0-9.,%:/ ]+$");
    return number.match(s).hasMatch();
}

int Pitch(const QFont& font)
{
    return int(std::lround(kLinePitch * font.pixelSize()));
}

struct Stamp {
    QPointF centre;
    double diameter = 0, turn = 0;
    QString inscription;
};

// Lays the page out line by line, drawing with the painter when one is
// given: a pass without one measures the page. Both passes draw the same
// values from the same seed in the same order.
class Layout {
public:
    Layout(const Face& face, int pixels, int widthEms, uint32_t seed, QPainter* painter)
        : m_face(face), m_em(pixels), m_width(widthEms * pixels), m_margin(kMarginEms * pixels), m_random(seed),
          m_painter(painter), m_y(m_margin), m_bottom(m_margin)
    {
        // The marks' own randomness, apart from the layout's, so a page
        // without them is drawn as before.
        std::mt19937 marks(seed ^ 0xF1E1Du);
        m_fieldDrop = Uniform(marks, kFieldDropLow, kFieldDropHigh) * m_em;
        m_tickKind = int(marks() % 2);
    }

    void Add(const MarkupLine& line)
    {
        if (line.kind != Kind::Row && !m_rows.empty())
            Table();
        const QFont body = FontOf(m_face, m_em);
        switch (line.kind) {
        case Kind::Width:
            Fail(line.number, "@width must come first");
        case Kind::Paragraph:
            Text(line.text[0], body, Qt::AlignLeft, Qt::black, line.number);
            break;
        case Kind::Heading:
            Text(line.text[0], Bold(kHeadingScale), Qt::AlignHCenter, line.options.contains("red") ? kRed : Qt::black,
                 line.number);
            break;
        case Kind::Title:
            Text(line.text[0], Bold(kTitleScale), Qt::AlignHCenter, Qt::black, line.number);
            m_y += kTitleGapEms * m_em;
            break;
        case Kind::Centre:
            Text(line.text[0], body, Qt::AlignHCenter, Qt::black, line.number);
            break;
        case Kind::Right:
            Text(line.text[0], body, Qt::AlignRight, Qt::black, line.number);
            break;
        case Kind::Foot:
            Text(line.text[0], FontOf(m_face, int(std::lround(kFootScale * m_em))), Qt::AlignLeft, Qt::black,
                 line.number);
            break;
        case Kind::Row:
            m_rows.push_back(line);
            break;
        case Kind::Columns:
            Columns(line);
            break;
        case Kind::Rule:
            Rule(line);
            break;
        case Kind::Logo:
            if (m_logo)
                Fail(line.number, "a logo waits for its heading already");
            m_logo = line;
            break;
        case Kind::Qr:
            Qr(line);
            break;
        case Kind::Picture:
            Picture(line);
            break;
        case Kind::Seal:
            if (m_seal)
                Fail(line.number, "a seal waits for its lines already");
            m_seal = Stamp{{}, Uniform(m_random, kSealLow, kSealHigh) * m_em, Uniform(m_random, -kSealTurn, kSealTurn),
                           line.argument};
            m_sealNumber = line.number;
            m_sealStray = {Uniform(m_random, -kSealStrayEms, kSealStrayEms) * m_em,
                           Uniform(m_random, -kSealStrayEms, kSealStrayEms) * m_em / 2};
            break;
        }
    }

    // Ends the page: a table still open is set; throws for a logo or seal
    // with nothing under it, or a block over text.
    void Finish()
    {
        if (!m_rows.empty())
            Table();
        if (m_logo)
            Fail(m_logo->number, "a logo without a heading after it");
        if (m_seal)
            Fail(m_sealNumber, "a seal without two lines under it");
        for (const Box& block : m_blocks)
            for (const Box& text : m_text)
                if (block.rect.intersects(text.rect))
                    Fail(block.number, "stands over the text of line " + std::to_string(text.number));
    }

    int Height() const
    {
        return int(std::ceil(std::max(m_y, m_bottom) + m_margin));
    }

    const std::vector<Stamp>& Stamps() const
    {
        return m_stamps;
    }

private:
    struct Box {
        QRectF rect;
        int number;
    };

    QFont Bold(double scale) const
    {
        QFont font = FontOf(m_face, int(std::lround(scale * m_em)));
        font.setWeight(QFont::Bold);
        return font;
    }

    void Text(const QString& text, const QFont& font, Qt::Alignment align, const QColor& colour, int number)
    {
        const QFontMetrics metrics(font);
        std::vector<InlineMark> marks;
        const QString shown = Displayed(text, &marks);
        if (!marks.empty()) {
            if (metrics.horizontalAdvance(shown) > m_width)
                Fail(number, "a line with a field or a box must fit on one line");
            const double x = align == Qt::AlignLeft      ? m_margin
                             : align == Qt::AlignHCenter ? m_margin + (m_width - metrics.horizontalAdvance(shown)) / 2
                                                         : m_margin + m_width - metrics.horizontalAdvance(shown);
            Draw(text, font, colour, std::lround(x), int(std::lround(m_y)) + metrics.ascent(), number);
            m_y += Pitch(font);
            return;
        }
        for (const QString& line : Wrap(text, metrics, int(m_width))) {
            const int advance = metrics.horizontalAdvance(line);
            const double x = align == Qt::AlignLeft      ? m_margin
                             : align == Qt::AlignHCenter ? m_margin + (m_width - advance) / 2
                                                         : m_margin + m_width - advance;
            Draw(line, font, colour, std::lround(x), int(std::lround(m_y)) + metrics.ascent(), number);
            m_y += Pitch(font);
        }
    }

    // One line of text at (x, baseline); a logo waiting goes beside it, a
    // seal waiting takes it as one of its two.
    void Draw(const QString& marked, const QFont& font, const QColor& colour, long x, int baseline, int number)
    {
        const QFontMetrics metrics(font);
        std::vector<InlineMark> marks;
        const QString line = Displayed(marked, &marks);
        if (m_painter) {
            m_painter->setFont(font);
            m_painter->setPen(colour);
            m_painter->drawText(int(x), baseline, line);
            for (const InlineMark& mark : marks)
                DrawMark(mark, line, metrics, double(x), baseline);
        }
        const double size = font.pixelSize();
        const QRectF ink(double(x), baseline - kInkAbove * size, metrics.horizontalAdvance(line),
                         (kInkAbove + kInkBelow) * size);
        m_text.push_back({ink, number});
        if (m_logo) {
            const double d = kLogoEms * m_em;
            const QPointF centre(ink.left() - kLogoGapEms * m_em - d / 2, ink.center().y());
            if (centre.x() - d / 2 < m_margin / 2)
                Fail(m_logo->number, "no room for the logo beside line " + std::to_string(number));
            if (m_painter)
                DrawLogo(*m_painter, centre, d, m_logo->options.contains("blue") ? kBlue : kLogoBlack,
                         int(m_random() % 3));
            else
                m_random();
            const QRectF rect(centre.x() - d / 2, centre.y() - d / 2, d, d);
            m_blocks.push_back({rect, m_logo->number});
            m_bottom = std::max(m_bottom, rect.bottom());
            m_logo.reset();
        }
        if (m_seal) {
            m_sealLines.push_back(ink);
            if (m_sealLines.size() == 2) {
                const QRectF both = m_sealLines[0].united(m_sealLines[1]);
                m_seal->centre = both.center() + m_sealStray;
                m_bottom = std::max(m_bottom, m_seal->centre.y() + m_seal->diameter / 2);
                m_stamps.push_back(*m_seal);
                m_seal.reset();
                m_sealLines.clear();
            }
        }
    }

    // An underline under a field's room; a box over its full-width space,
    // ticked or crossed when it is marked.
    void DrawMark(const InlineMark& mark, const QString& line, const QFontMetrics& metrics, double x, int baseline)
    {
        const double from = x + metrics.horizontalAdvance(line.left(mark.from));
        const double to = x + metrics.horizontalAdvance(line.left(mark.from + mark.length));
        const double stroke = std::max(1.0, std::round(m_em / 15.0));
        if (mark.kind == InlineMark::Kind::Field) {
            Fill(QRectF(std::round(from), std::round(baseline + m_fieldDrop), std::round(to - from), stroke), Qt::black);
            return;
        }
        const double side = kBoxEms * m_em;
        const QRectF box((from + to - side) / 2, baseline - kBoxMiddleEms * m_em - side / 2, side, side);
        m_painter->save();
        m_painter->setRenderHint(QPainter::Antialiasing);
        m_painter->setPen(QPen(Qt::black, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        m_painter->setBrush(Qt::NoBrush);
        m_painter->drawRect(box);
        if (mark.kind == InlineMark::Kind::TickedBox) {
            m_painter->setPen(QPen(Qt::black, kTickEms * m_em, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF o = box.topLeft();
            if (m_tickKind == 0) {
                // A tick reaching out over the box's top, as a pen makes it.
                m_painter->drawPolyline(QPolygonF({o + QPointF(0.18 * side, 0.5 * side),
                                                   o + QPointF(0.42 * side, 0.8 * side),
                                                   o + QPointF(1.1 * side, -0.2 * side)}));
            } else {
                m_painter->drawLine(o + QPointF(0.2 * side, 0.2 * side), o + QPointF(0.8 * side, 0.8 * side));
                m_painter->drawLine(o + QPointF(0.8 * side, 0.2 * side), o + QPointF(0.2 * side, 0.8 * side));
            }
        }
        m_painter->restore();
    }

    // A photograph among the text, in a space of its own: as wide as a
    // share of the line, at the left, right or centre.
    void Picture(const MarkupLine& line)
    {
        const double width = Uniform(m_random, kPictureNarrow, 1.0) * m_width;
        const double height = Uniform(m_random, kPictureLow, kPictureHigh) * m_em;
        const int place = line.options.contains("left")    ? 0
                          : line.options.contains("centre") ? 1
                          : line.options.contains("right")  ? 2
                                                            : int(m_random() % 3);
        const uint32_t seed = m_random();
        const QRectF rect(m_margin + place * (m_width - width) / 2, m_y + kPictureGapEms * m_em, width, height);
        if (m_painter) {
            const cv::Mat picture = PaintPicture(cv::Size(int(rect.width()), int(rect.height())), seed);
            const QImage image(picture.data, picture.cols, picture.rows, int(picture.step), QImage::Format_RGB888);
            m_painter->drawImage(rect.topLeft(), image);
        }
        m_blocks.push_back({rect, line.number});
        m_y = rect.bottom() + kPictureGapEms * m_em;
    }

    void Fill(const QRectF& rect, const QColor& colour)
    {
        if (m_painter)
            m_painter->fillRect(rect.toAlignedRect(), colour);
    }

    // Consecutive rows: every cell bordered, the table as wide as the line,
    // its columns widened in proportion to their text.
    void Table()
    {
        const QFont font = FontOf(m_face, m_em);
        const QFontMetrics metrics(font);
        size_t columns = 0;
        for (const MarkupLine& row : m_rows)
            columns = std::max(columns, size_t(row.text.size()));
        std::vector<double> widths(columns, 2 * kCellPadEms * m_em);
        for (const MarkupLine& row : m_rows)
            for (qsizetype c = 0; c < row.text.size(); ++c)
                widths[size_t(c)] = std::max(widths[size_t(c)], metrics.horizontalAdvance(Displayed(row.text[c])) +
                                                                    2 * kCellPadEms * m_em);
        double natural = 0;
        for (const double w : widths)
            natural += w;
        if (natural > m_width)
            Fail(m_rows.front().number, "the table is " + std::to_string(int(natural / m_em)) +
                                            " ems wide, wider than the line");
        std::vector<int> xs{int(m_margin)};
        double x = m_margin;
        for (const double w : widths) {
            x += w * m_width / natural;
            xs.push_back(int(std::lround(x)));
        }
        const int rowHeight = int(std::lround(kRowEms * m_em));
        const int top = int(std::lround(m_y + kTableGapEms * m_em));
        const int rows = int(m_rows.size());
        const int thin = std::max(1, int(std::lround(m_em / 15.0))), thick = thin + 1;
        // A cell continued from the row above: no rule between them.
        const auto spanned = [&](int r, size_t c) {
            const QStringList& cells = m_rows[size_t(r)].text;
            return r < rows && qsizetype(c) < cells.size() && cells[qsizetype(c)] == kSpannedCell;
        };
        if (std::any_of(m_rows.front().text.begin(), m_rows.front().text.end(),
                        [](const QString& cell) { return cell == kSpannedCell; }))
            Fail(m_rows.front().number, "the table's first row continues no cell");
        for (int r = 0; r <= rows; ++r) {
            const int t = r == 0 || r == rows ? thick : thin;
            bool split = false;
            for (size_t c = 0; c < columns; ++c)
                split = split || spanned(r, c);
            if (!split) {
                Fill(QRectF(xs.front(), top + r * rowHeight - t / 2, xs.back() - xs.front() + thick, t), Qt::black);
                continue;
            }
            for (size_t c = 0; c < columns; ++c)
                if (!spanned(r, c))
                    Fill(QRectF(xs[c], top + r * rowHeight - t / 2, xs[c + 1] - xs[c] + thick, t), Qt::black);
        }
        for (size_t c = 0; c <= columns; ++c) {
            const int t = c == 0 || c == columns ? thick : thin;
            Fill(QRectF(xs[c] - t / 2, top, t, rows * rowHeight + thick), Qt::black);
        }
        // A column of numbers, dates or amounts only is set right.
        std::vector<bool> right(columns, true);
        for (size_t r = 1; r < m_rows.size(); ++r)
            for (qsizetype c = 0; c < m_rows[r].text.size(); ++c)
                if (!m_rows[r].text[c].isEmpty() && m_rows[r].text[c] != kSpannedCell &&
                    !Numeric(Printed(m_rows[r].text[c])))
                    right[size_t(c)] = false;
        const int pad = int(std::lround(kCellPadEms * m_em));
        for (int r = 0; r < rows; ++r) {
            const QStringList& cells = m_rows[size_t(r)].text;
            for (qsizetype c = 0; c < cells.size(); ++c) {
                if (cells[c].isEmpty() || cells[c] == kSpannedCell)
                    continue;
                // A cell spanning rows sets its text in the middle of them.
                int span = 1;
                while (spanned(r + span, size_t(c)))
                    ++span;
                const int baseline =
                    top + r * rowHeight + (span * rowHeight - metrics.height()) / 2 + metrics.ascent();
                const int advance = metrics.horizontalAdvance(Displayed(cells[c]));
                const int left = xs[size_t(c)], end = xs[size_t(c) + 1];
                const long cx = r == 0               ? (left + end - advance) / 2
                                : right[size_t(c)] ? end - pad - advance
                                                   : left + pad;
                Draw(cells[c], font, Qt::black, cx, baseline, m_rows[size_t(r)].number);
            }
        }
        m_y = top + rows * rowHeight + kTableGapEms * m_em;
        m_rows.clear();
    }

    // Columns without borders: the first cell at the left, the others set
    // right at stops over the line's right half, the last at the margin.
    void Columns(const MarkupLine& line)
    {
        const QFont font = FontOf(m_face, m_em);
        const QFontMetrics metrics(font);
        const int baseline = int(std::lround(m_y)) + metrics.ascent();
        const qsizetype others = line.text.size() - 1;
        double end = m_margin;
        for (qsizetype c = 0; c < line.text.size(); ++c) {
            const int advance = metrics.horizontalAdvance(Displayed(line.text[c]));
            const double left =
                c == 0 ? m_margin : m_margin + m_width * (0.5 + 0.5 * double(c) / double(others)) - advance;
            if (c > 0 && left < end + kColumnGapEms * m_em)
                Fail(line.number, "its columns run into each other");
            if (!line.text[c].isEmpty())
                Draw(line.text[c], font, Qt::black, std::lround(left), baseline, line.number);
            end = left + advance;
        }
        m_y += Pitch(font);
    }

    // A rule in the middle of its own space: across the line and heavier,
    // dashed, or short at the left.
    void Rule(const MarkupLine& line)
    {
        const bool dashed = line.options.contains("dashed"), isShort = line.options.contains("short");
        const int thickness = dashed || isShort ? std::max(1, int(std::lround(m_em / 14.0)))
                                                : std::max(2, int(std::lround(m_em / 10.0)));
        const double length = isShort ? Uniform(m_random, kShortLow, kShortHigh) * m_width : m_width;
        const QColor colour = line.options.contains("red") ? kRed : QColor(Qt::black);
        const double y = std::round(m_y + kRuleEms * m_em / 2 - thickness / 2.0);
        const double dash = dashed ? kDashEms * m_em : length, step = dashed ? (kDashEms + kGapEms) * m_em : length;
        for (double x = 0; x < length; x += step)
            Fill(QRectF(std::round(m_margin + x), y, std::round(std::min(dash, length - x)), thickness), colour);
        m_y += kRuleEms * m_em;
    }

    // A square of random modules with the three finder squares of a QR
    // code, its top at the next line's, beside the lines that follow.
    void Qr(const MarkupLine& line)
    {
        const int module = std::max(2, int(Uniform(m_random, kQrLow, kQrHigh) * m_em / kQrModules));
        const int side = module * kQrModules;
        const double left = line.options.contains("left") ? m_margin : m_margin + m_width - side;
        const int top = int(std::lround(m_y));
        const auto finder = [](int r, int c, int r0, int c0) {
            const int dr = r - r0, dc = c - c0;
            if (dr < -1 || dr > 7 || dc < -1 || dc > 7)
                return -1; // not this finder's
            if (dr == -1 || dr == 7 || dc == -1 || dc == 7)
                return 0; // its white border
            const int ring = std::min({dr, dc, 6 - dr, 6 - dc});
            return ring == 1 ? 0 : 1;
        };
        for (int r = 0; r < kQrModules; ++r)
            for (int c = 0; c < kQrModules; ++c) {
                int dark = -1;
                for (const auto& [r0, c0] : {std::pair{0, 0}, std::pair{0, kQrModules - 7}, std::pair{kQrModules - 7, 0}})
                    dark = std::max(dark, finder(r, c, r0, c0));
                if (dark < 0)
                    dark = r == 6 || c == 6 ? (r + c + 1) % 2 : int(m_random() % 2);
                if (dark)
                    Fill(QRectF(left + c * module, top + r * module, module, module), Qt::black);
            }
        const QRectF rect(left, top, side, side);
        m_blocks.push_back({rect, line.number});
        m_bottom = std::max(m_bottom, rect.bottom());
    }

    static void DrawLogo(QPainter& p, QPointF centre, double d, const QColor& colour, int design)
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(centre);
        const double r = d / 2;
        if (design == 0) {
            // A ring round a mountain over a wave.
            p.setPen(QPen(colour, 0.08 * d));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(0, 0), r - 0.04 * d, r - 0.04 * d);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPolygon(QPolygonF({QPointF(-0.32 * d, 0.1 * d), QPointF(-0.08 * d, -0.26 * d),
                                     QPointF(0.04 * d, -0.08 * d), QPointF(0.14 * d, -0.2 * d),
                                     QPointF(0.32 * d, 0.1 * d)}));
            QPainterPath wave;
            wave.moveTo(-0.3 * d, 0.22 * d);
            wave.cubicTo(-0.15 * d, 0.12 * d, 0.0, 0.32 * d, 0.3 * d, 0.2 * d);
            p.setPen(QPen(colour, 0.06 * d, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawPath(wave);
        } else if (design == 1) {
            // A globe: a disc with white parallels and a meridian.
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QPointF(0, 0), r, r);
            p.setPen(QPen(Qt::white, 0.05 * d));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(0, 0), 0.36 * d, 0.36 * d);
            p.drawEllipse(QPointF(0, 0), 0.15 * d, 0.36 * d);
            p.drawLine(QPointF(-0.36 * d, 0), QPointF(0.36 * d, 0));
            p.drawLine(QPointF(-0.31 * d, -0.18 * d), QPointF(0.31 * d, -0.18 * d));
            p.drawLine(QPointF(-0.31 * d, 0.18 * d), QPointF(0.31 * d, 0.18 * d));
        } else {
            // A ring round a leaf and a seed.
            p.setPen(QPen(colour, 0.07 * d));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(0, 0), r - 0.035 * d, r - 0.035 * d);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.save();
            p.rotate(-45);
            p.drawEllipse(QPointF(-0.02 * d, 0.04 * d), 0.3 * d, 0.13 * d);
            p.restore();
            p.drawEllipse(QPointF(0.2 * d, -0.2 * d), 0.07 * d, 0.07 * d);
        }
        p.restore();
    }

    const Face& m_face;
    const int m_em;
    const double m_width, m_margin;
    std::mt19937 m_random;
    QPainter* m_painter;
    double m_y, m_bottom;
    std::vector<MarkupLine> m_rows;
    std::optional<MarkupLine> m_logo;
    std::optional<Stamp> m_seal;
    int m_sealNumber = 0;
    double m_fieldDrop = 0;
    int m_tickKind = 0;
    QPointF m_sealStray;
    std::vector<QRectF> m_sealLines;
    std::vector<Box> m_text, m_blocks;
    std::vector<Stamp> m_stamps;
};

// The seal's ink as coverage (255 full): a ring, a five-pointed star and
// the inscription on an arc inside the ring, its characters' feet inwards.
void DrawSeal(QPainter& p, const Stamp& seal, const Face& face)
{
    const double d = seal.diameter, ring = 0.045 * d;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(seal.centre);
    p.rotate(seal.turn);
    p.setPen(QPen(Qt::white, ring));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), d / 2 - ring / 2, d / 2 - ring / 2);
    QPolygonF star;
    for (int k = 0; k < 10; ++k) {
        const double radius = (k % 2 ? 0.382 : 1.0) * 0.17 * d, angle = k * std::numbers::pi / 5;
        star << QPointF(radius * std::sin(angle), -radius * std::cos(angle));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(star);
    QFont font = FontOf(face, int(std::lround(0.14 * d)));
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    const qsizetype n = seal.inscription.size();
    const double step = n > 1 ? std::min(24.0, 250.0 / double(n - 1)) : 0.0;
    const double size = font.pixelSize(), radius = d / 2 - ring - 0.6 * size;
    for (qsizetype i = 0; i < n; ++i) {
        p.save();
        p.rotate((double(i) - double(n - 1) / 2) * step);
        p.translate(0, -radius);
        p.drawText(QRectF(-size, -size, 2 * size, 2 * size), Qt::AlignCenter, QString(seal.inscription[i]));
        p.restore();
    }
    p.restore();
}

// The seal pressed onto the page like ink: each channel multiplied by the
// ink's reflectance where it lies, unevenly, so the print under it shows
// through in colour.
void StampSeal(cv::Mat& page, const Stamp& seal, const Face& face, std::mt19937& random)
{
    QImage coverage(page.cols, page.rows, QImage::Format_Grayscale8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        DrawSeal(p, seal, face);
    }
    const int r = int(std::ceil(seal.diameter / 2)) + 2;
    const cv::Rect around = cv::Rect(int(seal.centre.x()) - r, int(seal.centre.y()) - r, 2 * r, 2 * r) &
                            cv::Rect(0, 0, page.cols, page.rows);
    const cv::Mat blotch = Field(around.size(), 4, random), speckle = Field(around.size(), 24, random);
    for (int y = 0; y < around.height; ++y) {
        const uint8_t* ink = coverage.constScanLine(around.y + y) + around.x;
        cv::Vec3b* pixel = page.ptr<cv::Vec3b>(around.y + y) + around.x;
        for (int x = 0; x < around.width; ++x) {
            if (!ink[x])
                continue;
            const double density =
                std::clamp(0.82 + 0.18 * blotch.at<float>(y, x) + 0.1 * speckle.at<float>(y, x), 0.45, 1.0);
            const double a = ink[x] / 255.0 * density;
            for (int k = 0; k < 3; ++k)
                pixel[x][k] = cv::saturate_cast<uint8_t>(pixel[x][k] * (1.0 - a * (1.0 - kSealInk[k])));
        }
    }
}

} // namespace

cv::Mat PrintDocument(const std::vector<MarkupLine>& lines, const Face& face, int pixels, uint32_t seed)
{
    int widthEms = kLineEms;
    auto first = lines.begin();
    if (first != lines.end() && first->kind == Kind::Width)
        widthEms = (first++)->argument.toInt();
    bool colour = false;
    for (const MarkupLine& line : lines)
        colour = colour || line.kind == Kind::Seal || line.kind == Kind::Picture || line.options.contains("red") ||
                 line.options.contains("blue");

    Layout measure(face, pixels, widthEms, seed, nullptr);
    for (auto it = first; it != lines.end(); ++it)
        measure.Add(*it);
    measure.Finish();

    const int margin = kMarginEms * pixels;
    QImage page(widthEms * pixels + 2 * margin, measure.Height(),
                colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::TextAntialiasing);
    Layout draw(face, pixels, widthEms, seed, &p);
    for (auto it = first; it != lines.end(); ++it)
        draw.Add(*it);
    draw.Finish();
    p.end();

    const int channels = colour ? 3 : 1;
    cv::Mat m(page.height(), page.width(), colour ? CV_8UC3 : CV_8UC1);
    for (int r = 0; r < page.height(); ++r)
        std::memcpy(m.ptr(r), page.constScanLine(r), size_t(page.width() * channels));
    std::mt19937 random(seed ^ 0x5EA1u);
    for (const Stamp& seal : draw.Stamps())
        StampSeal(m, seal, face, random);
    return m;
}

} // namespace ocrpages
