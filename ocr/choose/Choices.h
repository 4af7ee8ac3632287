#pragma once
// Choosing among the readings a box leaves open once the lattice has read
// its line: each level (a box in a run of letters and digits, a character of
// a line, a page) tries one ordered list of named choices, each a condition
// and what it reads, so that which rule wins where two could is the list's
// order, in one place (RunChoices.cpp, LineChoices.cpp, PageChoices.cpp).
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/recognise/BoxTests.h"

// One character of a line's best reading: its label (two bytes, as the
// template holds them: GBK, or an ASCII character and a space), its box, a
// word space before it (a gap wider than letters leave), and the readings
// its box leaves open (AlikeReadings).
struct CharacterReading {
    std::string label;
    cv::Rect box;
    bool spaceBefore = false;
    std::vector<std::string> alike;
    std::vector<std::string> tied;  // the alike readings scored as close as the best (TiedReadings)
    std::string chinese;            // ChineseOfALetter
    bool zeroDrawnAsO = false;      // read as O, the zero near it (ZeroDrawnAsO)
    // The best reading of the box joining this character and the next one,
    // where a digit stands before it and a C after it (a degree Celsius
    // sign's two parts).
    std::string withNext{};
};

// A line's best reading and the line it stands in.
struct LineOfCharacters {
    std::vector<CharacterReading> characters;
    LineMetrics metrics;
};

// The choices a page's lines make together, before each line's text is
// chosen (ChooseReadingsByNeighbours), in the page list's order: the dashes
// among its bars, its degree signs, whether its face draws l as a one, and
// the digits of its columns of numbers. places: each line's rectangle on the
// page; empty (or not one a line) leaves the columns unread.
void ChooseOnPage(std::vector<LineOfCharacters>& page, const std::vector<cv::Rect>& places);

// The page list's choices, each alone:

// The bars of a page read as the character yi that are dashes, read as
// dashes: a page's face draws yi alike everywhere, and draws the dash as a
// thinner rule (a Song or Kai face's yi is a heavier stroke) or sets it
// lower, at the em's middle (a sans face's yi stands above it). Told only
// against the upper median of the page's bars, of which there must be two
// (of two, the thicker and the lower one's, so half as thick tells; or
// lower and a fifth thinner at once).
void ReadDashesAmongBars(std::vector<LineOfCharacters>& page);

// Reads as the degree sign each ring (full stop, o, O or zero) just after a
// digit that hangs in the digit's upper third and is much lower than it:
// a temperature's ring, and a face's degree Celsius sign drawn narrow as the
// two, which the classifier takes for a ring and a C. The degree sign has
// no class of its own; only its place tells it. Such a ring and the C just
// after it are the one degree Celsius sign where the classifier reads their
// joined box as it.
void DegreeSignsAfterDigits(std::vector<LineOfCharacters>& page);

// Marks the page's lines (LineMetrics::onesLikeL) where most of its strokes
// between two letters, l by their place (toolkit, help), were read as the
// digit one: a face that draws the two alike (some Ming and Kai faces' l
// has a one's flag) leaves the classifier's preference between them at a
// word's start or end worth nothing, and the word's rules choose there as
// where the two tie. At least three such strokes.
void OnesDrawnAsL(std::vector<LineOfCharacters>& page);

// A character alone on its line whose box leaves a digit open (a zero read
// as O) is that digit when the nearest line over or under it in its columns
// (places: each line's rectangle on the page), within three of its heights,
// begins with a digit: a column of numbers. Under letters (a column of
// codes in letters) it stays.
void DigitsInColumnsOfNumbers(std::vector<LineOfCharacters>& lines, const std::vector<cv::Rect>& places);

// The line's text (GBK, an ASCII character alone) with every character whose
// box leaves more than one reading open read as its neighbours make it; no
// other character changes. Within a run of letters and digits (a word, a
// number, a code): a hexadecimal number after 0x and the number of an
// ordinal (1st, 22nd) in digits; a run of digits and open characters in
// digits (l and O of a date or a phone number); in a word, a digit enclosed
// by letters as a letter; where both neighbours are sure of their kind, that
// kind; I against l by the tops of the line's capitals and tall letters,
// else with the case of the letters beside it; a digit or letter at a run's
// end, beside the other kind, stays as read (sha1, H2O, v1). Between
// digits a full-width comma is the thousands' comma before three digits,
// else a point when its box leaves one open; between lower-case letters a
// point when its box leaves one open. Two single quotes side by side are a
// double one.
// letterBefore, letterAfter: the nearest letter or digit (ASCII) of the region on the
// line's row just before it and just after it, 0 for a Chinese character or
// none: what its marks at either end stand between.
std::string ChooseReadingsByNeighbours(const std::vector<CharacterReading>& line, const LineMetrics& metrics,
                                       char letterBefore = 0, char letterAfter = 0);

// The levels whose lists of choices the names below belong to.
enum class ChoiceLevel { RunOfLetters, Line, Page };
// A level's choices' names in the order they are tried.
std::vector<std::string> ChoiceNames(ChoiceLevel level);
// Switches the choice of that name (of any level) off or back on for every
// reading after it, on every thread: for tests, which show what one choice
// decides. False, nothing switched, when no choice has the name.
bool SwitchChoice(std::string_view name, bool on);
