/*
 * Sorts two-byte labels into kinds by their bytes alone, keeping no state between calls. ScriptOf
 * builds on the Chinese and ligature tests, and IsLetterLike on the ligature test; a space as
 * second byte marks an ASCII label.
 */
#include "ocr/recognise/Labels.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

// The strokes a face may draw alike: l, I, 1 and |.
constexpr std::string_view kStrokeShape = "lI1|";

} // namespace

bool IsStrokeShape(const std::string& label)
{
    return label.size() == 2 && label[1] == ' ' && kStrokeShape.find(label[0]) != std::string_view::npos;
}

bool IsChineseLabel(const std::string& label)
{
    // The cast matters where char is signed: 0xB0 and above would be negative and fail the
    // comparison.
    return label.size() == 2 && uint8_t(label[0]) >= labels::kFirstHanziLead && label != labels::kYi;
}

bool IsLigatureLabel(const std::string& label)
{
    // Any two lower-case letters pass, so "fi" does, while "f " fails on its space.
    return label.size() == 2 && std::islower(static_cast<unsigned char>(label[0])) &&
           std::islower(static_cast<unsigned char>(label[1]));
}

Script ScriptOf(const std::string& label)
{
    if (IsChineseLabel(label))
        return Script::Chinese;
    if ((label.size() == 2 && label[1] == ' ' && std::isalpha(static_cast<unsigned char>(label[0]))) ||
        IsLigatureLabel(label))
        return Script::Latin;
    // Digits, marks and kYi, which IsChineseLabel turns down, end here.
    return Script::Neutral;
}

char Ascii0(const std::string& label)
{
    return label.size() == 2 && label[1] == ' ' ? label[0] : 0;
}

namespace labels {

bool IsFootMark(const std::string& label)
{
    static const std::string footMarks[] = {kFullStop, kComma, kEnumerationComma, Ascii('.'), Ascii(',')};
    return std::find(std::begin(footMarks), std::end(footMarks), label) != std::end(footMarks);
}

// The label must not be empty, as its second byte is read before any size test.
bool IsLetterLike(const std::string& label)
{
    return (label[1] == ' ' && (std::isalnum(static_cast<unsigned char>(label[0])) ||
                                kLetterSigns.find(label[0]) != std::string_view::npos)) ||
           IsLigatureLabel(label);
}

bool IsRing(const std::string& label)
{
    return label == kFullStop || label == Ascii('o') || label == Ascii('O') || label == Ascii('0');
}

} // namespace labels
