#pragma once
// The labels as the template holds them, two bytes each: GBK for a Chinese
// character or a full-width mark, an ASCII character followed by a space, or
// a Latin ligature's two letters; and the kinds of label the box tests and
// the choices among readings ask about.
#include <cstdint>
#include <string>
#include <string_view>

// A Latin ligature's label (fi, fl): its two letters, as GBK has no code
// for it.
bool IsLigatureLabel(const std::string& label);

// A Chinese character's label (the character yi apart: it shares a shape
// with the dashes).
bool IsChineseLabel(const std::string& label);

// The ASCII character a label stands for (a character and a space); 0 for
// any other label.
char Ascii0(const std::string& label);

// One of the strokes a face may draw alike: l, I, 1 and |.
bool IsStrokeShape(const std::string& label);

// A label's script: Chinese, Latin letters, or neither (digits, marks,
// placeholders: they stand beside either). The lattice keeps the numbers.
enum class Script { Neutral = 0, Chinese = 1, Latin = 2 };
Script ScriptOf(const std::string& label);

namespace labels {

// GB2312 level 1, the Chinese characters, begins at lead byte 0xB0; below
// lie the marks.
inline constexpr uint8_t kFirstHanziLead = 0xB0;

inline const std::string kFullStop = "\xA1\xA3";
inline const std::string kYi = "\xD2\xBB";
inline const std::string kEr = "\xB6\xFE";
inline const std::string kDash = "\xA1\xAA";
inline const std::string kMiddleDot = "\xA1\xA4";
inline const std::string kComma = "\xA3\xAC";
inline const std::string kColon = "\xA3\xBA";
inline const std::string kSemicolon = "\xA3\xBB";
inline const std::string kEnumerationComma = "\xA1\xA2";
inline const std::string kLeftQuote = "\xA1\xAE";
inline const std::string kRightQuote = "\xA1\xAF";
inline const std::string kDegree = "\xA1\xE3";
inline const std::string kCelsius = "\xA1\xE6";
inline const std::string kEllipsis = "\xA1\xAD";
inline const std::string kLeftDoubleQuote = "\xA1\xB0";
inline const std::string kRightDoubleQuote = "\xA1\xB1";
inline const std::string kRightArrow = "\xA1\xFA";
inline const std::string kLeftArrow = "\xA1\xFB";

// The label of an ASCII character.
inline std::string Ascii(char c)
{
    return std::string{c, ' '};
}

// The signs written among letters and digits (% @ & #).
inline constexpr std::string_view kLetterSigns = "%@&#";

// The small marks of a sentence's foot: full stops, commas, the enumeration
// comma.
bool IsFootMark(const std::string& label);

// A letter, a digit, a ligature or a sign written among them (% @ & #).
bool IsLetterLike(const std::string& label);

// The ring's class and the zero: the full stop, o, O and 0.
bool IsRing(const std::string& label);

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace labels
