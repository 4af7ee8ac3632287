// Look-alikes told apart by their boxes against the line, and answers a box
// cannot hold, on a line whose characters are 34 pixels tall.
#include <gtest/gtest.h>

#include <string_view>
#include <tuple>

#include "ocr/recognise/BoxTests.h"
#include "tests/ocr/recognise/LineFixture.h"

// PickLookAlike takes a label that stands for several shapes of the same outline and chooses among
// them by the box's size and its place in the line. Labels are two bytes long: a single ASCII
// character is padded with a blank, and without it the comparison would fail.
TEST(BoxTests, TheBoxPicksTheMember)
{
    struct Case {
        const char* name;
        std::string label;
        cv::Rect box;
        std::string picked;
    };
    // Rings go by height: 10 is a full stop, 18 from row 15 an o, 25 from row 8 an O. Bars go by
    // length, then place: 30 of 34 is yi, 22 still a hyphen, and at row 31 either length is an
    // underscore. Marks go by place, then shape: 6 x 10 at the foot has a tail and 6 x 6 has none.
    // Proportion alone would not do, since the 4 x 7 period is slimmer than the 6 x 10 comma.
    const Case cases[] = {
        {"small ring at the foot: full stop", kFullStop, {2, 22, 10, 10}, kFullStop},
        {"x-height ring: o", kFullStop, {2, 15, 17, 18}, "o "},
        {"capital ring: O", kFullStop, {2, 8, 24, 25}, "O "},
        {"narrow tall ring: the class's O, never a zero", kFullStop, {2, 8, 15, 25}, "O "},
        {"a zero's own class in an o's box stays a zero", "0 ", {2, 15, 17, 17}, "0 "},
        {"a zero in a full stop's box", "0 ", {2, 22, 10, 10}, kFullStop},
        {"o as small as a full stop", "o ", {2, 22, 10, 10}, kFullStop},
        {"long bar: yi", kYi, {1, 15, 30, 3}, kYi},
        {"short bar in the middle: hyphen", kYi, {1, 15, 10, 3}, "- "},
        {"short bar at the foot: underscore", kYi, {1, 31, 15, 3}, "_ "},
        {"long bar at the foot: underscores", kYi, {1, 31, 30, 3}, "_ "},
        {"hyphen as long as yi", "- ", {1, 15, 30, 3}, kYi},
        {"a Chinese face's hyphen, two thirds of an em", kYi, {1, 15, 22, 3}, "- "},
        {"tailed mark at the foot: comma", kComma, {1, 24, 6, 10}, kComma},
        {"round mark at the foot: period", kComma, {1, 27, 6, 6}, ". "},
        {"period with a tail", ". ", {1, 24, 6, 10}, kComma},
        {"period a little taller than wide, yet low", kComma, {1, 27, 4, 7}, ". "},
        {"mark at the top: apostrophe", kComma, {1, 1, 6, 10}, kRightQuote},
        {"ASCII comma stays ASCII", ", ", {1, 24, 6, 10}, ", "},
        {"an opening quote at the foot: period", "\xA1\xAE", {1, 27, 6, 6}, ". "},
        {"an opening quote at the top stays", "\xA1\xAE", {1, 1, 6, 10}, "\xA1\xAE"},
        {"an apostrophe at the foot with a tail: comma", "' ", {1, 24, 6, 10}, kComma},
        {"a straight stroke at the top: the typewriter's apostrophe", kComma, {1, 1, 3, 10}, "' "},
        {"an apostrophe's class, straight at the top", "' ", {1, 1, 3, 10}, "' "},
        {"an apostrophe's class, curled at the top", "' ", {1, 1, 6, 10}, kRightQuote},
        {"ASCII comma without a tail: period", ", ", {1, 27, 6, 6}, ". "},
        {"enumeration comma at the foot", kEnumerationComma, {1, 24, 8, 8}, kEnumerationComma},
        {"enumeration comma at the top: grave accent", kEnumerationComma, {1, 1, 8, 8}, "` "},
        {"lower-case c", "c ", {1, 15, 16, 18}, "c "},
        {"upper-case C", "c ", {1, 8, 22, 25}, "C "},
        {"open ring below a letter's height: full stop", "c ", {2, 22, 10, 10}, kFullStop},
        {"upper-case answer, lower-case box", "S ", {1, 15, 16, 18}, "s "},
        {"a Chinese character stays", kTian, {1, 1, 32, 32}, kTian},
        {"a letter without look-alike stays", "a ", {1, 15, 16, 18}, "a "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickLookAlike(c.label, c.box, kLine), c.picked) << c.name;
    // Default metrics carry no character height to measure against, so the label comes back
    // unchanged, although this very box makes it an O on the known line.
    EXPECT_EQ(PickLookAlike(kFullStop, {2, 8, 24, 25}, LineMetrics{}), kFullStop) << "no line: as answered";
    // A line of Latin only, its character height an ascender's, in a face
    // whose x-height is three quarters of it: the top tells the case.
    const LineMetrics latin{24, 0, 24};
    // Height alone would mislead here: 18 of 24 is 0.75, about what a capital takes of the mixed
    // line (25 of 34 is 0.74). The box starting at row 7 instead of 0 makes it lower case.
    EXPECT_EQ(PickLookAlike("S ", {1, 7, 14, 18}, latin), "s ");
    EXPECT_EQ(PickLookAlike("s ", {1, 0, 16, 24}, latin), "S ");
    EXPECT_EQ(PickLookAlike("O ", {1, 7, 16, 18}, latin), "o ");
}

// The round ring's class, labelled as the full stop, answers for a ring
// letter in a letter's box (a Ming face's round o), and for the full stop in
// a mark's; other answers stand.
TEST(BoxTests, AFullStopsAnswerInALettersBox)
{
    EXPECT_EQ(AnswerInBox(kFullStop, {2, 22, 10, 10}, kLine), kFullStop);
    EXPECT_EQ(AnswerInBox(kFullStop, {2, 15, 17, 18}, kLine), "o ");
    EXPECT_EQ(AnswerInBox(kFullStop, {2, 8, 24, 25}, kLine), "O ");
    // The same box takes an O and refuses a full stop. The ring's answer therefore has to be
    // turned into the letter before its fit is judged, or a round O would be thrown out with the
    // label it came under.
    EXPECT_TRUE(BoxCanHold("O ", {2, 8, 24, 25}, kLine));
    EXPECT_FALSE(BoxCanHold(kFullStop, {2, 8, 24, 25}, kLine)) << "the full stop itself does not fit";
    EXPECT_EQ(AnswerInBox(kFullStop, {2, 8, 15, 25}, kLine), "O ") << "never a zero: the zero's own class tells it";
    // Only the full stop's label is rewritten at this stage; a zero passes through even in a box
    // of an o's size.
    EXPECT_EQ(AnswerInBox("0 ", {2, 15, 17, 18}, kLine), "0 ") << "picked later, as every ring letter";
    // A label outside the ring's class comes back as it went in.
    EXPECT_EQ(AnswerInBox(kTian, {1, 1, 32, 32}, kLine), kTian);
}

// BoxCanHold rejects an answer whose shape could not fill the box on this line. Besides the box it
// weighs how the ink is divided and, for some flat characters, how sure the reading was.
TEST(BoxTests, AnswersABoxCannotHold)
{
    struct Case {
        const char* name;
        std::string label;
        cv::Rect box;
        bool fits;
        // Height in pixels of the largest connected piece of ink. A piece of 9 in a box 20 tall
        // means that small marks were joined into one box, so a whole character is refused; 32 of
        // 32 is accepted. An i still passes with a stem of 20 in 27.
        int largestPiece = 0;  // not known
        // True when the ink falls into pieces side by side. That rules out a letter, a sign or a
        // ligature, but not a Chinese character, which may consist of separate left and right
        // parts.
        bool apart = false;
        // Smaller is surer. The default is a weak reading, so rows that leave it out get no
        // benefit from sureness.
        double distance = 1.0;  // the classifier's, not calibrated
    };
    const std::string kKou = "\xBF\xDA";
    const Case cases[] = {
        {"Chinese in a whole character's box", kTian, {0, 0, 32, 32}, true},
        {"Chinese of strokes apart, one as tall as the box", kTian, {0, 0, 30, 32}, true, 32},
        {"Chinese over a full stop and a closing quote", kTian, {0, 7, 32, 20}, false, 9},
        {"a sign over a full stop and a closing quote", "# ", {0, 7, 32, 20}, false, 9},
        {"a digit and a point side by side", "L ", {0, 5, 25, 29}, false, 29, true},
        {"a Chinese character of two parts apart", kTian, {0, 0, 32, 32}, true, 32, true},
        {"i of a dot and a stem", "i ", {0, 5, 5, 27}, true, 20},
        {"a double quote of two strokes", "\xA1\xB1", {0, 2, 11, 9}, true, 9},
        {"Chinese in a digit's narrow box", kTian, {0, 5, 12, 25}, false},
        {"Chinese in two lower-case letters' low box", kTian, {0, 15, 30, 17}, false},
        {"yi is long and flat", kYi, {0, 15, 30, 3}, true},
        {"a Latin hyphen a third of an em long", "- ", {0, 17, 9, 3}, true},
        {"a speck at the foot as an underscore", kYi, {0, 30, 2, 1}, false},
        {"a speck as a dash", "\xA1\xAA", {0, 16, 3, 2}, false},
        {"a speck as a tilde", "~ ", {0, 16, 3, 2}, false},
        {"er as flat as a Kai face draws it", "\xB6\xFE", {0, 9, 32, 19}, true},
        {"er in an x-height box of letters", "\xB6\xFE", {0, 17, 32, 15}, false},
        {"kou as flat as a Kai face draws it, read surely", kKou, {0, 9, 25, 19}, true, 0, false, 0.03},
        {"kou as flat, read weakly", kKou, {0, 9, 25, 19}, false, 0, false, 0.3},
        {"Chinese read surely in an x-height box of letters", kTian, {0, 17, 32, 15}, false, 0, false, 0.03},
        {"full stop in a small box", kFullStop, {0, 22, 10, 10}, true},
        {"full stop in a character's box", kFullStop, {0, 0, 30, 30}, false},
        {"comma in a character's box", kComma, {0, 0, 25, 30}, false},
        {"colon as tall as a letter with an ascender", ": ", {0, 8, 6, 25}, true},
        {"full-width semicolon", "\xA3\xBB", {0, 8, 8, 27}, true},
        {"a sans face's full-width semicolon, its tail hanging low", "\xA3\xBB", {0, 6, 7, 31}, true},
        {"colon in a character's box", ": ", {0, 0, 30, 32}, false},
        {"colon in a comma's box", "\xA3\xBA", {0, 24, 6, 10}, false},
        {"bracket in a comma's box", "\xA1\xBF", {0, 24, 6, 10}, false},
        {"bracket as tall as the line", "( ", {0, 0, 8, 33}, true},
        {"a letter in any box", "A ", {0, 0, 30, 30}, true},
        {"l as tall as a capital", "l ", {0, 2, 4, 25}, true},
        {"I in a closing quote's short stroke", "I ", {0, 3, 3, 10}, false},
        {"one in a comma's box", "1 ", {0, 24, 4, 10}, false},
        {"an arrow's head a third of the line high", "\xA1\xFA", {0, 11, 32, 11}, true},
        {"an arrow in a bold yi's bar", "\xA1\xFA", {0, 13, 32, 6}, false},
        {"a ligature in a letter's box", "fi", {0, 2, 16, 25}, true},
        {"a ligature of pieces apart", "fl", {0, 2, 16, 25}, false, 25, true},
    };
    // Rows that stop after the expected result run with the defaults: piece height unknown,
    // nothing apart, distance 1.0.
    for (const Case& c : cases)
        EXPECT_EQ(BoxCanHold(c.label, c.box, kLine, c.largestPiece, c.apart, c.distance), c.fits) << c.name;
    // The same narrow box is refused for the same character on the known line; without a line
    // height there is nothing to call it narrow against.
    EXPECT_TRUE(BoxCanHold(kTian, {0, 5, 12, 25}, LineMetrics{})) << "no line: anything fits";
}

// A mark's reading stands, however far, in a box as small as a full stop
// at the line's foot; nowhere else and for nothing else.
TEST(BoxTests, ASmallMarkAtTheFootStands)
{
    struct Case {
        const char* name;
        std::string label;
        cv::Rect box;
        bool stands;
    };
    // Place and size must both fit. Boxes ending at row 33 or 34 are at the foot, and one ending
    // at 12 is not. At the foot, a height of 10 or 11 stands, while 4 is too small and 24 too
    // tall. An o passes because in such a box it is read as a full stop, as PickLookAlike does.
    const Case cases[] = {
        {"full stop at the foot", kFullStop, {0, 24, 10, 10}, true},
        {"o in a full stop's box is one", "o ", {0, 24, 10, 10}, true},
        {"comma at the foot", kComma, {0, 22, 6, 11}, true},
        {"in a quote's place", kFullStop, {0, 2, 10, 10}, false},
        {"a letter", "e ", {0, 24, 10, 10}, false},
        {"a Chinese character", kTian, {0, 24, 10, 10}, false},
        {"a speck lower than a point", kFullStop, {0, 29, 4, 4}, false},
        {"a box as tall as a letter", kFullStop, {0, 10, 10, 24}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmallMarkStands(c.label, c.box, kLine), c.stands) << c.name;
    // The first row's box and label, but with no line there is no foot to stand at, so the
    // exception is not granted. Here the missing line means no, whereas BoxCanHold answers yes.
    EXPECT_FALSE(SmallMarkStands(kFullStop, {0, 24, 10, 10}, LineMetrics{})) << "no line";
}

// Letters and digits weigh as much as Chinese characters read as surely,
// except in a box too low for any letter, where a mark stays in the running;
// a Chinese reading of half a character's width counts as less sure.
TEST(BoxTests, DistancesAreCalibratedForTheLattice)
{
    // The letter box is 20 tall and ends at row 32; the mark box is 10 tall and reaches the foot
    // at row 34.
    const cv::Rect letterBox{0, 12, 14, 20}, markBox{0, 24, 8, 10};
    // Lower distances win, so a lowered one favours the letter. Only the direction is checked,
    // which leaves the factor free to be tuned; the exact comparisons below mean that the distance
    // is not touched at all.
    EXPECT_LT(CalibratedDistance("a ", 0.2, letterBox, kLine), 0.2);
    EXPECT_LT(CalibratedDistance("7 ", 0.2, letterBox, kLine), 0.2);
    EXPECT_LT(CalibratedDistance("% ", 0.2, letterBox, kLine), 0.2);
    // Were the e lowered here as well, it would beat a full stop read equally well in the same
    // box, whose distance stays at 0.2.
    EXPECT_DOUBLE_EQ(CalibratedDistance("e ", 0.2, markBox, kLine), 0.2) << "a full stop's box";
    EXPECT_DOUBLE_EQ(CalibratedDistance(kTian, 0.2, {0, 0, 32, 32}, kLine), 0.2);
    EXPECT_DOUBLE_EQ(CalibratedDistance(kFullStop, 0.2, markBox, kLine), 0.2);
    EXPECT_DOUBLE_EQ(CalibratedDistance(". ", 0.2, markBox, kLine), 0.2) << "marks keep theirs";
    // A box 18 wide and 32 tall may hold just one part of a wider character, so its distance is
    // raised and the reading of the whole can win.
    EXPECT_GT(CalibratedDistance(kTian, 0.2, {0, 0, 18, 32}, kLine), 0.2) << "half a character's width";
    // The character is flat by nature: a height of 3 does not count against it, and its width of
    // 30 is that of a whole character.
    EXPECT_DOUBLE_EQ(CalibratedDistance(kYi, 0.2, {0, 15, 30, 3}, kLine), 0.2);
}
