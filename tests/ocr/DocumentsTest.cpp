// The documents people hold under the camera, read through the tests'
// template in the Song face it was trained on, so that what is tested is the
// page's layout and the rules, not the classifier: a ruled table read row by
// row (a cell spanning rows on its first row's line), a receipt's dashed
// rules, a logo and a QR code's block, a seal over a signature, a page
// filling the frame under uneven light, a dark band at the frame's edge,
// and tokens whose look-alikes must come out as printed.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "ocr/frontend/DocOCR.h"
#include "tests/ocr/OcrTestSupport.h"
#include "tests/ocr/SongReading.h"

namespace {

using ocrtest::Utf32OfGbk;

constexpr int kEm = 32;

// A page with some prose above the rest, so that the page has lines
// enough to measure its print by.
constexpr char32_t kProse[] = U"春天来了，山上的花都开了。我们在学校里学习语文和数学。\n"
                              U"中国有很多美丽的城市，北京、上海和广州都是大城市。";

cv::Mat Paper(cv::Size size)
{
    return cv::Mat(size, CV_8UC1, cv::Scalar(255));
}

class Documents : public testing::Test {
protected:
    void SetUp() override { ocrtest::OpenSongAndTemplate(song, ocr, LUMICOR_OCR_TEST_TEMPLATE, "the tests' template"); }
    // The text printed in Song (or the face given) on white, tight round
    // its lines.
    cv::Mat Text(const std::u32string& text, int em = kEm, const glyphs::Font* face = nullptr) const
    {
        glyphs::Layout layout;
        layout.pixelSize = em;
        layout.margin = 0;
        return glyphs::RenderText(face ? *face : song, text, layout);
    }
    // Prints the text with its top left at the point, darkening the page.
    void Print(cv::Mat& page, const std::u32string& text, cv::Point at, int em = kEm,
               const glyphs::Font* face = nullptr) const
    {
        ocrtest::PrintOnPage(page, face ? *face : song, text, at, em);
    }
    // A colour page of prose with a signature and its date below on the
    // right, where a seal is stamped.
    cv::Mat SignedLetter() const
    {
        cv::Mat grey(420, 1000, CV_8UC1, cv::Scalar(255));
        Print(grey, kProse, {40, 110});
        Print(grey, U"学校：北京文档相机公司\n2026年3月15日", {560, 250});
        cv::Mat page;
        cv::cvtColor(grey, page, cv::COLOR_GRAY2BGR);
        return page;
    }
    // A ruled table, every cell bordered, with the given rows of three cells
    // between the columns' rules, under some prose, each cell's text set at
    // its left, in Song or the face given.
    cv::Mat RuledTable(const std::vector<std::vector<std::u32string>>& rows,
                       const std::array<int, 4>& columns = {40, 200, 560, 940},
                       const glyphs::Font* face = nullptr) const
    {
        const int top = 140, rowHeight = 2 * kEm;
        cv::Mat page = Paper({1100, top + int(rows.size()) * rowHeight + 124});
        Print(page, kProse, {40, 20}, kEm, face);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < 3; ++c)
                Print(page, rows[r][c], {columns[c] + kEm / 2, top + int(r) * rowHeight + kEm / 3}, kEm, face);
        for (size_t r = 0; r <= rows.size(); ++r)
            cv::line(page, {columns[0], top + int(r) * rowHeight}, {columns[3], top + int(r) * rowHeight}, 0, 2);
        for (const int x : columns)
            cv::line(page, {x, top}, {x, top + int(rows.size()) * rowHeight}, 0, 2);
        return page;
    }
    std::u32string Read(const cv::Mat& picture)
    {
        std::string gbk;
        if (!ocr.Recognize(picture, nullptr, false, gbk))
            return {};
        return Utf32OfGbk(gbk);
    }
    glyphs::Font song;
    CDocOCR ocr;
};

using ocrtest::Lines;

std::string Utf8(const std::u32string& text)
{
    return glyphs::Utf32ToUtf8(text);
}

// Each row of a RuledTable read on a line of its own, its cells in order,
// after the prose's two lines.
void ExpectRowsRead(const std::u32string& read, const std::vector<std::vector<std::u32string>>& rows)
{
    const std::vector<std::u32string> lines = Lines(read);
    ASSERT_EQ(lines.size(), 2 + rows.size()) << Utf8(read);
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(lines[2 + r], rows[r][0] + rows[r][1] + rows[r][2]) << "row " << r << ": " << Utf8(read);
}

} // namespace

// Every cell bordered: the grid gives no characters, and each row's cells
// come out on one line, rows in order.
TEST_F(Documents, ARuledTableIsReadRowByRow)
{
    const std::vector<std::vector<std::u32string>> rows = {{U"会议", U"地点", U"电话"},
                                                           {U"2026-03-15", U"北京", U"010-6275"},
                                                           {U"2026-03-16", U"上海", U"8041"},
                                                           {U"2026-03-17", U"广州", U"1,250.00"}};
    const cv::Mat page = RuledTable(rows, {40, 330, 620, 940});
    const std::vector<std::u32string> read = Lines(Read(page));
    ASSERT_EQ(read.size(), 2 + rows.size()) << Utf8(Read(page));
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::u32string wanted = rows[r][0] + rows[r][1] + rows[r][2];
        const glyphs::ErrorCount errors = glyphs::CharacterErrors(wanted, read[2 + r]);
        EXPECT_LE(errors.edits, 1u) << "row " << r << ": " << Utf8(read[2 + r]);
    }
}

// A cell spanning two rows holds its text at its middle, on the rule
// between the rows beside it: it is read on its first row's line.
TEST_F(Documents, ACellSpanningRowsIsReadOnItsFirstRowsLine)
{
    const std::vector<std::vector<std::u32string>> rows = {{U"会议", U"地点", U"电话"},
                                                           {U"上海", U"北京", U"010-6275"},
                                                           {U"", U"广州", U"8041"},
                                                           {U"2026-03-17", U"学校", U"1,250.00"}};
    const std::array<int, 4> columns = {40, 330, 620, 940};
    const int top = 140, rowHeight = 2 * kEm;
    cv::Mat page = Paper({1100, top + int(rows.size()) * rowHeight + 124});
    Print(page, kProse, {40, 20});
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < 3; ++c) {
            // The spanning cell's text stands half a row lower than its
            // first row's.
            const int down = r == 1 && c == 0 ? rowHeight / 2 : 0;
            Print(page, rows[r][c], {columns[c] + kEm / 2, top + int(r) * rowHeight + kEm / 3 + down});
        }
    for (size_t r = 0; r <= rows.size(); ++r)
        cv::line(page, {r == 2 ? columns[1] : columns[0], top + int(r) * rowHeight},
                 {columns[3], top + int(r) * rowHeight}, 0, 2);
    for (const int x : columns)
        cv::line(page, {x, top}, {x, top + int(rows.size()) * rowHeight}, 0, 2);
    const std::u32string text = Read(page);
    const std::vector<std::u32string> read = Lines(text);
    ASSERT_EQ(read.size(), 2 + rows.size()) << Utf8(text);
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::u32string wanted = rows[r][0] + rows[r][1] + rows[r][2];
        const glyphs::ErrorCount errors = glyphs::CharacterErrors(wanted, read[2 + r]);
        EXPECT_LE(errors.edits, 1u) << "row " << r << ": " << Utf8(text);
    }
    EXPECT_EQ(read[3].substr(0, 2), U"上海") << Utf8(text);
}

// A photographed notice's title, twice the body's size in a sans face: its
// first character's upper strokes stand further from the rest than a body
// line's strokes do, yet they are read with the title, not as a region of
// their own within the title's.
TEST_F(Documents, ATitleTwiceTheBodysSizeIsOneRegion)
{
    const cv::Mat photo = cv::imread(std::string(LUMICOR_OCR_FIXTURES) + "/notice-photo.jpg");
    ASSERT_FALSE(photo.empty());
    std::vector<OcrTextBlock> blocks;
    ASSERT_TRUE(ocr.RecognizeBlocks(photo, nullptr, blocks, false));
    ASSERT_GT(blocks.size(), 3u);
    for (const OcrTextBlock& a : blocks)
        for (const OcrTextBlock& b : blocks) {
            const cv::Rect ra(a.x, a.y, a.width, a.height), rb(b.x, b.y, b.width, b.height);
            if (&a != &b && ra.area() <= rb.area())
                EXPECT_LT((ra & rb).area(), ra.area() / 2) << Utf8(Utf32OfGbk(a.text)) << " within "
                                                           << Utf8(Utf32OfGbk(b.text));
        }
}

// A receipt's dashed rules, full width and alone on their rows, give no
// characters; its items and prices are read.
TEST_F(Documents, AReceiptsDashedRulesGiveNothing)
{
    const std::u32string items = U"北京图书馆\n数学    1    32.50\n语文    2    45.00\n手机    1    77.50\n请读书";
    cv::Mat page = Paper({560, 480});
    const cv::Mat print = Text(items);
    const int lineHeight = int(std::lround(1.6 * kEm));
    // The lines apart, a dashed rule between the name and the items and
    // between the items and the sum.
    const int at[] = {30, 120, 120 + lineHeight, 250, 250 + lineHeight};
    for (int i = 0; i < 5; ++i)
        print(cv::Rect(0, i * lineHeight, print.cols, lineHeight)).copyTo(page(cv::Rect(30, at[i], print.cols, lineHeight)));
    for (const int y : {100, 235})
        for (int x = 30; x < 530; x += 14)
            cv::line(page, {x, y}, {x + 7, y}, 0, 2);

    const std::u32string truth = U"北京图书馆数学132.50语文245.00手机177.50请读书";
    const std::u32string read = Read(page);
    EXPECT_EQ(ocrtest::InsertedCharacters(truth, read), 0u) << Utf8(read);
    EXPECT_LE(glyphs::CharacterErrors(truth, read).edits, 1u) << Utf8(read);
}

// A receipt's quantity stands alone between its item and its price, too
// small for a line of its own and too far from either to join it: it is
// read, in its row.
TEST_F(Documents, AQuantityAloneBetweenItemAndPriceIsRead)
{
    struct Row {
        const char32_t* item;
        const char32_t* quantity;
        const char32_t* price;
    };
    const Row rows[] = {{U"数学", U"1", U"32.50"}, {U"语文", U"4", U"25.00"}, {U"手机", U"7", U"19.50"}};
    cv::Mat page = Paper({620, 240});
    int y = 30;
    for (const Row& row : rows) {
        Print(page, row.item, {30, y});
        Print(page, row.quantity, {330, y});
        Print(page, row.price, {480, y});
        y += int(std::lround(1.6 * kEm));
    }
    // The tests' template reads a price alone with a look-alike or two
    // (not what is tested here): each row's item and quantity, in order.
    const std::u32string read = Read(page);
    const std::vector<std::u32string> lines = Lines(read);
    ASSERT_EQ(lines.size(), 3u) << Utf8(read);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, 3), std::u32string(rows[i].item) + rows[i].quantity) << Utf8(read);
}

// A character alone in its cell at the start of a row (a serial number) and
// a bar alone in a cell (yi, a dash for nothing) are too small for a line
// and far from the rest of the row: each is read, in its row.
TEST_F(Documents, ATablesSerialNumbersAndALoneBarAreRead)
{
    const std::vector<std::vector<std::u32string>> rows = {
        {U"1", U"北京", U"32"}, {U"2", U"上海", U"一"}, {U"3", U"广州", U"45"}, {U"一", U"学校", U"8041"}};
    ExpectRowsRead(Read(RuledTable(rows)), rows);
}

// Read through the full-class template (the tests' has no two or three and
// no yen sign): the numerals one, two and three alone in their cells, their
// bars apart and shorter than the row's digits' height, are one character
// each; an invoice's amounts after the yen sign keep the sign as itself, not
// a letter or a character its crossed Y resembles, and their digits.
TEST_F(Documents, CellsReadThroughTheFullClassTemplate)
{
    if (!std::filesystem::exists(LUMICOR_OCR_FULL_CHECK_TEMPLATE))
        GTEST_SKIP() << "the full-class template was not built";
    CDocOCR full;
    ASSERT_TRUE(full.Initialize(LUMICOR_OCR_FULL_CHECK_TEMPLATE));
    const std::vector<std::vector<std::vector<std::u32string>>> tables = {
        {{U"一", U"2490", U"249"}, {U"二", U"4000", U"560"}, {U"三", U"6500", U"1300"}},
        {{U"一", U"定金", U"￥200.00"}, {U"二", U"尾款", U"￥1,350.50"}, {U"三", U"合计", U"￥1,550.50"}},
    };
    for (const auto& rows : tables) {
        std::string gbk;
        ASSERT_TRUE(full.Recognize(RuledTable(rows), nullptr, false, gbk));
        ExpectRowsRead(Utf32OfGbk(gbk), rows);
    }
}

// A ditto mark alone in its cell is shorter than a digit, about as tall as
// a small letter: it is read, in its row, as is a small letter alone. Read
// through the token tests' template, which knows the ditto mark and the
// table's characters (the prose above reads as what it may).
TEST_F(Documents, ADittoMarkAloneInItsCellIsRead)
{
    if (!std::filesystem::exists(LUMICOR_OCR_TOKENS_TEMPLATE))
        GTEST_SKIP() << "the token tests' template was not built";
    CDocOCR tokens;
    ASSERT_TRUE(tokens.Initialize(LUMICOR_OCR_TOKENS_TEMPLATE));
    const std::vector<std::vector<std::u32string>> rows = {
        {U"钢笔", U"上海", U"12"}, {U"铅笔", U"〃", U"8"}, {U"单位", U"〃", U"〃"}, {U"产地", U"x", U"5"}};
    std::string gbk;
    ASSERT_TRUE(tokens.Recognize(RuledTable(rows), nullptr, false, gbk));
    const std::vector<std::u32string> lines = Lines(Utf32OfGbk(gbk));
    ASSERT_GE(lines.size(), rows.size()) << gbk;
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(lines[lines.size() - rows.size() + r], rows[r][0] + rows[r][1] + rows[r][2])
            << "row " << r << ": " << Utf8(Utf32OfGbk(gbk));
}

// Kai's eight and work are far wider than tall: alone in their cells, or
// with a full stop, each is one character, not two halves; a percentage
// stays two characters.
TEST_F(Documents, AWideCharacterAloneInItsCellIsOneCharacter)
{
    glyphs::Font kai;
    std::string error;
    ASSERT_TRUE(kai.Open(LUMICOR_FONT_KAI, 0, error)) << error;
    const std::vector<std::vector<std::u32string>> rows = {
        {U"八", U"2490", U"249"}, {U"工", U"4000", U"6%"}, {U"公", U"28%", U"9%"}, {U"公", U"八。", U"7"}};
    ExpectRowsRead(Read(RuledTable(rows, {40, 200, 560, 940}, &kai)), rows);
}

// A round logo beside the letterhead and a QR code's block of squares give
// no characters, and the letterhead beside the logo is read.
TEST_F(Documents, ALogoAndAQrBlockGiveNothing)
{
    cv::Mat page = Paper({1100, 400});
    const cv::Point logo(80, 70);
    cv::circle(page, logo, 50, 0, 5, cv::LINE_AA);
    cv::circle(page, logo, 18, 0, cv::FILLED, cv::LINE_AA);
    cv::line(page, logo + cv::Point(-35, 35), logo + cv::Point(35, -35), 0, 6, cv::LINE_AA);
    Print(page, U"北京文档相机公司", {150, 50});
    cv::RNG rng(11);
    const int module = 6;
    const cv::Point qr(930, 20);
    for (int r = 0; r < 21; ++r)
        for (int c = 0; c < 21; ++c) {
            const bool corner = (r < 7 && c < 7) || (r < 7 && c >= 14) || (r >= 14 && c < 7);
            const int fr = r % 14, fc = c % 14;
            const bool dark = corner ? fr == 0 || fr == 6 || fc == 0 || fc == 6 || (fr >= 2 && fr <= 4 && fc >= 2 && fc <= 4)
                                     : rng.uniform(0, 2) == 1;
            if (dark)
                cv::rectangle(page, cv::Rect(qr + cv::Point(c, r) * module, cv::Size(module, module)), 0, cv::FILLED);
        }
    Print(page, kProse, {40, 190});

    const std::u32string truth = U"北京文档相机公司" + std::u32string(kProse);
    const std::u32string read = Read(page);
    EXPECT_EQ(ocrtest::InsertedCharacters(truth, read), 0u) << Utf8(read);
    EXPECT_LE(glyphs::CharacterErrors(truth, read).Rate(), 0.03) << Utf8(read);
}

// A coloured logo in a photograph (its colour coarser than its grey, as a
// JPEG keeps it, so that its edges go grey) gives no characters.
TEST_F(Documents, AColourLogoInAPhotographGivesNothing)
{
    cv::Mat grey = Paper({1000, 300});
    Print(grey, U"北京文档相机公司", {160, 40});
    Print(grey, kProse, {40, 150});
    cv::Mat page;
    cv::cvtColor(grey, page, cv::COLOR_GRAY2BGR);
    // A globe: a blue disc, its meridians and parallels in white.
    const cv::Point centre(80, 58);
    const int radius = 44;
    cv::circle(page, centre, radius, cv::Scalar(100, 55, 30), cv::FILLED, cv::LINE_AA);
    for (const int across : {0, 16, 32})
        cv::ellipse(page, centre, cv::Size(across, radius), 0, 0, 360, cv::Scalar(255, 255, 255), 3, cv::LINE_AA);
    for (const int down : {-22, 0, 22})
        cv::line(page, centre + cv::Point(-radius, down), centre + cv::Point(radius, down), cv::Scalar(255, 255, 255), 3,
                 cv::LINE_AA);
    cv::GaussianBlur(page, page, cv::Size(0, 0), 0.8);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", page, jpeg, {cv::IMWRITE_JPEG_QUALITY, 50}));
    page = cv::imdecode(jpeg, cv::IMREAD_COLOR);

    const std::u32string truth = U"北京文档相机公司" + std::u32string(kProse);
    const std::u32string read = Read(page);
    EXPECT_EQ(ocrtest::InsertedCharacters(truth, read), 0u) << Utf8(read);
    EXPECT_LE(glyphs::CharacterErrors(truth, read).edits, 1u) << Utf8(read);
}

// A red seal stamped over the signature and the date of a colour picture
// takes none of their characters and gives none of its own; a red heading
// is read as the print it is.
TEST_F(Documents, ASealOverTheSignatureLeavesItsText)
{
    cv::Mat page = SignedLetter();
    // The heading in red ink.
    const cv::Mat heading = Text(U"公司会议", 2 * kEm);
    cv::Mat headingInk = page(cv::Rect(cv::Point(380, 15), heading.size()));
    headingInk.setTo(cv::Scalar(40, 30, 200), heading < 128);
    // The seal: a ring with a star, multiplied over what is printed.
    cv::Mat seal(page.size(), CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Point centre(700, 290);
    const cv::Scalar red(60, 40, 215);
    cv::circle(seal, centre, 80, red, 7, cv::LINE_AA);
    std::vector<cv::Point> star;
    for (int k = 0; k < 10; ++k) {
        const double a = CV_PI / 2 + k * CV_PI / 5, r = k % 2 ? 12 : 30;
        star.emplace_back(centre.x + int(r * std::cos(a)), centre.y - int(r * std::sin(a)));
    }
    cv::fillPoly(seal, std::vector<std::vector<cv::Point>>{star}, red, cv::LINE_AA);
    cv::multiply(page, seal, page, 1.0 / 255.0);

    const std::u32string truth = U"公司会议" + std::u32string(kProse) + U"学校：北京文档相机公司2026年3月15日";
    const std::u32string read = Read(page);
    EXPECT_EQ(ocrtest::InsertedCharacters(truth, read), 0u) << Utf8(read);
    EXPECT_LE(glyphs::CharacterErrors(truth, read).edits, 2u) << Utf8(read);
}

// A photograph of the same: warm light, blurred so that the thin strokes of
// print are no darker than the seal's ink, the colour coarse as JPEG keeps
// it. The strokes crossing the seal are kept by their colour, not erased
// with it, and the seal's faint fringe leaves no rule joining the lines.
TEST_F(Documents, ASealOverBlurredPrintInAPhotographLeavesItsStrokes)
{
    cv::Mat page = SignedLetter();
    cv::multiply(page, cv::Scalar(160, 180, 205), page, 1.0 / 255.0);
    cv::Mat seal(page.size(), CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Point centre(700, 290);
    const cv::Scalar red(110, 100, 235);
    cv::circle(seal, centre, 80, red, 7, cv::LINE_AA);
    cv::circle(seal, centre, 62, red, 2, cv::LINE_AA);
    cv::multiply(page, seal, page, 1.0 / 255.0);
    cv::GaussianBlur(page, page, cv::Size(0, 0), 1.3);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", page, jpeg, {cv::IMWRITE_JPEG_QUALITY, 75}));
    page = cv::imdecode(jpeg, cv::IMREAD_COLOR);

    const std::u32string truth = std::u32string(kProse) + U"学校：北京文档相机公司2026年3月15日";
    const std::u32string read = Read(page);
    EXPECT_EQ(ocrtest::InsertedCharacters(truth, read), 0u) << Utf8(read);
    EXPECT_LE(glyphs::CharacterErrors(truth, read).edits, 2u) << Utf8(read);
}

// A page filling the frame, its light falling to grey on one side, has no
// paper edge to find: read whole, it reads as well as the same frame with a
// dark border round it, where the paper is found.
TEST_F(Documents, APageFillingTheFrameReadsAsWithADarkBorder)
{
    glyphs::Layout layout;
    layout.pixelSize = 26;
    layout.margin = 26;
    layout.width = 1100;
    const std::u32string text = ocrtest::FixtureText("ocr-texts.txt");
    cv::Mat frame = glyphs::RenderText(song, text, layout);
    for (int r = 0; r < frame.rows; ++r)
        for (int c = 0; c < frame.cols; ++c) {
            const double down = double(r) / frame.rows, across = double(c) / frame.cols;
            const double light = 240.0 - 130.0 * (1.0 - down) * (0.6 + 0.4 * across);
            frame.at<uint8_t>(r, c) = cv::saturate_cast<uint8_t>(light * frame.at<uint8_t>(r, c) / 255.0);
        }
    cv::RNG rng(5);
    glyphs::Blur(frame, 0.8);
    glyphs::AddNoise(frame, 3.0, rng);
    cv::Mat bordered;
    cv::copyMakeBorder(frame, bordered, 60, 60, 60, 60, cv::BORDER_CONSTANT, cv::Scalar(35));

    const std::u32string whole = Read(frame), border = Read(bordered);
    const double cer = glyphs::CharacterErrors(text, whole).Rate(), withBorder = glyphs::CharacterErrors(text, border).Rate();
    EXPECT_LE(cer, withBorder + 0.01) << Utf8(whole) << "\nwith a border:\n" << Utf8(border);
    EXPECT_LE(withBorder, 0.05) << Utf8(border);
}

// A thin dark band along an edge of the frame (a strip of desk the page
// does not cover, too thin to tell a paper edge by) gives no characters,
// also where it widens past the reach of the light's evening out (the
// page's edge seen aslant).
TEST_F(Documents, ADarkBandAtTheFramesEdgeGivesNothing)
{
    glyphs::Layout layout;
    layout.pixelSize = 30;
    layout.margin = 40;
    const std::u32string text = kProse;
    const cv::Mat clean = glyphs::RenderText(song, text, layout);
    const int w = clean.cols, h = clean.rows;
    cv::RNG rng(3);
    struct Case {
        const char* name;
        std::vector<cv::Point> band;
    };
    const Case cases[] = {
        {"on the left", {{0, 0}, {14, 0}, {14, h}, {0, h}}},
        {"along the top", {{0, 0}, {w, 0}, {w, 10}, {0, 10}}},
        {"on the right, wider", {{w - 18, 0}, {w, 0}, {w, h}, {w - 18, h}}},
        {"on the left, widening downwards", {{0, 0}, {6, 0}, {38, h}, {0, h}}},
    };
    for (const Case& c : cases) {
        cv::Mat frame = clean.clone(), band(frame.size(), CV_8UC1), inBand = cv::Mat::zeros(frame.size(), CV_8UC1);
        rng.fill(band, cv::RNG::UNIFORM, 30, 80);
        cv::fillConvexPoly(inBand, c.band, cv::Scalar(255));
        band.copyTo(frame, inBand);
        glyphs::Blur(frame, 0.8);
        glyphs::AddNoise(frame, 3.0, rng);
        const std::u32string read = Read(frame);
        EXPECT_EQ(ocrtest::InsertedCharacters(text, read), 0u) << c.name << ": " << Utf8(read);
        EXPECT_LE(glyphs::CharacterErrors(text, read).edits, 1u) << c.name << ": " << Utf8(read);
    }
}

// What the rules after decoding choose is only among the readings a box
// leaves open: tokens the classifier reads right come out as printed,
// punctuation included (no straight quote becomes a curly one, no
// full-width comma an ASCII one, a middle dot no point). Read through a
// template of few classes trained on the faces they are printed in: Song
// for the Chinese ones, DejaVu Sans for the Latin ones.
TEST_F(Documents, TokensComeOutAsPrinted)
{
    if (!std::filesystem::exists(LUMICOR_OCR_TOKENS_TEMPLATE))
        GTEST_SKIP() << "the token tests' template was not built";
    CDocOCR tokens;
    ASSERT_TRUE(tokens.Initialize(LUMICOR_OCR_TOKENS_TEMPLATE));
    glyphs::Font latin;
    std::string error;
    ASSERT_TRUE(latin.Open(LUMICOR_FONT_LATIN, 0, error)) << error;
    const std::vector<std::u32string> latinTokens = {U"O1024", U"OK", U"H2O", U"IO", U"OO", U"\"install.sh\"", U"58°C", U"Tel:0571"};
    const std::vector<std::u32string> chineseTokens = {U"一一对应", U"第1，2条", U"“安装”", U"约翰·史密斯", U"QQ：302", U"ID：yuan"};
    const auto line = [](const std::vector<std::u32string>& tokens, const std::u32string& gap) {
        std::u32string out;
        for (const std::u32string& t : tokens)
            out += t + gap;
        return out;
    };
    for (const int em : {30, 40}) {
        glyphs::Layout layout;
        layout.pixelSize = em;
        layout.margin = em;
        const cv::Mat first = glyphs::RenderText(latin, line(latinTokens, U" = "), layout);
        const cv::Mat second = glyphs::RenderText(song, line(chineseTokens, U"和"), layout);
        cv::Mat page = Paper({std::max(first.cols, second.cols), first.rows + second.rows});
        first.copyTo(page(cv::Rect(cv::Point(0, 0), first.size())));
        second.copyTo(page(cv::Rect(cv::Point(0, first.rows), second.size())));
        std::string gbk;
        ASSERT_TRUE(tokens.Recognize(page, nullptr, false, gbk));
        std::u32string read;
        for (const char32_t c : Utf32OfGbk(gbk))
            if (c != U' ' && c != U'\r' && c != U'\n')
                read.push_back(c);
        std::string missed;
        for (const auto* list : {&latinTokens, &chineseTokens})
            for (const std::u32string& t : *list)
                if (read.find(t) == std::u32string::npos)
                    missed += " " + Utf8(t);
        EXPECT_EQ(missed, "") << em << " px: " << Utf8(read);
    }
}
