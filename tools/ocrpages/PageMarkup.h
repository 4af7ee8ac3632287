#pragma once
// The benchmark texts' markup (bench/fixtures/ocr-texts/README.md). A line
// beginning with "@" is a directive laying out a document page: a heading,
// a ruled table's row, a rule, a logo, a QR-like block, a seal; every other
// line is a paragraph, as in a text without markup. Inside a line's text,
// "{VALUE}" is VALUE typed on an underline ("{}" a blank one to be filled
// in), "☐" an empty check box and "☑" a ticked one; in a row, a cell "^"
// continues the cell above it, the two one cell spanning both rows. The
// page and the truth
// its readings are counted against come from this one parse, so what is
// printed as text and what is counted cannot drift apart.
#include <QString>
#include <QStringList>

#include <vector>

namespace ocrpages {

struct MarkupLine {
    enum class Kind {
        Width, Paragraph, Heading, Title, Centre, Right, Foot, Row, Columns, Rule, Logo, Qr, Seal, Picture
    };
    Kind kind = Kind::Paragraph;
    // The option words given (red, dashed, short, black, blue, left, right,
    // centre).
    QStringList options;
    // What is printed as text, with its marks: the line, or a row's cells
    // left to right; empty for the elements that are not text.
    QStringList text;
    // The width's number of ems; the seal's inscription (part of its picture).
    QString argument;
    int number = 0; // the line's number in the file, from 1
};

// A cell that continues the one above it in its column.
inline const QString kSpannedCell = QStringLiteral("^");

// A mark inside a line's text, by where it lies in the line as displayed.
struct InlineMark {
    enum class Kind { Field, Box, TickedBox };
    Kind kind = Kind::Field;
    qsizetype from = 0, length = 0;
};

// The line as it is set: a field's braces each a full-width space, the
// underline's room beside its value (a blank field four of them), a box a
// full-width space it is drawn over. marks, when given, gets where each
// mark lies in the result. A line without marks is returned as it is.
QString Displayed(const QString& marked, std::vector<InlineMark>* marks = nullptr);

// The characters a line prints as text: braces and boxes left out.
QString Printed(const QString& marked);

// The text's lines, empty ones left out. Throws std::runtime_error naming
// the line for an unknown directive, an option the directive does not
// take, or a missing text or argument.
std::vector<MarkupLine> ParseMarkup(const QString& text);

// Whether any line is a directive. A text without one is running text,
// printed as the plain classes are.
bool HasMarkup(const std::vector<MarkupLine>& lines);

// The characters printed as text in reading order: a line for each text
// line, a row's cells left to right with a space between (a cell spanning
// rows in its first row), nothing for a rule, logo, QR-like block, seal,
// picture, underline or check box. A text without markup is its own
// truth, unchanged. Throws as ParseMarkup does.
QString Truth(const QString& text);

// The same for lines already parsed, markup or none.
QString TruthOf(const std::vector<MarkupLine>& lines);

// The truth with each value typed on an underline kept in its braces
// ("{VALUE}"; a blank field gives nothing): which of the truth's characters
// are values. Without its braces it is TruthOf(lines), character for
// character.
QString FieldsOf(const std::vector<MarkupLine>& lines);

} // namespace ocrpages
