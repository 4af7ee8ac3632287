// The recognition benchmark's page maker and error count as
// scripts/ocrbench.sh runs them: a marked-up text's truth, the strict count
// and its insertions, the documents' pages and the frame classes' cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/TempDir.h"
#include "support/ToolRun.h"

using testsupport::MeasureTool;
using testsupport::RunTool;

namespace {

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct Count {
    size_t edits = 0, length = 0, strictEdits = 0, inserted = 0;
};

// "ocrpages cer" of one reading against a truth.
Count Cer(const testsupport::TempDir& dir, const std::string& truth, const std::string& reading)
{
    Write(dir.file("truth.txt"), truth);
    Write(dir.file("read.txt"), reading);
    const auto run = RunTool("ocrpages", "cer '" + dir.file("truth.txt") + "' '" + dir.file("read.txt") + "'");
    EXPECT_EQ(run.exitCode, 0);
    Count c;
    double cer = 0, strictCer = 0;
    EXPECT_EQ(std::sscanf(run.out.c_str(), "%zu %zu %lf %zu %lf %zu", &c.edits, &c.length, &cer, &c.strictEdits,
                          &strictCer, &c.inserted),
              6)
        << run.out;
    return c;
}

// A letterhead, a table, a receipt's columns, a QR-like block and a seal
// over two lines, a footnote under a short rule.
const char* const kDocument = "@width 20\n"
                              "@logo blue\n"
                              "@heading red 明远科技\n"
                              "@rule red\n"
                              "@row 编号 | 金额\n"
                              "@row HT-1 | 1,234.50\n"
                              "@cols 合计 | 1,234.50\n"
                              "@rule dashed\n"
                              "正文一行。\n"
                              "@qr left\n"
                              "@seal 明远科技有限公司\n"
                              "@right 经办人：王立新\n"
                              "@right 2024年3月15日\n"
                              "@rule short\n"
                              "@foot 注：脚注。\n";

// The outermost row or column of a side (0 top, 1 right, 2 bottom, 3 left)
// and the one a twentieth of the picture inwards: their median grey.
std::pair<double, double> EdgeAndInside(const cv::Mat& grey, int side)
{
    const auto median = [](cv::Mat line) {
        std::vector<uint8_t> v(line.begin<uint8_t>(), line.end<uint8_t>());
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return double(v[v.size() / 2]);
    };
    const int inX = grey.cols / 20, inY = grey.rows / 20;
    switch (side) {
    case 0:
        return {median(grey.row(0).clone()), median(grey.row(inY).clone())};
    case 1:
        return {median(grey.col(grey.cols - 1).clone()), median(grey.col(grey.cols - 1 - inX).clone())};
    case 2:
        return {median(grey.row(grey.rows - 1).clone()), median(grey.row(grey.rows - 1 - inY).clone())};
    default:
        return {median(grey.col(0).clone()), median(grey.col(inX).clone())};
    }
}

} // namespace

TEST(Ocrpages, TruthIsThePrintedTextInReadingOrder)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrpages"));
    testsupport::TempDir dir;
    // What the page prints as text, row by row, cells left to right; the
    // rules, logo, block and seal print none.
    const std::string printed = "明远科技\n编号 金额\nHT-1 1,234.50\n合计   1,234.50\n正文一行。\n"
                                "经办人：王立新\n2024年3月15日\n注：脚注。\n";
    const Count exact = Cer(dir, kDocument, printed);
    EXPECT_EQ(exact.length, 57u);
    EXPECT_EQ(exact.edits, 0u);
    EXPECT_EQ(exact.strictEdits, 0u);
    EXPECT_EQ(exact.inserted, 0u);

    // The seal's inscription read as well: eight characters inserted.
    const Count seal = Cer(dir, kDocument, "明远科技有限公司\n" + printed);
    EXPECT_EQ(seal.edits, 8u);
    EXPECT_EQ(seal.inserted, 8u);

    // A row's cells in the wrong order: substituted, none inserted.
    std::string swapped = printed;
    swapped.replace(swapped.find("编号 金额"), std::string("编号 金额").size(), "金额 编号");
    const Count order = Cer(dir, kDocument, swapped);
    EXPECT_EQ(order.edits, 4u);
    EXPECT_EQ(order.inserted, 0u);

    // A text without markup is its own truth, lines and all.
    EXPECT_EQ(Cer(dir, "第一行\n第二行 #2\n", "第一行 第二行#2").edits, 0u);
}

TEST(Ocrpages, StrictCountComparesMarksAsPrinted)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrpages"));
    struct Case {
        const char* name;
        const char* truth;
        const char* reading;
        size_t edits, strictEdits, inserted;
    };
    const Case cases[] = {
        {"curly quotes for straight ones", "执行 \"OK\" 即可", "执行 “OK” 即可", 0, 2, 0},
        {"an ASCII comma for a full-width one", "第1，2条", "第1,2条", 0, 1, 0},
        {"a period for the full stop", "完成。", "完成.", 0, 1, 0},
        {"full-width letters and digits", "AB1 ok", "ＡＢ１ ｏｋ", 0, 0, 0},
        {"a zero for a capital O", "O1024", "01024", 1, 1, 0},
        {"a rule read as four characters", "合计", "一一一一合计", 4, 4, 4},
        {"a character lost", "一一对应", "一对应", 1, 1, 0},
        {"two characters swapped", "ab", "ba", 2, 2, 0},
        {"whitespace", "a b\nc", "abc", 0, 0, 0},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        const Count count = Cer(dir, c.truth, c.reading);
        EXPECT_EQ(count.edits, c.edits) << c.name;
        EXPECT_EQ(count.strictEdits, c.strictEdits) << c.name;
        EXPECT_EQ(count.inserted, c.inserted) << c.name;
    }
}

TEST(Ocrpages, BadMarkupIsRefusedNamingItsLine)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrpages"));
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"@tabel 名称 | 数量\n", "line 1: unknown directive @tabel"},
        {"正文\n@logo green\n@heading 公司\n", "line 2: @logo takes one of black, blue"},
        {"@row a | b\n@seal\n", "line 2: @seal without its argument"},
        {"@rule dotted\n", "line 1: @rule takes no \"dotted\""},
        {"@width 3\n正文\n", "line 1: @width takes a number of ems from 8 to 60"},
    };
    testsupport::TempDir dir;
    Write(dir.file("read.txt"), "正文");
    for (const Case& c : cases) {
        Write(dir.file("bad.txt"), c.text);
        const auto run = MeasureTool("ocrpages", {"cer", dir.file("bad.txt"), dir.file("read.txt")});
        EXPECT_EQ(run.exitCode, 2) << c.text;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.text << run.output;
    }
}

TEST(Ocrpages, DocumentsArePrintedOrRefused)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrpages"));
    testsupport::TempDir dir;
    Write(dir.file("letter-1.txt"), kDocument);
    const auto made = RunTool("ocrpages", "pages '" + dir.str() + "' --text '" + dir.file("letter-1.txt") +
                                              "' --font '" LUMICOR_FONT_SONG "'");
    ASSERT_EQ(made.exitCode, 0);
    std::istringstream list(made.out);
    std::string file, kind, clean;
    std::vector<std::string> kinds;
    while (list >> file >> kind && list.ignore(1000, '\n')) {
        kinds.push_back(kind);
        if (kind == "letter")
            clean = file;
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"letter", "letter-photo"}));
    // In colour: the heading's and the seal's red stand apart from black.
    const cv::Mat page = cv::imread(clean, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(page.channels(), 3);
    std::vector<cv::Mat> bgr;
    cv::split(page, bgr);
    const cv::Mat red = (bgr[2] > 150) & (bgr[1] < 110);
    EXPECT_GT(cv::countNonZero(red), 500);

    // A table wider than the line, a seal with one line under it.
    const std::pair<const char*, const char*> refused[] = {
        {"@width 10\n@row 一二三四五六 | 七八九十一二\n", "line 2: the table is"},
        {"@seal 公司\n@right 王立新\n", "line 1: a seal without two lines under it"},
    };
    for (const auto& [text, message] : refused) {
        Write(dir.file("table-9.txt"), text);
        const auto run = MeasureTool("ocrpages", {"pages", dir.str(), "--text", dir.file("table-9.txt"), "--font",
                                                  LUMICOR_FONT_SONG});
        EXPECT_EQ(run.exitCode, 2) << text;
        EXPECT_NE(run.output.find(message), std::string::npos) << text << run.output;
    }
}

TEST(Ocrpages, FrameClassesCutThePaperToTheEdge)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrpages"));
    testsupport::TempDir dir;
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "清晨六点，老街上的早点铺已经亮起了灯。王师傅把面团揉好，放在案板上切成小块。\n";
    Write(dir.file("prose-9.txt"), text);
    const auto made = RunTool("ocrpages", "pages '" + dir.str() + "' --text '" + dir.file("prose-9.txt") +
                                              "' --font '" LUMICOR_FONT_SONG "' --classes fullframe,band-30");
    ASSERT_EQ(made.exitCode, 0);
    std::istringstream list(made.out);
    std::string file, kind;
    int pages = 0;
    while (list >> file >> kind && list.ignore(1000, '\n')) {
        ++pages;
        cv::Mat grey;
        cv::cvtColor(cv::imread(file), grey, cv::COLOR_BGR2GRAY);
        // Paper at the edge is about as light as just inside it; desk is
        // half as light or darker.
        int paper = 0, desk = 0;
        for (int side = 0; side < 4; ++side) {
            const auto [edge, inside] = EdgeAndInside(grey, side);
            paper += edge > 0.8 * inside;
            desk += edge < 0.6 * inside;
        }
        if (kind == "fullframe") {
            EXPECT_EQ(paper, 4) << file;
        } else {
            EXPECT_EQ(kind, "band-30");
            EXPECT_GE(desk, 1) << file;
            EXPECT_LE(desk, 2) << file;
            EXPECT_EQ(paper + desk, 4) << file;
        }
    }
    EXPECT_EQ(pages, 2);
}

TEST(Ocrpages, ElementTextsAreSplitByTheirNamesHash)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrpages"));
    // The first hexadecimal digit of each name's SHA-256, as sha256sum
    // prints it: 7 and 8 are the two sides of the rule's edge.
    const std::pair<const char*, const char*> cases[] = {
        {"book-1.txt", "dev"},                 // 7...
        {"contract-1.txt", "held-out"},        // 8...
        {"form-2.txt", "dev"},                 // 1...
        {"book-4.txt", "held-out"},            // d...
        {"texts/contract-5.txt", "dev"},       // 7..., the folder left out
        {"/somewhere/contract-1.txt", "held-out"},
    };
    for (const auto& [name, half] : cases) {
        const auto run = RunTool("ocrpages", std::string("half '") + name + "'");
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_EQ(run.out, std::string(name) + " " + half + "\n");
    }
}

TEST(Ocrpages, MarksPrintNoTextOfTheirOwn)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrpages"));
    testsupport::TempDir dir;
    // A value on an underline is text, its underline none; a box gives
    // nothing, ticked or not; a cell spanning rows is read in its first.
    const std::string marked = "@row 时间 | 课程\n"
                               "@row 上午 | 语文\n"
                               "@row ^ | 数学\n"
                               "期限自{2025}年{1}月止。\n"
                               "☑是　☐否\n"
                               "签字：{}\n";
    const Count exact = Cer(dir, marked, "时间 课程\n上午 语文\n数学\n期限自2025年1月止。\n是 否\n签字：");
    EXPECT_EQ(exact.edits, 0u);
    EXPECT_EQ(exact.length, 27u);
    // Spanned read again in the row below: two characters inserted.
    EXPECT_EQ(Cer(dir, marked, "时间 课程\n上午 语文\n上午 数学\n期限自2025年1月止。\n是 否\n签字：").inserted, 2u);
    // A box read as a character is one inserted.
    EXPECT_EQ(Cer(dir, marked, "时间 课程\n上午 语文\n数学\n期限自2025年1月止。\n口是 否\n签字：").inserted, 1u);
}

TEST(Ocrpages, ElementPagesRepeatAndABentPageHasItsFlatTwin)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrpages"));
    testsupport::TempDir dir;
    // Two names: the one's spine is drawn at the left, the other's at the right.
    for (const char* name : {"book-8.txt", "book-9.txt"})
        Write(dir.file(name), "@width 16\n　　河面上总是飘着薄薄的雾，对岸的树林只露出一些模糊的影子。\n"
                              "　　偶尔有一只白鹭从水草里飞起来，翅膀拍打着水面。\n");
    struct Page {
        std::string file, kind, face, truth;
        int pixels = 0, turn = 0;
    };
    const auto make = [&](const std::string& folder) {
        std::filesystem::create_directory(dir.file(folder));
        const auto run = RunTool("ocrpages", "elements '" + dir.file(folder) + "' --text '" + dir.file("book-8.txt") +
                                                 "' --text '" + dir.file("book-9.txt") + "' --font '" LUMICOR_FONT_SONG
                                                 "' --classes flat,bent,desk");
        EXPECT_EQ(run.exitCode, 0);
        std::istringstream list(run.out);
        std::vector<Page> pages;
        Page p;
        while (list >> p.file >> p.kind >> p.pixels >> p.turn >> p.face >> p.truth)
            pages.push_back(p);
        return pages;
    };
    const std::vector<Page> first = make("a"), second = make("b");
    ASSERT_EQ(first.size(), 6u);
    ASSERT_EQ(second.size(), 6u);
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Ink in the middle of the picture, where paper lies in both twins:
    // pixels much darker than the paper around them.
    const auto ink = [](const std::string& file) {
        cv::Mat grey;
        cv::cvtColor(cv::imread(file), grey, cv::COLOR_BGR2GRAY);
        const cv::Mat middle = grey(cv::Rect(grey.cols / 5, grey.rows / 5, grey.cols * 3 / 5, grey.rows * 3 / 5));
        return cv::countNonZero(middle < 0.6 * cv::mean(middle)[0]);
    };
    std::map<std::string, std::map<std::string, Page>> byText;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].kind, second[i].kind);
        EXPECT_EQ(bytes(first[i].file), bytes(second[i].file)) << first[i].file << " differs between runs";
        byText[first[i].truth][first[i].kind] = first[i];
    }
    ASSERT_EQ(byText.size(), 2u);
    for (auto& [truthFile, byKind] : byText) {
        // The twins: one truth, one size of text, different pictures, as
        // much ink.
        const Page& flat = byKind["flat"];
        const Page& bent = byKind["bent"];
        EXPECT_EQ(flat.truth, bent.truth);
        EXPECT_EQ(flat.pixels, bent.pixels);
        EXPECT_NE(bytes(flat.file), bytes(bent.file));
        EXPECT_GT(ink(bent.file), 0.6 * ink(flat.file)) << bent.file;
        const Count truth = Cer(dir, bytes(truthFile), "河面上总是飘着薄薄的雾，对岸的树林只露出一些模糊的影子。"
                                                         "偶尔有一只白鹭从水草里飞起来，翅膀拍打着水面。");
        EXPECT_EQ(truth.edits, 0u);
        // The desk page: a 1080p frame, small print.
        const cv::Mat desk = cv::imread(byKind["desk"].file);
        EXPECT_EQ(desk.cols, 1920);
        EXPECT_EQ(desk.rows, 1080);
        EXPECT_GE(byKind["desk"].pixels, 13);
        EXPECT_LE(byKind["desk"].pixels, 20);
    }
}

TEST(Ocrpages, FieldCountTakesTheEditsOnValuesAlone)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrpages"));
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("pages"));
    Write(dir.file("contract-9.txt"), "@width 24\n"
                                      "期限自{2025}年{1}月止，租金{8,100.00}元。\n"
                                      "乙方（签字）：{}　日期：{2025.01.18}\n");
    const auto made = RunTool("ocrpages", "elements '" + dir.file("pages") + "' --text '" + dir.file("contract-9.txt") +
                                              "' --font '" LUMICOR_FONT_SONG "' --classes underline");
    ASSERT_EQ(made.exitCode, 0);
    const std::string fields = dir.file("pages/contract-9.fields.txt");
    std::ifstream in(fields, std::ios::binary);
    const std::string marked(std::istreambuf_iterator<char>(in), {});
    // Each value in its braces, the blank one gone.
    EXPECT_EQ(marked, "期限自{2025}年{1}月止，租金{8,100.00}元。\n乙方（签字）：　日期：{2025.01.18}\n");

    struct Case {
        const char* name;
        const char* reading;
        size_t edits;
    };
    const Case cases[] = {
        {"read exactly", "期限自2025年1月止，租金8,100.00元。乙方（签字）：日期：2025.01.18", 0},
        {"the blank's rule read, a label's character wrong",
         "期限自2025年1月止，租金8,100.00元。乙方（签字藤________日期：2025.01.18", 0},
        {"a letter O for a zero in two values", "期限自2O25年1月止，租金8,1OO.00元。乙方（签字）：日期：2025.01.18", 3},
        {"a value's digit lost", "期限自2025年月止，租金8,100.00元。乙方（签字）：日期：2025.01.18", 1},
        {"a mark inside a value", "期限自20_25年1月止，租金8,100.00元。乙方（签字）：日期：2025.01.18", 1},
        {"a mark beside a value", "期限自2025_年1月止，租金8,100.00元_。乙方（签字）：日期：2025.01.18", 0},
        {"the comma of a value read as a point", "期限自2025年1月止，租金8.100.00元。乙方（签字）：日期：2025.01.18", 1},
    };
    for (const Case& c : cases) {
        Write(dir.file("read.txt"), c.reading);
        const auto run = RunTool("ocrpages", "fields '" + fields + "' '" + dir.file("read.txt") + "'");
        ASSERT_EQ(run.exitCode, 0) << c.name;
        size_t edits = 0, values = 0;
        double cer = 0;
        ASSERT_EQ(std::sscanf(run.out.c_str(), "%zu %zu %lf", &edits, &values, &cer), 3) << run.out;
        EXPECT_EQ(values, 23u) << c.name;
        EXPECT_EQ(edits, c.edits) << c.name;
    }
}
