// Choices among the readings boxes leave open, by a character's neighbours
// on its line and by the page's lines, on a line whose characters are 34
// pixels tall.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ocr/choose/Choices.h"
#include "tests/ocr/recognise/LineFixture.h"

namespace {

// A line written as read: each character as its label, "[ab...]" a
// character read as a whose box leaves b... open, "<ab...>" one whose
// classifier scores b... as close as a (tied), a space a word space
// before the next character. GBK passes through, two bytes a character.
// Boxes stand side by side, as tall as a lower-case letter.
std::vector<CharacterReading> Line(const std::string& written)
{
    const auto label = [](char c) { return std::string{c, ' '}; };
    std::vector<CharacterReading> line;
    bool space = false;
    for (size_t i = 0; i < written.size();) {
        CharacterReading c;
        if (written[i] == ' ') {
            space = true;
            ++i;
            continue;
        }
        if (written[i] == '[' || written[i] == '<') {
            const size_t end = written.find(written[i] == '[' ? ']' : '>', i);
            c.label = label(written[i + 1]);
            for (size_t k = i + 2; k < end; ++k)
                c.alike.push_back(label(written[k]));
            if (written[i] == '<')
                c.tied = c.alike;
            i = end + 1;
        } else if (uint8_t(written[i]) >= 0x81) {
            c.label = written.substr(i, 2);
            i += 2;
        } else {
            c.label = label(written[i++]);
        }
        c.box = cv::Rect(int(line.size()) * 20, 10, 16, 22);
        c.spaceBefore = space;
        space = false;
        line.push_back(c);
    }
    return line;
}

} // namespace

// Only a character whose box leaves another reading open changes, and only
// to one of those readings: text read right stays as it was read.
TEST(Choices, NeighboursChooseAmongTheReadingsABoxLeavesOpen)
{
    struct Case {
        const char* name;
        std::string read, wanted;  // GBK
    };
    const Case cases[] = {
        {"phone number", "0[l1]0-6275804[l1]", "010-62758041"},
        {"a run of ones after a digit", "7-7[l1][l1][l1]", "7-7111"},
        {"a run of ones before a digit", "[l1][l1][l1]0", "1110"},
        {"a run alone is ones", "978-7-[l1][l1][l1]-0 2025\xC4\xEA[l1][l1]\xD4\xC2", "978-7-111-0 2025\xC4\xEA" "11\xD4\xC2"},
        // Boxes here stand close: a full-width class's colon among them is ASCII.
        {"year and time in Chinese", "2[oO0]26\xC4\xEA" "9\xA3\xBA[o0][o0]", "2026\xC4\xEA" "9:00"},
        {"zeros after a digit", "1[o0][o0]", "100"},
        {"a word's zero", "Pyth[0o]n", "Python"},
        {"a word's one, the letter nearest", "He[1l]lo pr[1il]nt", "Hello print"},
        {"a word's zero before a letter that is open too", "Hell[0o]World", "HelloWorld"},
        {"l before capitals is I", "[lI]SBN978", "ISBN978"},
        {"I between lower-case letters is l", "he[Il]p", "help"},
        {"between cases, as read", "User[Il]D", "UserID"},
        {"a version's digit at the word's end stays", "v[1l].2.7", "v1.2.7"},
        {"a sure digit ending a word stays", "sha1 file1.txt", "sha1 file1.txt"},
        {"a word's ends tied between the kinds are letters",
         "<1l>og-<1l>eve<1l> manua<1l>.htm<1l> d<1l><1l> C<0o>ntr<0o>", "log-level manual.html dll Contro"},
        {"a word's end the classifier prefers a digit in stays", "file[1l] sha[1l]", "file1 sha1"},
        {"a code in capitals keeps its end", "ID<1l> SHA<1l>", "ID1 SHA1"},
        {"a word after a number and a point starts as read", "run1.<1l>og", "run1.log"},
        {"short codes keep their ends", "x[1l] [1l]x", "x1 1x"},
        {"a lone small l is the digit one", "4\xD4\xC2[l1]\xC8\xD5 [l1]", "4\xD4\xC2" "1\xC8\xD5 1"},
        {"a stroke beside a sure digit is a number's", "[l1]0:05 [I1]5", "10:05 15"},
        {"formulas keep their ends", "H2[O0] C[O0]2", "H2O CO2"},
        {"zeros drawn as rings between a code's digits", "E[1l][O0][O0]73 E1[O0][O0]5", "E10073 E1005"},
        {"rings after a letter stay", "A[O0][O0]7", "AOO7"},
        {"a ring after a digit is a zero", "3[O0] 4[o0]", "30 40"},
        {"a time's and a price's ring after a colon or a point",
         "[O0]9\xA3\xBA" "00 11:3[O0] 4.5[O0]", "09:00 11:30 4.50"},
        {"a ring alone by a point and a digit", "[O0].38 1.[O0] [O0].K", "0.38 1.0 O.K"},
        {"a hexadecimal number", "[o0]x[l1]F", "0x1F"},
        {"an ordinal", "[l1]st 2[2Z]nd", "1st 22nd"},
        {"nothing open, nothing changes", "He1lo A1024 K1 0K In IBM II 3] \xC4\xEAl\xC8\xD5", "He1lo A1024 K1 0K In IBM II 3] \xC4\xEAl\xC8\xD5"},
        {"thousands' commas", "8\xA3\xAC" "450\xD4\xAA 1\xA3\xAC" "250\xA3\xAC" "000", "8,450\xD4\xAA 1,250,000"},
        {"a comma between digits, a point where one is open", "38\xA3\xAC" "50", "38,50"},
        {"a number's first of two points, a comma open", "3[.,]000.00 1.280.00 2[.,]3.1", "3,000.00 1.280.00 2.3.1"},
        {"two single quotes as a double one", "\xA1\xAE\xA1\xAE\xC4\xEA\xA1\xAF\xA1\xAF", "\xA1\xB0\xC4\xEA\xA1\xB1"},
        {"one quote of each kind stays", "\xA1\xAE\xC4\xEA\xA1\xAF", "\xA1\xAE\xC4\xEA\xA1\xAF"},
        {"a double quote's strokes of both kinds: it opens, then closes what opened",
         "\xA1\xAF\xA1\xAE\xC4\xEA\xA1\xAF\xA1\xAE \xA1\xAE\xA1\xAF\xC4\xEA\xA1\xB1",
         "\xA1\xB0\xC4\xEA\xA1\xB1\xA1\xB0\xC4\xEA\xA1\xB1"},
    };
    for (const Case& c : cases) {
        std::string wanted;  // the pipeline's text has no word spaces
        for (const char ch : c.wanted)
            if (ch != ' ')
                wanted += ch;
        EXPECT_EQ(ChooseReadingsByNeighbours(Line(c.read), kLine), wanted) << c.name;
    }
}

// Quotes drawn as strokes: two straight ones, or a straight one beside a
// slightly curled one, are the typewriter's double quote.
TEST(Choices, QuotesDrawnAsStrokesAreADoubleQuote)
{
    const std::string rq = "\xA1\xAF";
    EXPECT_EQ(ChooseReadingsByNeighbours(Line("''ls''"), kLine), "\"ls\"");
    EXPECT_EQ(ChooseReadingsByNeighbours(Line("'" + rq + "ls" + rq + "'"), kLine), "\"ls\"");
    EXPECT_EQ(ChooseReadingsByNeighbours(Line("' 'ls"), kLine), "''ls") << "a space between: two apostrophes";
    const std::string an = "\xB0\xB2", zhuang = "\xD7\xB0";  // 安装, in curly quotes drawn thin
    EXPECT_EQ(ChooseReadingsByNeighbours(Line("'" + rq + an + zhuang + rq + "'"), kLine),
              "\xA1\xB0" + an + zhuang + "\xA1\xB1");
}

// A point or a comma, by the digits and letters round it, where its box
// leaves the other open.
TEST(Choices, APointOrACommaByWhatStandsRoundIt)
{
    // A point the comma's box leaves open.
    std::vector<CharacterReading> price = Line("38\xA3\xAC" "50 example\xA3\xAC" "org");
    price[2].alike = {". "};
    price[12].alike = {". "};
    EXPECT_EQ(ChooseReadingsByNeighbours(price, kLine), "38.50example.org");
    // A full-width comma between digits keeps its em (the first, second):
    // only a comma the digits stand close round is a number's.
    std::vector<CharacterReading> items = Line("\xB5\xDA" "1\xA3\xAC" "2\xCC\xF5");  // 第1，2条
    for (size_t k = 3; k < items.size(); ++k)
        items[k].box.x += 16;
    EXPECT_EQ(ChooseReadingsByNeighbours(items, kLine), "\xB5\xDA" "1\xA3\xAC" "2\xCC\xF5");
    // A full-width comma open on a point that a number's second point follows.
    std::vector<CharacterReading> amount = Line("3.000.00");
    amount[1].alike = {"\xA3\xAC"};
    EXPECT_EQ(ChooseReadingsByNeighbours(amount, kLine), "3,000.00");
    // A point stands on the baseline of the letter before it, where a
    // comma's tail hangs below it.
    std::vector<CharacterReading> ends = Line("data\xA3\xAC\xA1\xB1 data\xA3\xAC \xC4\xEA");
    ends[4].alike = {". "};
    ends[4].box = {80, 24, 6, 8};
    ends[10].alike = {". "};
    ends[10].box = {200, 26, 6, 10};
    EXPECT_EQ(ChooseReadingsByNeighbours(ends, kLine), "data.\xA1\xB1" "data\xA3\xAC\xC4\xEA");
    // A point that opens a name's part, set close to what follows; a comma
    // before a word after a space stays.
    std::vector<CharacterReading> name = Line("run2\xA3\xAClog \xC4\xEA\xA3\xAC sync");
    name[4].alike = {". "};
    name[9].alike = {". "};
    for (size_t k = 10; k < name.size(); ++k)
        name[k].box.x += 20;  // the full-width comma's blank
    EXPECT_EQ(ChooseReadingsByNeighbours(name, kLine), "run2.log\xC4\xEA\xA3\xACsync");
    // A point set close between a letter and a digit ends an abbreviation
    // before its number; a comma after a letter with a space after it stays
    // a comma (in its Latin form).
    std::vector<CharacterReading> numbered = Line("NO\xA3\xAC" "0027315 A\xA3\xAC 5");
    numbered[2].alike = {". "};
    numbered[12].alike = {". "};
    EXPECT_EQ(ChooseReadingsByNeighbours(numbered, kLine), "NO.0027315A,5");
}

// A letter alone among Chinese characters and digits whose box leaves a
// Chinese character open is that character; beside a letter, or with
// nothing Chinese open, it stays.
TEST(Choices, ALetterAloneAmongChineseIsTheCharacterItsBoxLeavesOpen)
{
    const std::string ri = "\xC8\xD5";  // 日
    struct Lone {
        const char* name;
        std::string read;
        size_t open;
        std::string wanted;
    };
    const Lone lones[] = {
        {"between Chinese characters", "\xB3\xF6\xC9\xFAH\xC6\xDA", 2, "\xB3\xF6\xC9\xFA" + ri + "\xC6\xDA"},
        {"between digits", "15H10", 2, "15" + ri + "10"},
        {"beside a letter", "THE", 1, "THE"},
        {"nothing Chinese open", "X\xB9\xE2", std::string::npos, "X\xB9\xE2"},
    };
    for (const Lone& l : lones) {
        std::vector<CharacterReading> line = Line(l.read);
        if (l.open != std::string::npos)
            line[l.open].alike = {ri};
        EXPECT_EQ(ChooseReadingsByNeighbours(line, kLine), l.wanted) << l.name;
    }
    // The same where the character lies only as near as the letter's own
    // distance (ChineseOfALetter).
    std::vector<CharacterReading> date = Line("14H\xC1\xAA");
    date[2].chinese = ri;
    EXPECT_EQ(ChooseReadingsByNeighbours(date, kLine), "14" + ri + "\xC1\xAA");
    // A Chinese character read beside a number, a digit open on its box, is
    // the number's unit (14日); enclosed by digits it is one of them.
    std::vector<CharacterReading> unit = Line("14" + ri + " 2" + ri + "5");
    unit[2].alike = {"0 ", "8 "};
    unit[4].alike = {"0 "};
    EXPECT_EQ(ChooseReadingsByNeighbours(unit, kLine), "14" + ri + "205");
}

// A ring well below the line's small letters is a full stop set in the
// middle of the line; as tall as they are, an o.
TEST(Choices, ARingBelowTheSmallLettersIsAFullStop)
{
    for (const auto& [height, wanted] : {std::pair{12, std::string("dev.cn\xA1\xA3")}, std::pair{20, std::string("dev.cno")}}) {
        std::vector<CharacterReading> line = Line("dev.cno");
        line.back().box.height = height;
        EXPECT_EQ(ChooseReadingsByNeighbours(line, kLine), wanted) << height << " px";
    }
}

// The full-width marks that share a class with their ASCII forms: one set
// close to the character after it (an opening bracket: before it) is ASCII;
// one with a full-width blank takes the language around it, but among
// Chinese a colon spaced as one after a Latin label and a mark set away from
// both its neighbours keep their full-width form.
TEST(Choices, AMarksFormByItsBlankAndItsLanguage)
{
    const std::string nian = "\xC4\xEA", comma = "\xA3\xAC", colon = "\xA3\xBA", open = "\xA3\xA8",
                      close = "\xA3\xA9";
    struct Case {
        const char* name;
        std::string read;
        std::vector<size_t> wide;  // characters with a full-width blank after them
        char before, after;        // the letters of the regions beside the line
        std::string wanted;
    };
    const Case cases[] = {
        {"Chinese on both sides", nian + comma + nian, {1}, 0, 0, nian + comma + nian},
        {"between Latin words", "ab" + comma + "cd", {2}, 0, 0, "ab,cd"},
        {"after a Latin word, before Chinese", "ab" + comma + nian, {2}, 0, 0, "ab" + comma + nian},
        {"after Chinese, before a Latin word", nian + colon + "cd", {1}, 0, 0, nian + colon + "cd"},
        {"a colon after a Latin word", "Note" + colon + "cd", {4}, 0, 0, "Note:cd"},
        {"a colon spaced as one after a Latin label among Chinese", nian + nian + nian + "QQ" + colon + "302", {5}, 0,
         0, nian + nian + nian + "QQ" + colon + "302"},
        {"a colon set close after a Latin label among Chinese", nian + nian + nian + "Tel" + colon + "0571", {}, 0, 0,
         nian + nian + nian + "Tel:0571"},
        {"a colon ending a region of Chinese before the value's", nian + "ID" + colon, {}, 0, 'y',
         nian + "ID" + colon},
        {"a colon ending a Latin word its region holds alone", "issues" + colon, {}, 0, 'l', "issues:"},
        {"a mark set away from the Latin word before it too, among Chinese", nian + nian + nian + nian + nian + "ab" +
         comma + "cd", {6, 7}, 0, 0, nian + nian + nian + nian + nian + "ab" + comma + "cd"},
        {"a mark set away from both words in a Latin line", "Note" + colon + "cd", {3, 4}, 0, 0, "Note:cd"},
        {"set close: ASCII whatever is around", nian + comma + nian, {}, 0, 0, nian + "," + nian},
        {"at the end of a Latin line", "abc" + comma, {}, 0, 0, "abc,"},
        {"the region before gives the letter", comma + "cd", {0}, 'b', 0, ",cd"},
        {"no region before", comma + "cd", {0}, 0, 0, comma + "cd"},
        {"brackets round Latin", nian + open + "ab" + close + nian, {0, 1, 3, 4}, 0, 0, nian + "(ab)" + nian},
        {"brackets round Chinese", "ab" + open + nian + close + "cd", {1, 2, 3, 4}, 0, 0,
         "ab" + open + nian + close + "cd"},
    };
    for (const Case& c : cases) {
        std::vector<CharacterReading> line = Line(c.read);
        for (const size_t k : c.wide)
            for (size_t i = k + 1; i < line.size(); ++i)
                line[i].box.x += 20;
        EXPECT_EQ(ChooseReadingsByNeighbours(line, kLine, c.before, c.after), c.wanted) << c.name;
    }
}

// A ring just after a digit, hanging in its upper part and much lower than
// it, is the degree sign, whatever member of the ring's class the box
// picked; a full stop, an o or a zero after a digit stay.
TEST(Choices, ARingHangingBesideADigitIsTheDegreeSign)
{
    const std::string kDegree = "\xA1\xE3";
    struct Case {
        const char* name;
        std::string before, ring;
        cv::Rect ringBox;  // beside a digit at y 10, 20 rows high
        std::string wanted;
    };
    const Case cases[] = {
        {"a small ring at the digit's top", "8 ", kFullStop, {20, 10, 8, 8}, kDegree},
        {"blurred, read as o", "8 ", "o ", {20, 10, 9, 9}, kDegree},
        {"read as a zero", "5 ", "0 ", {20, 11, 9, 9}, kDegree},
        {"a full stop at the foot", "8 ", kFullStop, {20, 24, 6, 6}, kFullStop},
        {"a Taiwanese face's full stop about the middle", "8 ", kFullStop, {20, 15, 8, 8}, kFullStop},
        {"an o on the baseline", "8 ", "o ", {20, 17, 12, 13}, "o "},
        {"a zero as tall as the digit", "5 ", "0 ", {20, 10, 13, 20}, "0 "},
        {"after a letter", "n ", kFullStop, {20, 10, 8, 8}, kFullStop},
        {"after a Chinese character", kTian, kFullStop, {20, 10, 8, 8}, kFullStop},
    };
    for (const Case& c : cases) {
        std::vector<CharacterReading> line(3);
        line[0].label = c.before;
        line[0].box = {4, 10, 14, 20};
        line[1].label = c.ring;
        line[1].box = c.ringBox;
        line[1].alike = {"0 "};
        line[2].label = "C ";
        line[2].box = {32, 10, 16, 20};
        std::vector<LineOfCharacters> page{{line, kLine}};
        DegreeSignsAfterDigits(page);
        EXPECT_EQ(page[0].characters[1].label, c.wanted) << c.name;
        if (c.wanted == kDegree)
            EXPECT_TRUE(page[0].characters[1].alike.empty()) << c.name << ": nothing else is left open";
    }
}

// A face that draws the degree Celsius sign narrow prints a ring and a C:
// after a digit they are the one sign where their joined box reads as it.
TEST(Choices, ARingAndACReadTogetherAsCelsiusAreOneSign)
{
    const std::string kDegree = "\xA1\xE3", kCelsius = "\xA1\xE6";
    struct Case {
        const char* name;
        std::string joined, after;
        bool spaceBefore;
        std::vector<std::string> wanted;
    };
    const Case cases[] = {
        {"the joined box reads as the sign", kCelsius, "C ", false, {"8 ", kCelsius}},
        {"read with a small c", kCelsius, "c ", false, {"8 ", kCelsius}},
        {"the joined box reads otherwise", "G ", "C ", false, {"8 ", kDegree, "C "}},
        {"no joined reading", "", "C ", false, {"8 ", kDegree, "C "}},
        {"a word's blank between", kCelsius, "C ", true, {"8 ", kDegree, "C "}},
        {"not a C after the ring", kCelsius, "F ", false, {"8 ", kDegree, "F "}},
    };
    for (const Case& c : cases) {
        std::vector<CharacterReading> line(3);
        line[0].label = "8 ";
        line[0].box = {4, 10, 14, 20};
        line[1].label = kFullStop;
        line[1].box = {20, 10, 8, 8};
        line[1].withNext = c.joined;
        line[2].label = c.after;
        line[2].box = {30, 10, 16, 20};
        line[2].spaceBefore = c.spaceBefore;
        std::vector<LineOfCharacters> page{{line, kLine}};
        DegreeSignsAfterDigits(page);
        std::vector<std::string> read;
        for (const CharacterReading& r : page[0].characters)
            read.push_back(r.label);
        EXPECT_EQ(read, c.wanted) << c.name;
        if (read.size() == 2)
            EXPECT_EQ(page[0].characters[1].box, cv::Rect(20, 10, 26, 20)) << c.name << ": the two boxes joined";
    }
}

// A character alone in a table's cell, its box open to a digit, is the
// digit in a column of numbers only.
TEST(Choices, ALoneCharacterOpenToADigitInAColumnOfNumbersIsTheDigit)
{
    struct Case {
        const char* name;
        std::string over, under;  // the cells over and under it ("" none)
        cv::Rect place;           // its own cell's line
        std::string wanted;
    };
    // The column's cells stand at x 100 to 160, 60 pixels apart.
    const cv::Rect cell(100, 200, 30, 28);
    const Case cases[] = {
        {"a number over it", "22", "", cell, "0"},
        {"a number under it", "", "3", cell, "0"},
        {"letters round it", "A", "B", cell, "O"},
        {"nothing in its column", "", "", cell, "O"},
        {"the number out of reach", "22", "", cell + cv::Point(0, 120), "O"},
        {"the number in another column", "22", "", cell + cv::Point(200, 0), "O"},
    };
    for (const Case& c : cases) {
        std::vector<LineOfCharacters> lines;
        std::vector<cv::Rect> places;
        lines.push_back({Line("[O0]"), kLine});
        places.push_back(c.place);
        if (!c.over.empty()) {
            lines.push_back({Line(c.over), kLine});
            places.push_back({100, 140, 40, 28});
        }
        if (!c.under.empty()) {
            lines.push_back({Line(c.under), kLine});
            places.push_back({100, 260, 20, 28});
        }
        DigitsInColumnsOfNumbers(lines, places);
        EXPECT_EQ(lines[0].characters[0].label, c.wanted + " ") << c.name;
    }
    // A sure letter, and a line of more than one character, stay.
    std::vector<LineOfCharacters> lines{{Line("O"), kLine}, {Line("[O0]K"), kLine}, {Line("22"), kLine}};
    DigitsInColumnsOfNumbers(lines, {cell, cell + cv::Point(0, 60), cell - cv::Point(0, 60)});
    EXPECT_EQ(lines[0].characters[0].label, "O ");
    EXPECT_EQ(lines[1].characters[0].label, "O ");
}

// A page whose l between letters read mostly as ones: its face draws them
// alike, and a word's first or last stroke is read as the word makes it.
TEST(Choices, AFaceDrawingLAsOne)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool alike;
    };
    const Case cases[] = {
        {"l between letters read as ones", {"too1kit he1p", "samp1e"}, true},
        {"read as l", {"toolkit help", "samp1e"}, false},
        {"too few to tell", {"too1kit he1p"}, false},
        {"ones in numbers tell nothing", {"2011 1100", "2019 he1p"}, false},
    };
    for (const Case& c : cases) {
        std::vector<LineOfCharacters> page;
        for (const std::string& text : c.lines)
            page.push_back({Line(text), kLine});
        OnesDrawnAsL(page);
        for (const LineOfCharacters& line : page)
            EXPECT_EQ(line.metrics.onesLikeL, c.alike) << c.name;
    }
    LineMetrics alike = kLine;
    alike.onesLikeL = true;
    EXPECT_EQ(ChooseReadingsByNeighbours(Line("too[1l] [1l]og-[1l]eve[1l] v[1l].2 ID[1l]"), alike), "toollog-levelv1.2ID1");
}

// A letter whose two cases share a shape takes its case from its height
// against the line's small letters, wherever it stands in the word.
TEST(Choices, CaseByTheLinesSmallLetters)
{
    // Too few small letters of one height: their tops against a tall
    // letter's tell (two eggs in a Kai face, its x-height near a capital's
    // share of the line's height).
    for (const auto& [tallW, wanted] : {std::pair{false, "twoegg"}, std::pair{true, "tWoegg"}}) {
        std::vector<CharacterReading> line = Line("t[Ww][Oo]egg");
        for (size_t k = 0; k < line.size(); ++k) {
            line[k].box.y = k == 0 || (k == 1 && tallW) ? 4 : 10;
            line[k].box.height = 25;
        }
        EXPECT_EQ(ChooseReadingsByNeighbours(line, kLine), wanted) << wanted;
    }
    for (const auto& [read, wanted] : {std::pair{"[cC]trl+[sS]ave a[Ss]", "Ctrl+Saveas"},
                                       {"[Cc]ode a[Ss]", "codeas"}}) {
        std::vector<CharacterReading> line = Line(read);
        for (CharacterReading& c : line)
            if (!c.alike.empty() && std::isupper(static_cast<unsigned char>(c.alike[0][0]))) {
                c.box.y -= 9;  // a capital, 1.4 times the small letters
                c.box.height += 9;
            }
        EXPECT_EQ(ChooseReadingsByNeighbours(line, kLine), wanted) << read;
    }
    // A line of capitals and digits alone (a size, a part number): a box
    // whose top stands well below theirs is small, one with them a capital.
    // The line's height is theirs, so that the box's height cannot tell.
    const LineMetrics capitals{26, 4, 29};
    for (const auto& [top, wanted] : {std::pair{10, "M6x20"}, std::pair{4, "M6X20"}, std::pair{6, "M6X20"}}) {
        std::vector<CharacterReading> line = Line("M6[Xx]20");
        for (CharacterReading& c : line) {
            c.box.y = 4;
            c.box.height = 26;
        }
        line[2].box.y = top;
        line[2].box.height = 30 - top;
        EXPECT_EQ(ChooseReadingsByNeighbours(line, capitals), wanted) << top;
    }
}

// A rule at the foot of a line (a form's blank) is as many underscores as
// it spans half ems, however it was cut into boxes; the em is the pitch of
// the line's Chinese characters (here 36, wider than their 34 rows).
TEST(Choices, ARuleAtTheFootIsUnderscoresOfHalfAnEm)
{
    const std::string kBen = "\xB1\xBE", kRen = "\xC8\xCB", kRi = "\xC8\xD5";
    struct Case {
        const char* name;
        std::vector<cv::Rect> rule;
        std::string wanted;
    };
    const Case cases[] = {
        {"four ems in one box", {{80, 30, 144, 3}}, std::string(8, '_')},
        {"four ems cut in two", {{80, 30, 71, 3}, {152, 30, 72, 3}}, std::string(8, '_')},
        {"half an em", {{80, 30, 17, 3}}, "_"},
        {"less than a quarter em", {{80, 30, 6, 3}}, "_"},
    };
    for (const Case& c : cases) {
        std::vector<CharacterReading> line = {{kBen, {0, 1, 32, 32}}, {kRen, {36, 1, 32, 32}}};
        for (const cv::Rect& r : c.rule)
            line.push_back({"_ ", r});
        line.push_back({kRi, {240, 1, 30, 32}});
        EXPECT_EQ(ChooseReadingsByNeighbours(line, kLine), kBen + kRen + c.wanted + kRi) << c.name;
    }
}

// A dash is told from yi against the page's own yi: a thinner rule in a
// Song or Kai face, set lower in a sans face; never where the page's bars
// only vary as one face's yi do, nor without another bar to tell it by.
TEST(Choices, DashesAreToldFromThePagesYi)
{
    const std::string kDash = "\xA1\xAA";
    struct Bar {
        int y, height;
        bool dash;
    };
    struct Case {
        const char* name;
        std::vector<Bar> first, second;  // two lines' bars
    };
    const Case cases[] = {
        {"a Song face's thin rules", {{14, 4, false}, {14, 4, false}, {15, 4, false}}, {{16, 2, true}, {16, 2, true}}},
        {"a sans face's rules at the middle", {{13, 3, false}, {13, 3, false}, {14, 3, false}},
         {{18, 3, true}, {18, 3, true}}},
        {"one face's yi as they vary", {{13, 3, false}, {14, 4, false}, {15, 4, false}}, {{15, 3, false}}},
        {"of two bars, the one half as thick", {{14, 4, false}}, {{16, 2, true}}},
        {"of two bars, not the lower one alone", {{13, 3, false}}, {{18, 3, false}}},
        {"of two bars, the lower one a little thinner too", {{14, 5, false}}, {{19, 4, true}}},
        {"of two bars, not a thinner one as high", {{14, 5, false}}, {{15, 4, false}}},
        {"one bar is yi", {}, {{16, 2, false}}},
    };
    for (const Case& c : cases) {
        std::vector<LineOfCharacters> page(2);
        for (size_t l = 0; l < 2; ++l) {
            page[l].metrics = kLine;
            int x = 0;
            for (const Bar& b : l == 0 ? c.first : c.second) {
                page[l].characters.push_back({kYi, {x, b.y, 30, b.height}});
                x += 34;
            }
        }
        ReadDashesAmongBars(page);
        for (size_t l = 0; l < 2; ++l) {
            const std::vector<Bar>& bars = l == 0 ? c.first : c.second;
            for (size_t k = 0; k < bars.size(); ++k)
                EXPECT_EQ(page[l].characters[k].label, bars[k].dash ? kDash : kYi) << c.name << ", line " << l
                                                                                   << ", bar " << k;
        }
    }
}

// Two thin bars an em wide, however each was read (a Song face's dash is as
// long as its yi, a third as thick), are a sentence's double dash; two yi of
// a heavy stroke each (one by one), a hyphen pair (an option's --), one bar
// alone and three in a row keep their readings.
TEST(Choices, TwoBarsOfAnEmSideBySideAreADoubleDash)
{
    const std::string kDash = "\xA1\xAA", kBen = "\xB1\xBE", kRen = "\xC8\xCB";
    struct Case {
        const char* name;
        std::vector<CharacterReading> bars;
        std::string wanted;
    };
    const Case cases[] = {
        {"two yi, a heavy stroke each (one by one)", {{kYi, {72, 15, 28, 5}}, {kYi, {105, 15, 28, 5}}}, kYi + kYi},
        {"two thin bars read as yi", {{kYi, {72, 15, 28, 3}}, {kYi, {105, 15, 28, 3}}}, kDash + kDash},
        {"a hyphen and a dash, one rule cut in two", {{"- ", {72, 18, 25, 2}}, {kDash, {98, 18, 26, 2}}}, kDash + kDash},
        {"an option's hyphens", {{"- ", {72, 16, 11, 3}}, {"- ", {85, 16, 11, 3}}}, "--"},
        {"one bar", {{kYi, {72, 15, 28, 3}}}, kYi},
        {"three bars", {{kYi, {72, 15, 28, 3}}, {kYi, {105, 15, 28, 3}}, {kYi, {138, 15, 28, 3}}}, kYi + kYi + kYi},
    };
    for (const Case& c : cases) {
        std::vector<CharacterReading> line = {{kBen, {0, 1, 32, 32}}, {kRen, {36, 1, 32, 32}}};
        line.insert(line.end(), c.bars.begin(), c.bars.end());
        line.push_back({kBen, {line.back().box.br().x + 4, 1, 32, 32}});
        EXPECT_EQ(ChooseReadingsByNeighbours(line, kLine), kBen + kRen + c.wanted + kBen) << c.name;
    }
}

// A bar read as yi between two numerals is a range's dash (9:00—17:00);
// beside a Chinese character it stays yi.
TEST(Choices, ABarBetweenNumeralsIsARangesDash)
{
    const std::string kDash = "\xA1\xAA", nian = "\xC4\xEA";
    struct Case {
        const char* name;
        std::string read, wanted;
    };
    const Case cases[] = {
        {"between times", "9:00" + kYi + "17:00", "9:00" + kDash + "17:00"},
        {"after a numeral, before Chinese", "3" + kYi + nian, "3" + kYi + nian},
        {"after Chinese, before a numeral", nian + kYi + "3", nian + kYi + "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseReadingsByNeighbours(Line(c.read), kLine), c.wanted) << c.name;
}

// A times sign whose box leaves the capital X open is a number's check
// letter where it ends the number, and stays the sign between numbers.
TEST(Choices, ATimesSignEndingANumberIsItsCheckLetter)
{
    const std::string times = "\xA1\xC1";
    const auto line = [&](const std::string& before, const std::string& after) {
        std::vector<CharacterReading> read = Line(before + times + after);
        read[before.size()].alike = {"X "};
        return read;
    };
    EXPECT_EQ(ChooseReadingsByNeighbours(line("41010219920813402", ""), kLine), "41010219920813402X");
    EXPECT_EQ(ChooseReadingsByNeighbours(line("3", "4"), kLine), "3" + times + "4") << "a product";
    EXPECT_EQ(ChooseReadingsByNeighbours(Line("12" + times), kLine), "12" + times) << "no X open";
}

// An O the face draws as its zero is the zero between digits of one
// number, across its points, commas and other such O's; beside a letter,
// a code's dash or a word space it stays.
TEST(Choices, AnODrawnAsTheZeroWithinANumberIsTheZero)
{
    struct Case {
        const char* name;
        const char* read;
        const char* wanted;
    };
    const Case cases[] = {
        {"between digits", "44O3O41972O3155871", "440304197203155871"},
        {"side by side, across a point", "3,6OO.O0", "3,600.00"},
        {"a date's", "2026.O3.28", "2026.03.28"},
        {"after letters", "NO.0027315", "NO.0027315"},
        {"a code's letter after a digit", "3O-1-2087", "3O-1-2087"},
        {"a word space between", "12 O5", "12O5"},
    };
    for (const Case& c : cases) {
        std::vector<CharacterReading> line = Line(c.read);
        for (CharacterReading& r : line)
            r.zeroDrawnAsO = r.label == "O ";
        EXPECT_EQ(ChooseReadingsByNeighbours(line, kLine), c.wanted) << c.name;
    }
    EXPECT_EQ(ChooseReadingsByNeighbours(Line("44O3"), kLine), "44O3") << "an O the face does not draw as its zero";
}

// A point at the middle of the letters either side of it is a middle dot
// parting a code's groups, and so is one at the middle of Chinese
// characters parting a name's; one on their foot stays a point.
TEST(Choices, APointAtTheLettersMiddleIsAMiddleDot)
{
    const std::string han = "\xBA\xB2", shi = "\xCA\xB7";  // 翰, 史: a foreign name's parts
    struct Case {
        const char* name;
        std::string before, after;
        cv::Rect point;
        std::string wanted;
    };
    const Case cases[] = {
        {"at the middle", "A ", "7 ", {19, 15, 4, 5}, "A\xA1\xA4" "7"},
        {"on the foot", "A ", "7 ", {19, 24, 4, 4}, "A.7"},
        {"at the middle of Chinese characters", han, shi, {19, 15, 4, 5}, han + "\xA1\xA4" + shi},
        {"on the foot of Chinese characters", han, shi, {19, 24, 4, 4}, han + "." + shi},
        {"after a Chinese character, before a digit", han, "7 ", {19, 15, 4, 5}, han + ".7"},
    };
    for (const Case& c : cases) {
        const std::vector<CharacterReading> line = {
            {c.before, {0, 7, 15, 21}}, {". ", c.point}, {c.after, {27, 6, 13, 22}}};
        EXPECT_EQ(ChooseReadingsByNeighbours(line, kLine), c.wanted) << c.name;
    }
}

// I against l by where its top stands: with a capital's top (LinkedIn),
// with a tall lower-case letter's (Blinked).
TEST(Choices, IAndLByTheTopsOfCapitalsAndTallLetters)
{
    for (const auto& [read, openTop, wanted] :
         {std::tuple{"Linked[lI]n", 4, "LinkedIn"}, {"B[Il]inked", 2, "Blinked"}, {"the AP[Il1] docs", 4, "theAPIdocs"},
          {"The sha[Il1] docs", 4, "Thesha1docs"}}) {
        std::vector<CharacterReading> line = Line(read);
        for (CharacterReading& c : line) {
            const char a = c.label[0];
            c.box.y = std::isupper(static_cast<unsigned char>(a)) || a == 'I' ? 14 - 10 : 14;  // capitals at 4
            if (std::string_view("bdfhkl").find(a) != std::string_view::npos)
                c.box.y = 2;  // tall letters rise above capitals
        }
        for (CharacterReading& c : line)
            if (!c.alike.empty())
                c.box.y = openTop;
        EXPECT_EQ(ChooseReadingsByNeighbours(line, kLine), wanted) << read;
    }
}

namespace {

// Switches a choice off for the scope, on again after it.
class SwitchedOff {
public:
    explicit SwitchedOff(const char* name) : m_name(name) { EXPECT_TRUE(SwitchChoice(name, false)) << name; }
    ~SwitchedOff() { SwitchChoice(m_name, true); }
    SwitchedOff(const SwitchedOff&) = delete;
    SwitchedOff& operator=(const SwitchedOff&) = delete;

private:
    const char* m_name;
};

// The first line's text once the page's choices and its own are made.
std::string FirstLineRead(std::vector<LineOfCharacters> page, const std::vector<cv::Rect>& places)
{
    ChooseOnPage(page, places);
    return ChooseReadingsByNeighbours(page[0].characters, page[0].metrics);
}

} // namespace

// A choice switched off by its name no longer decides: the reading falls to
// the choice after it in its list, or stays as read. Where two apply at
// once, the earlier one in the list decides.
TEST(Choices, AChoiceSwitchedOffLeavesItsReadingToTheNext)
{
    const std::string zhong = "\xD6\xD0", kou = "\xBF\xDA", yue = "\xD4\xC2", ri = "\xC8\xD5";
    // A small o alone among Chinese characters, whose box could be one:
    // both the full stop's and the Chinese character's choices apply.
    std::vector<CharacterReading> ring = Line("ac" + zhong + "o" + zhong);
    ring[3].box.height = 10;
    ring[3].chinese = kou;
    const cv::Rect cell(100, 200, 30, 28);
    struct Case {
        const char* choice;
        std::vector<LineOfCharacters> page;
        std::vector<cv::Rect> places;
        std::string with, without;
    };
    const Case cases[] = {
        {"number of open characters", {{Line("[l1][o0]"), kLine}}, {}, "10", "lo"},
        {"lone stroke as a digit", {{Line("4" + yue + "[l1]" + ri), kLine}}, {}, "4" + yue + "1" + ri,
         "4" + yue + "l" + ri},
        {"range between numbers", {{Line("9" + kYi + "5"), kLine}}, {}, "9\xA1\xAA" "5", "9" + kYi + "5"},
        {"full stop among small letters", {{ring, kLine}}, {}, "ac" + zhong + kFullStop + zhong,
         "ac" + zhong + kou + zhong},
        {"digits in columns of numbers", {{Line("[O0]"), kLine}, {Line("22"), kLine}},
         {cell, {100, 140, 40, 28}}, "0", "O"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstLineRead(c.page, c.places), c.with) << c.choice;
        const SwitchedOff off(c.choice);
        EXPECT_EQ(FirstLineRead(c.page, c.places), c.without) << c.choice << " switched off";
    }
    EXPECT_EQ(FirstLineRead(cases[0].page, {}), "10") << "on again after the scope";
    EXPECT_FALSE(SwitchChoice("no such choice", false));
}

// Each level's list is tried in the order it declares, its names unique
// across the levels, as switching by name needs.
TEST(Choices, EachLevelsListIsInTheDeclaredOrder)
{
    using Names = std::vector<std::string>;
    const Names run = {"lone stroke as a digit",
                       "hexadecimal number",
                       "ordinal number",
                       "number of open characters",
                       "digit beside a decimal point",
                       "open characters within a number",
                       "kind by sure neighbours in a word or code",
                       "letters open to digits between digits",
                       "case and identity of a word's letters"};
    const Names line = {"middle dot parting a code",
                        "middle dot parting a name",
                        "range between numbers",
                        "check letter ending a number",
                        "zero drawn as O within a number",
                        "comma or point within a number",
                        "thousands' comma before a decimal point",
                        "point within a name or address",
                        "point of an abbreviation before its number",
                        "point ending a Latin sentence",
                        "dash of a sentence",
                        "typewriter double quote",
                        "double quote of like single strokes",
                        "double quote of unlike single strokes",
                        "full stop among small letters",
                        "blank of a form",
                        "letter alone among Chinese",
                        "full-width mark among Latin"};
    const Names page = {"dashes among a page's bars", "degree signs after digits", "face drawing l as one",
                        "digits in columns of numbers"};
    EXPECT_EQ(ChoiceNames(ChoiceLevel::RunOfLetters), run);
    EXPECT_EQ(ChoiceNames(ChoiceLevel::Line), line);
    EXPECT_EQ(ChoiceNames(ChoiceLevel::Page), page);
    Names all = run;
    all.insert(all.end(), line.begin(), line.end());
    all.insert(all.end(), page.begin(), page.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}
