// Values typed on a form's blanks, read through the full-class template in
// the Song face it was trained on, so that what is tested is how the rules
// under and through the characters are taken out: the digits on a blank are
// read whole and a line whose value is underlined is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "ocr/frontend/DocOCR.h"
#include "tests/ocr/OcrTestSupport.h"
#include "tests/ocr/SongReading.h"

// A namespace of its own: the test files are built together.
namespace valuesonblanks {

using ocrtest::Utf32OfGbk;

constexpr int kEm = 32;
constexpr double kLineSpacing = 2.0;
constexpr int kMargin = 60;

// Lines of prose above the form, so that the page has lines enough to
// measure its print by.
const std::vector<std::u32string> kProse = {U"春天来了，山上的花都开了。我们在学校里学习语文和数学。",
                                            U"中国有很多美丽的城市，北京、上海和广州都是大城市。"};

// How a blank's rule is drawn: its thickness and how far below the
// characters' baseline its top lies (negative: through the digits' feet).
struct Blank {
    int thickness;
    int drop;
};

std::string Utf8(const std::u32string& text)
{
    return glyphs::Utf32ToUtf8(text);
}

using ocrtest::Lines;

// The line as printed: its blanks' brackets left out.
std::u32string Printed(const std::u32string& line)
{
    std::u32string out;
    for (const char32_t c : line)
        if (c != U'[' && c != U']')
            out.push_back(c);
    return out;
}

class ValuesOnBlanks : public testing::Test {
protected:
    void SetUp() override { ocrtest::OpenSongAndTemplate(song, ocr, LUMICOR_OCR_FULL_CHECK_TEMPLATE, "the full-class template"); }
    // The prose, then the form's lines in Song, each stretch in brackets
    // typed on a blank: a rule from half an em before its ink to half an em
    // after (four ems after the character before it when it holds only
    // spaces); the page then turned by tilt degrees.
    cv::Mat Form(const std::vector<std::u32string>& lines, const Blank& blank, double tilt = 0.0) const
    {
        std::u32string text;
        std::vector<std::pair<size_t, size_t>> blanks;  // [first, end) of each blank in text
        for (const std::u32string& line : kProse)
            text += line + U'\n';
        for (const std::u32string& line : lines) {
            for (const char32_t c : line) {
                if (c == U'[') {
                    text += U' ';
                    blanks.emplace_back(text.size(), 0);
                } else if (c == U']') {
                    blanks.back().second = text.size();
                    text += U' ';
                } else {
                    text.push_back(c);
                }
            }
            text += U'\n';
        }
        glyphs::Layout layout;
        layout.pixelSize = kEm;
        layout.margin = kMargin;
        layout.lineSpacing = kLineSpacing;
        std::vector<cv::Rect> boxes;
        const cv::Mat print = glyphs::RenderText(song, text, layout, &boxes);
        cv::Mat page(print.rows + 2 * kMargin, std::max(print.cols + 2 * kMargin, 1100), CV_8UC1, cv::Scalar(255));
        print.copyTo(page(cv::Rect(0, 0, print.cols, print.rows)));
        const int pitch = int(std::lround(kEm * kLineSpacing)), ascent = song.Ascent(kEm);
        for (const auto& [first, end] : blanks) {
            cv::Rect ink;
            for (size_t i = first; i < end; ++i)
                if (!boxes[i].empty())
                    ink = ink.empty() ? boxes[i] : (ink | boxes[i]);
            size_t before = first;
            while (before > 0 && boxes[before - 1].empty())
                --before;
            const int from = ink.empty() ? boxes[before - 1].br().x + kEm / 2 : ink.x - kEm / 2;
            const int to = ink.empty() ? from + 4 * kEm : ink.br().x + kEm / 2;
            const int line = int(std::count(text.begin(), text.begin() + std::ptrdiff_t(first), U'\n'));
            const int top = kMargin + line * pitch + ascent + blank.drop;
            cv::rectangle(page, cv::Rect(from, top, to - from, blank.thickness), cv::Scalar(0), cv::FILLED);
        }
        if (tilt != 0.0) {
            const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), tilt, 1.0);
            cv::warpAffine(page, page, turn, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
        }
        return page;
    }
    // The form's lines as read, after the prose's.
    std::vector<std::u32string> ReadForm(const cv::Mat& page, std::string& as)
    {
        std::string gbk;
        EXPECT_TRUE(ocr.Recognize(page, nullptr, false, gbk));
        const std::u32string read = Utf32OfGbk(gbk);
        as = Utf8(read);
        std::vector<std::u32string> lines = Lines(read);
        if (lines.size() < kProse.size())
            return {};
        lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(kProse.size()));
        return lines;
    }
    glyphs::Font song;
    CDocOCR ocr;
};

// The ways a blank is typed and photographed, each read with its values.
struct Typed {
    const char* name;
    Blank blank;
    double tilt;
};
const Typed kTyped[] = {
    {"a thin rule just under the baseline", {1, 2}, 0.0},
    {"a rule through the digits' feet", {2, -1}, 0.0},
    {"a thick rule touching the baseline", {3, 0}, 0.0},
    {"a rule under the baseline, turned 2.5 degrees", {2, 2}, 2.5},
    {"a rule through the digits' feet, turned 4 degrees", {2, -1}, -4.0},
};

// Digits without their marks, for the amount below.
std::u32string Digits(const std::u32string& text)
{
    std::u32string out;
    for (const char32_t c : text)
        if (c != U',' && c != U'.' && c != U'\u3001')
            out.push_back(c);
    return out;
}

// Dates and an amount typed on their blanks read whole, digit by digit,
// with no trace of the rules under them. (A thousands' comma whose tail
// the rule crosses is not yet told from a point: the amount's digits are
// checked without their marks.)
TEST_F(ValuesOnBlanks, DigitsTypedOnABlankReadWhole)
{
    const std::vector<std::u32string> form = {U"期限自[2025]年[1]月[21]日起至[2027]年[9]月[13]日止。",
                                              U"人民币[8,100.00]元"};
    for (const Typed& t : kTyped) {
        std::string as;
        const std::vector<std::u32string> read = ReadForm(Form(form, t.blank, t.tilt), as);
        ASSERT_EQ(read.size(), form.size()) << t.name << ": " << as;
        EXPECT_EQ(Utf8(read[0]), Utf8(Printed(form[0]))) << t.name;
        EXPECT_EQ(Utf8(Digits(read[1])), Utf8(Digits(Printed(form[1])))) << t.name << ": " << Utf8(read[1]);
    }
}

// An address typed on blanks set close between its labels, the last ending
// where the sentence's full stop begins: the labels beside the blanks'
// ends and the stop over one are not taken for characters standing on
// them, so the blanks go and leave no underscore, and the values between
// the labels read in their places. (A Chinese character whose foot stroke
// lies along the rule may still lose it: the address's characters other
// than its digits are not all asked for.)
TEST_F(ValuesOnBlanks, AValueBetweenLabelsAndBeforeAFullStopLeavesNoBlank)
{
    const std::vector<std::u32string> form = {U"房屋位于[杭州]市[西湖]区[文三路218号3幢502室]。"};
    for (const Typed& t : kTyped) {
        std::string as;
        const std::vector<std::u32string> read = ReadForm(Form(form, t.blank, t.tilt), as);
        ASSERT_EQ(read.size(), form.size()) << t.name << ": " << as;
        const std::u32string& line = read[0];
        EXPECT_EQ(line.find(U'_'), std::u32string::npos) << t.name << ": " << Utf8(line);
        for (const std::u32string part : {U"杭州市西湖区", U"218", U"502"})
            EXPECT_NE(line.find(part), std::u32string::npos) << t.name << ": " << Utf8(part) << " in " << Utf8(line);
        EXPECT_EQ(Utf8(line.substr(line.size() - 1)), "。") << t.name << ": " << Utf8(line);
    }
}

// A party's name typed on its blank is read on its line, label first; the
// line is not taken for a rule and lost. (A character whose foot stroke
// lies along a rule drawn through the baseline loses that stroke with the
// rule, so a name is not yet read whole then: most of it is asked for.)
TEST_F(ValuesOnBlanks, AnUnderlinedLineIsKept)
{
    const std::vector<std::u32string> form = {U"甲方：[上海明光贸易有限公司]", U"乙方：[北京文档相机有限公司]"};
    for (const Typed& t : kTyped) {
        std::string as;
        const std::vector<std::u32string> read = ReadForm(Form(form, t.blank, t.tilt), as);
        ASSERT_EQ(read.size(), form.size()) << t.name << ": " << as;
        for (size_t i = 0; i < form.size(); ++i) {
            const std::u32string printed = Printed(form[i]);
            EXPECT_EQ(Utf8(read[i].substr(0, 3)), Utf8(printed.substr(0, 3))) << t.name << ": " << Utf8(read[i]);
            EXPECT_LE(glyphs::CharacterErrors(printed, read[i]).Rate(), 0.4) << t.name << ": " << Utf8(read[i]);
        }
    }
}

// A label's closing bracket and colon set just before a blank, empty or
// with a value on it, read as the two marks they are, and an identity
// number's and a date's digits on their blanks read whole, no zero taken
// for the letter O.
TEST_F(ValuesOnBlanks, ALabelsBracketAndColonBeforeABlankAndTheDigitsOnItReadExactly)
{
    const std::vector<std::u32string> form = {U"出借人（甲方）：[周国华]　身份证号：[440304197203155871]",
                                              U"乙方（签字）：[]　日期：[2026.03.28]"};
    for (const Typed& t : kTyped) {
        std::string as;
        const std::vector<std::u32string> read = ReadForm(Form(form, t.blank, t.tilt), as);
        ASSERT_EQ(read.size(), form.size()) << t.name << ": " << as;
        for (const std::u32string part : {U"出借人（甲方）：", U"440304197203155871"})
            EXPECT_NE(read[0].find(part), std::u32string::npos) << t.name << ": " << Utf8(part) << " in " << Utf8(read[0]);
        for (const std::u32string part : {U"乙方（签字）：", U"2026.03.28"})
            EXPECT_NE(read[1].find(part), std::u32string::npos) << t.name << ": " << Utf8(part) << " in " << Utf8(read[1]);
    }
}

} // namespace valuesonblanks
