/*
 * Turns marked-up text into MarkupLine records, then derives strings from them without parsing
 * again. ParseMarkup splits the text and hands lines beginning with "@" to ParseDirective, which
 * checks them against one table of directives. Displayed, Printed and PrintedWithValues each walk
 * a marked string once, tracking an open brace by its place in their own output. JoinLines builds
 * both the truth and its variant with values, differing only in the function it applies to a cell.
 * Nothing here changes after the table is built.
 */
#include "PageMarkup.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ocrpages {
namespace {

using Kind = MarkupLine::Kind;

// What each directive takes: the option words it allows, whether one of
// them must be given, and what follows them.
enum class Follows { Nothing, Text, Cells, Argument };
struct Directive {
    const char* name;
    Kind kind;
    QStringList options;
    bool optionRequired;
    Follows follows;
};

// Built on the first call and never changed, so the iterator ParseDirective gets from one call
// stays valid against the end of another.
const std::vector<Directive>& Directives()
{
    static const std::vector<Directive> all = {
        {"width", Kind::Width, {}, false, Follows::Argument},
        {"heading", Kind::Heading, {"red"}, false, Follows::Text},
        {"title", Kind::Title, {}, false, Follows::Text},
        {"centre", Kind::Centre, {}, false, Follows::Text},
        {"right", Kind::Right, {}, false, Follows::Text},
        {"foot", Kind::Foot, {}, false, Follows::Text},
        {"row", Kind::Row, {}, false, Follows::Cells},
        {"cols", Kind::Columns, {}, false, Follows::Cells},
        {"rule", Kind::Rule, {"dashed", "short", "red"}, false, Follows::Nothing},
        {"logo", Kind::Logo, {"black", "blue"}, true, Follows::Nothing},
        {"qr", Kind::Qr, {"left", "right"}, true, Follows::Nothing},
        {"seal", Kind::Seal, {}, false, Follows::Argument},
        {"picture", Kind::Picture, {"left", "right", "centre"}, false, Follows::Nothing},
    };
    return all;
}

MarkupLine ParseDirective(const QString& line, int number)
{
    // Never returns: the code after each check relies on that, as when d is dereferenced once the
    // unknown name has been ruled out.
    const auto fail = [number](const QString& why) {
        throw std::runtime_error("line " + std::to_string(number) + ": " + why.toStdString());
    };
    // The name must be lower-case letters followed by white space or the line's end, so "@row|a"
    // is refused here and not read as a row.
    static const QRegularExpression head("^@([a-z]+)(?:\\s+|$)");
    const QRegularExpressionMatch m = head.match(line);
    if (!m.hasMatch())
        fail("\"" + line + "\" is no directive");
    const auto d = std::find_if(Directives().begin(), Directives().end(),
                                [&](const Directive& x) { return m.captured(1) == QLatin1String(x.name); });
    if (d == Directives().end())
        fail("unknown directive @" + m.captured(1));
    MarkupLine out{d->kind, {}, {}, {}, number};
    QString rest = line.mid(m.capturedLength()).trimmed();
    // Option words come first, each once.
    while (!rest.isEmpty()) {
        // A repeated or unknown word ends the options and starts the content: "@heading red red
        // ink" gives the option "red" and the text "red ink".
        const qsizetype end = rest.indexOf(' ');
        const QString word = rest.left(end < 0 ? rest.size() : end);
        if (!d->options.contains(word) || out.options.contains(word))
            break;
        out.options << word;
        rest = end < 0 ? QString() : rest.mid(end + 1).trimmed();
    }
    // The loop takes every allowed word, so "@logo black blue" arrives with two options and fails
    // here, as "@logo" does with none.
    if (d->optionRequired && out.options.size() != 1)
        fail("@" + QString(d->name) + " takes one of " + d->options.join(", "));
    switch (d->follows) {
    case Follows::Nothing:
        if (!rest.isEmpty())
            fail("@" + QString(d->name) + " takes no \"" + rest + "\"");
        break;
    case Follows::Text:
        if (rest.isEmpty())
            fail("@" + QString(d->name) + " without its text");
        out.text << rest;
        break;
    case Follows::Cells:
        if (rest.isEmpty())
            fail("@" + QString(d->name) + " without cells");
        // Empty cells are kept so that later ones hold their columns: "a||b" gives three cells,
        // the middle one empty.
        for (const QString& cell : rest.split('|'))
            out.text << cell.trimmed();
        break;
    case Follows::Argument:
        if (rest.isEmpty())
            fail("@" + QString(d->name) + " without its argument");
        out.argument = rest;
        break;
    }
    // The number is only checked, both limits allowed; the argument stays a string for the reader
    // to convert.
    if (out.kind == Kind::Width) {
        bool ok = false;
        const int ems = out.argument.toInt(&ok);
        if (!ok || ems < 8 || ems > 60)
            fail("@width takes a number of ems from 8 to 60");
    }
    return out;
}

constexpr QChar kBox = QChar(0x2610), kTickedBox = QChar(0x2611), kRoom = QChar(0x3000);
// A blank field's underline is this many full-width spaces long.
constexpr int kBlankFieldEms = 4;

} // namespace

QString Displayed(const QString& marked, std::vector<InlineMark>* marks)
{
    QString out;
    // Where the open field begins in out, not in marked; -1 while no field is open.
    qsizetype fieldStart = -1;
    for (const QChar c : marked) {
        if (c == '{' && fieldStart < 0) {
            fieldStart = out.size();
            out += kRoom;
        } else if (c == '}' && fieldStart >= 0) {
            // Only the opening space is there, so the field is blank: 1 + 2 + 1 spaces make its
            // four, while "{AB}" also comes to four with its value.
            if (out.size() == fieldStart + 1)
                out += QString(kBlankFieldEms - 2, kRoom);
            out += kRoom;
            if (marks)
                marks->push_back({InlineMark::Kind::Field, fieldStart, out.size() - fieldStart});
            fieldStart = -1;
        } else if (c == kBox || c == kTickedBox) {
            // The position is taken before the space is appended, so it is the index of that very
            // space.
            if (marks)
                marks->push_back({c == kBox ? InlineMark::Kind::Box : InlineMark::Kind::TickedBox, out.size(), 1});
            out += kRoom;
        } else {
            out += c;
        }
    }
    return out;
}

QString Printed(const QString& marked)
{
    QString out;
    for (const QChar c : marked)
        if (c != '{' && c != '}' && c != kBox && c != kTickedBox)
            out += c;
    return out;
}

namespace {

// The printed characters with a value's braces kept, a blank field's left
// out.
QString PrintedWithValues(const QString& marked)
{
    QString out;
    qsizetype fieldStart = -1;
    for (const QChar c : marked) {
        if (c == '{' && fieldStart < 0) {
            fieldStart = out.size();
            out += c;
        } else if (c == '}' && fieldStart >= 0) {
            // Nothing but the opening brace was written since the field began, so that brace goes
            // and the closing one is not added.
            if (out.size() == fieldStart + 1)
                out.chop(1);
            else
                out += c;
            fieldStart = -1;
        } else if (c != '{' && c != '}' && c != kBox && c != kTickedBox) {
            // Stray braces are dropped as in Printed, so the braces that remain always come in
            // pairs around a value.
            out += c;
        }
    }
    // A brace left open marks no value.
    if (fieldStart >= 0)
        out.remove(fieldStart, 1);
    return out;
}

// The text lines, a row's cells left to right with a space between (a cell
// spanning rows in its first row), each cell as print gives it.
QString JoinLines(const std::vector<MarkupLine>& lines, QString (*print)(const QString&))
{
    QStringList truth;
    for (const MarkupLine& line : lines) {
        // Elements without text add no line, not even an empty one; a seal's inscription is held
        // in argument and so stays out too.
        if (line.text.isEmpty())
            continue;
        QStringList printed;
        // The row "A | ^ | B" gives "A B"; outside a row, "^" is an ordinary character and is
        // printed.
        for (const QString& cell : line.text)
            if (line.kind != Kind::Row || cell != kSpannedCell)
                printed << print(cell);
        truth << printed.join(' ');
    }
    return truth.join('\n');
}

} // namespace

std::vector<MarkupLine> ParseMarkup(const QString& text)
{
    std::vector<MarkupLine> lines;
    int number = 0;
    for (QString line : text.split('\n')) {
        // Counted before blank lines are skipped, so error messages and records give the line's
        // place in the whole text.
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // The line is not trimmed first: an indented "@" makes a paragraph, and a paragraph keeps
        // its leading spaces.
        if (line.startsWith('@'))
            lines.push_back(ParseDirective(line, number));
        else
            lines.push_back({Kind::Paragraph, {}, {line}, {}, number});
    }
    return lines;
}

bool HasMarkup(const std::vector<MarkupLine>& lines)
{
    return std::any_of(lines.begin(), lines.end(), [](const MarkupLine& l) { return l.kind != Kind::Paragraph; });
}

QString Truth(const QString& text)
{
    const std::vector<MarkupLine> lines = ParseMarkup(text);
    // Returning the input itself keeps its blank lines and line endings, which parsing and joining
    // would lose.
    if (!HasMarkup(lines))
        return text;
    return TruthOf(lines);
}

QString TruthOf(const std::vector<MarkupLine>& lines)
{
    return JoinLines(lines, Printed);
}

QString FieldsOf(const std::vector<MarkupLine>& lines)
{
    return JoinLines(lines, PrintedWithValues);
}

} // namespace ocrpages
