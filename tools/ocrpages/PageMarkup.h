#pragma once
// The benchmark texts' markup (bench/fixtures/ocr-texts/README.md). A line
// beginning with "@" is a directive laying out a document page: a heading,
// a ruled table's row, a rule, a logo, a QR-like block, a seal; every other
// line is a paragraph, as in a text without markup. The page and the truth
// its readings are counted against come from this one parse, so what is
// printed as text and what is counted cannot drift apart.
#include <QString>
#include <QStringList>

#include <vector>

namespace ocrpages {

struct MarkupLine {
    enum class Kind { Width, Paragraph, Heading, Title, Centre, Right, Foot, Row, Columns, Rule, Logo, Qr, Seal };
    Kind kind = Kind::Paragraph;
    // The option words given (red, dashed, short, black, blue, left, right).
    QStringList options;
    // What is printed as text: the line, or a row's cells left to right;
    // empty for the elements that are not text.
    QStringList text;
    // The width's number of ems; the seal's inscription (part of its picture).
    QString argument;
    int number = 0; // the line's number in the file, from 1
};

// The text's lines, empty ones left out. Throws std::runtime_error naming
// the line for an unknown directive, an option the directive does not
// take, or a missing text or argument.
std::vector<MarkupLine> ParseMarkup(const QString& text);

// Whether any line is a directive. A text without one is running text,
// printed as the plain classes are.
bool HasMarkup(const std::vector<MarkupLine>& lines);

// The characters printed as text in reading order: a line for each text
// line, a row's cells left to right with a space between, nothing for a
// rule, logo, QR-like block or seal. A text without markup is its own
// truth, unchanged. Throws as ParseMarkup does.
QString Truth(const QString& text);

} // namespace ocrpages
