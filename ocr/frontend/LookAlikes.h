#pragma once
// Characters whose shapes are one or nearly one after size normalisation:
// the full stop and the letters o and O and the digit 0, the character yi,
// the dash, the hyphen and underscore, lower- and upper-case c, s, v, w, x,
// z, the comma, the period and the apostrophe, the enumeration comma and the
// grave accent. Which of them a candidate is follows from its box against its
// line, as a reader tells them apart.
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

// The line a candidate stands in: the height of its characters and the
// rows its ink spans (in the candidate's coordinates).
struct LineMetrics {
    int charHeight = 0;
    int top = 0;
    int bottom = 0;  // last row
    // The page's face draws l as the digit one (OnesDrawnAsL): the
    // classifier's preference between them tells nothing.
    bool onesLikeL = false;
};

// One answer for a candidate box: a label (as the template holds it) with
// its calibrated distance, and whether the box can hold it (BoxCanHold).
struct OcrAnswer {
    std::string label;
    double distance = 0.0;
    bool fits = true;
};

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

// The member of the label's look-alike group that a box of this size and
// place in the line is; any other label (GBK, two bytes) as it is.
std::string PickLookAlike(const std::string& label, const cv::Rect& box, const LineMetrics& line);

// The label a class's answer stands for in the box: the round ring's class
// (the full stop, o and O, labelled as the full stop) is, in a box larger
// than a mark, the ring letter the box makes it (PickLookAlike); judged as
// a full stop there, no o could stand in a letter's box but through the
// zero's class (an oval), and a Ming face's round o read as e or split in
// two. Any other answer as it is.
std::string AnswerInBox(const std::string& label, const cv::Rect& box, const LineMetrics& line);

// False when no character of the label could fill the box: a Chinese
// character in a box much narrower or lower than the line's characters (a
// digit, Latin letters of x-height, half of a character) or whose largest
// connected piece of ink (its extent; 0 when not known) is small beside
// them (marks side by side), a small mark in a box of a whole character's
// size, a bracket in a low box, an arrow in a box as low as a bar, a bar
// (yi, a dash, hyphen, underscore, tilde or ellipsis) in a box narrower
// than any hyphen (a speck); a letter,
// digit or sign in a box whose ink stands apart, an empty column between
// (apart: a digit and a point side by side). A flat Chinese character the
// classifier reads surely (distance, its own) may be lower than the rest.
// True without line metrics.
bool BoxCanHold(const std::string& label, const cv::Rect& box, const LineMetrics& line, int largestPiece = 0,
                bool apart = false, double distance = 1.0);

// The classifier's distance for the label in the box, calibrated so that
// the lattice weighs readings alike: a letter's, digit's or sign's (% @ & #)
// is put on a Chinese character's scale (shortened), unless its box is too
// low for any letter (a mark's box, where the mark must keep its chance) or
// as tall as the line's characters; a Chinese character's in a box much
// narrower than the line's characters is lengthened, as half of a split
// character.
double CalibratedDistance(const std::string& label, double distance, const cv::Rect& box, const LineMetrics& line);

// True when the label, picked for the box (PickLookAlike), is a full stop,
// comma, point or enumeration comma in a box as small as a full stop at the
// foot of the line: the classifier's distance says little of a mark of a
// few pixels blurred by a camera, so such a reading stands even when it is
// far.
bool SmallMarkStands(const std::string& label, const cv::Rect& box, const LineMetrics& line);

// Answers within kChoiceMargin of a box's best calibrated distance, or
// within kChoiceShare of it when the best is far, are ones the classifier
// cannot tell from it.
inline constexpr double kChoiceMargin = 0.03;
inline constexpr double kChoiceShare = 0.4;
// Answers within kTieMargin of a best nearer than kTieDistance are a tie:
// both fit the shape closely, as where a face draws them alike (l and 1 in
// some Song faces), so only the word can tell.
inline constexpr double kTieMargin = 0.02;
inline constexpr double kTieDistance = 0.1;

// The readings a box leaves open beside its best one (labels as the template
// holds them, picked for the box): the best answer itself when the box's
// shape picked another member of its look-alike group, the answers it can
// hold that the classifier cannot tell from the best (kChoiceMargin), nearest
// first, and, of a class whose members only the box tells apart (c and C,
// o and O), the other member when the box's height lies near the border
// between a lower-case letter's and a capital's. Nothing else: what the
// classifier tells apart by its margin stays told.
// answers: the box's answers (ReadBox), nearest first, the ones it cannot
// hold last.
std::vector<std::string> AlikeReadings(const std::vector<OcrAnswer>& answers, const cv::Rect& box,
                                       const LineMetrics& line);
// The answers the box can hold tied with its best (kTieMargin), picked for
// the box, the best's own pick left out.
std::vector<std::string> TiedReadings(const std::vector<OcrAnswer>& answers, const cv::Rect& box,
                                      const LineMetrics& line);

// The nearest Chinese character the box can hold where its best answer is
// a letter whose distance was shortened (CalibratedDistance) and the
// character lies within kChoiceMargin of the letter's own distance: the
// classifier cannot tell them apart (a bold 日 and H), only the letter's
// scale put it first. Empty otherwise.
std::string ChineseOfALetter(const std::vector<OcrAnswer>& answers, const cv::Rect& box, const LineMetrics& line);

// The nearest answer of the other script (a Chinese character for a
// letter, a letter for a character) the box can hold that the classifier
// cannot tell from its best (AlikeReadings' reach): the line's script then
// chooses between them. A photographed Kai men whose strokes part reads n
// by a hair; among Chinese its whole box must still stand against its
// pieces read as letters. Its index, 0 where there is none.
size_t OtherScriptAnswer(const std::vector<OcrAnswer>& answers);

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

// The bars of a page read as the character yi that are dashes, read as
// dashes: a page's face draws yi alike everywhere, and draws the dash as a
// thinner rule (a Song or Kai face's yi is a heavier stroke) or sets it
// lower, at the em's middle (a sans face's yi stands above it). Told only
// against the upper median of the page's bars, of which there must be two
// (of two, the thicker and the lower one's, so half as thick tells; or
// lower and a fifth thinner at once).
void ReadDashesAmongYi(std::vector<LineOfCharacters>& page);

// A character alone on its line whose box leaves a digit open (a table's
// zero read as O) is that digit when the nearest line over or under it in
// its columns (places: each line's rectangle on the page), within three of
// its heights, begins with a digit: a column of numbers. Under letters (a
// column of blood groups) it stays.
void DigitsInColumnsOfNumbers(std::vector<LineOfCharacters>& lines, const std::vector<cv::Rect>& places);

// Reads as the degree sign each ring (full stop, o, O or zero) just after a
// digit that hangs in the digit's upper third and is much lower than it:
// the ring of 58°C, and a face's degree Celsius sign drawn narrow as the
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
// where the two tie. At least kFewestEnclosed such strokes.
void OnesDrawnAsL(std::vector<LineOfCharacters>& page);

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
