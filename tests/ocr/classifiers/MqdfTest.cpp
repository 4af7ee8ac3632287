// The MQDF classifier: loading and checking a template, the coarse search,
// the re-ranking and the answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>

#include "ocr/OCREngine.h"
#include "ocr/classifiers/OCRMQDF.h"
#include "support/TempDir.h"
#include "tests/ocr/OcrTestSupport.h"

using ocrtest::MakeRecord;
using ocrtest::MqdfClass;
using ocrtest::Answer;
using ocrtest::Recognize;

namespace {

// GBK labels of three characters.
const std::string kLabels[] = {"\xB0\xA1", "\xB0\xA2", "\xB0\xA3"};

// The label of class i of the offset templates: two bytes from i.
std::string Label(int i)
{
    // The second byte runs from 0xA1 to 0xFA, 90 values, before the first byte moves on: class 21
    // is B0 B6, class 90 is B1 A1. The braces matter, since parentheses would read the two values
    // as a count and a fill character.
    return std::string{char(0xB0 + i / 90), char(0xA1 + i % 90)};
}

// Two separate controls: offset^2 alone sets the place in the coarse search, and the constant then
// moves the class in the re-ranking. Offset 8 with constant -500 is 64 in the first and -436 in
// the second.
struct Offset {
    double offset;    // added to element 0 of the glyph's own feature
    double constant;  // of the class
};

// A template whose class means are the glyph's "LN" + "None" feature (the
// normalised bytes, so every sum is exact) with element 0 moved by each
// class's offset: the L2 distance of the glyph to class i is offset^2 and,
// with one eigenvector that sees no difference, its discriminant is
// offset^2 + constant.
void WriteOffsetTemplate(const std::string& path, const cv::Mat& glyph, const std::vector<Offset>& classes)
{
    const cv::Mat f = ocrtest::FeatureOf(glyph, "LN", "None");
    std::vector<MqdfClass> out;
    for (size_t i = 0; i < classes.size(); ++i) {
        MqdfClass c;
        c.label = Label(int(i));
        // Copying a cv::Mat shares its data, so without clone the offsets of all classes would
        // pile up in f.
        c.mean = f.clone();
        c.mean.at<double>(0, 0) += classes[i].offset;
        c.eigenvectors = cv::Mat::zeros(1, f.rows, CV_64F);
        // The eigenvector points along element 1 while the classes differ from the glyph in
        // element 0, so the projection is zero and the weight adds nothing. Delta stays at its
        // default, which has to be 1 for the discriminant to be offset^2 + constant.
        c.eigenvectors.at<double>(0, 1) = 1.0;
        c.weights = {1.0};
        c.constant = classes[i].constant;
        out.push_back(c);
    }
    ocrtest::WriteMqdfTemplate(path, "LN", "None", "L2", cv::Mat(), out);
}

} // namespace

TEST(Mqdf, ThreeGlyphTemplateLabelsEachGlyph)
{
    testsupport::TempDir dir;
    const char* glyphs[] = {"A", "H", "O"};
    cv::Mat transform(32, 512, CV_64F);
    // The fixed seed makes the transform and the eigenvectors the same on every run.
    cv::RNG rng(11);
    rng.fill(transform, cv::RNG::NORMAL, 0.0, 0.05);
    std::vector<MqdfClass> classes;
    for (int i = 0; i < 3; ++i) {
        MqdfClass c;
        c.label = kLabels[i];
        // The mean is taken through the same normaliser, extractor and transform that the template
        // names, so it has 32 values, one for each transform row, and the eigenvectors need 32
        // columns.
        c.mean = ocrtest::FeatureOf(ocrtest::DrawGlyph(glyphs[i]), "LN", "GRA", transform);
        c.eigenvectors = cv::Mat(2, 32, CV_64F);
        rng.fill(c.eigenvectors, cv::RNG::NORMAL, 0.0, 0.2);
        c.weights = {-0.5, -0.2};
        c.delta = 4.0;
        // The constants 1, 2 and 3 work against the later classes. Since delta 4 divides the sum,
        // "O" beats "A" only when its sum is more than 8 lower, so the features have to decide and
        // not the constants.
        c.constant = 1.0 + i;
        classes.push_back(c);
    }
    ocrtest::WriteMqdfTemplate(dir.file("abc.tpl"), "LN", "GRA", "L2", transform, classes);
    COCREngine engine;
    ASSERT_TRUE(engine.Init(dir.file("abc.tpl").c_str())) << engine.LastError();
    for (int i = 0; i < 3; ++i) {
        // Drawn elsewhere in a larger field: the normaliser takes position away.
        const cv::Mat shifted = ocrtest::DrawGlyph(glyphs[i], 60, 1.4, 3, {5, -4});
        const Answer a = Recognize(engine, shifted, 3);
        ASSERT_TRUE(a.ok) << glyphs[i];
        EXPECT_EQ(a.labels.substr(0, 2), kLabels[i]) << glyphs[i];
        // Three labels of two bytes: every class is in the answer, with the nearest first.
        EXPECT_EQ(a.labels.size(), 6u);
        EXPECT_LT(a.distances[0], a.distances[1]);
    }
    engine.Release();
    EXPECT_FALSE(Recognize(engine, ocrtest::DrawGlyph("A"), 1).ok) << "released";
}

// Calls the discriminant directly, without a template or an image, so the arithmetic and the shape
// checks are tested apart from loading.
TEST(Mqdf, DiscriminantByHand)
{
    // d = (1, 2, 2): s2 = 9; projections (1, 2): s1 = 2 x 1 + 0.5 x 4 = 4;
    // (4 + 9) / 2 + 1 = 7.5.
    const RecordPtr x = MakeRecord(5, 3, 1, {1, 2, 3});
    const RecordPtr mean = MakeRecord(5, 3, 1, {0, 0, 1});
    const RecordPtr eig = MakeRecord(5, 2, 3, {1, 0, 0, 0, 1, 0});
    // Two eigenvectors use two weights. The surplus 99 is accepted and must not reach the sum.
    const RecordPtr w = MakeRecord(5, 1, 3, {2, 0.5, 99});
    EXPECT_DOUBLE_EQ(MqdfDiscriminant(x.get(), mean.get(), eig.get(), w.get(), 2.0, 1.0), 7.5);
    // Shapes that do not fit give NaN: here eigenvectors of 2 values for a feature of 3, then a
    // mean of 2 values, then one weight for two eigenvectors. NaN is unequal even to itself, hence
    // isnan.
    EXPECT_TRUE(std::isnan(MqdfDiscriminant(x.get(), mean.get(), MakeRecord(5, 2, 2).get(), w.get(), 2.0, 1.0)));
    EXPECT_TRUE(std::isnan(MqdfDiscriminant(x.get(), MakeRecord(5, 2, 1).get(), eig.get(), w.get(), 2.0, 1.0)));
    EXPECT_TRUE(std::isnan(MqdfDiscriminant(x.get(), mean.get(), eig.get(), MakeRecord(5, 1, 1).get(), 2, 1)));
}

TEST(Mqdf, TheCoarseSearchKeepsTwentyAndItsTieRules)
{
    testsupport::TempDir dir;
    const cv::Mat glyph = ocrtest::DrawGlyph("E");
    struct Case {
        const char* name;
        std::vector<Offset> classes;
        int candidates;
        std::vector<int> expected;  // classes of the answer, best first
    };
    // Class 25 has by far the lowest discriminant, 676 - 10000 = -9324, but is 26th by coarse
    // distance, so it would win only if the search kept more than 20. Class 7 then leads with 64 -
    // 500 = -436.
    std::vector<Offset> thirty;
    for (int i = 0; i < 30; ++i)
        thirty.push_back({double(i + 1), i == 25 ? -10000.0 : i == 7 ? -500.0 : 0.0});
    // Classes 0-19 at distances 1..400; class 20 ties class 4 (25): class 19
    // goes, class 20 does not come in, and the list stays one short, so
    // class 21 (900) comes in.
    std::vector<Offset> oneShort;
    // The constants make a wrong list visible. Class 19 would have 400 - 1450 = -1050 and class 20
    // would have 25 - 1500 = -1475, so either would show among the first three if it were kept.
    // Class 21 has 900 - 2000 = -1100 and leads, followed by classes 0 and 1 with 1 and 4.
    for (int i = 0; i < 20; ++i)
        oneShort.push_back({double(i + 1), i == 19 ? -1450.0 : 0.0});
    oneShort.push_back({5.0, -1500.0});
    oneShort.push_back({30.0, -2000.0});
    // Ties shorten the answer. With equal discriminants, classes 0 and 1 both come to 4 (1 + 3 and
    // 4 + 0), and only class 1, the farther by coarse distance, remains. With equal coarse
    // distances, both are at 4 and class 1 is dropped before ranking, although its discriminant of
    // 3 would have won.
    const Case cases[] = {
        {"30 classes, n = 1: only the nearest 20 are ranked", thirty, 1, {7}},
        {"a tie in the full list leaves it one short", oneShort, 3, {21, 0, 1}},
        {"equal discriminants: the farther class stays", {{1, 3}, {2, 0}, {3, 0}}, 3, {1, 2}},
        {"equal coarse distances: the first class stays", {{2, 0}, {-2, -1}, {3, 0}}, 3, {0, 2}},
        {"candidates 0 counts as 1", {{1, 0}, {2, 0}}, 0, {0}},
    };
    for (const Case& c : cases) {
        WriteOffsetTemplate(dir.file("t.tpl"), glyph, c.classes);
        COCREngine engine;
        ASSERT_TRUE(engine.Init(dir.file("t.tpl").c_str())) << c.name << ": " << engine.LastError();
        const Answer a = Recognize(engine, glyph, c.candidates);
        ASSERT_TRUE(a.ok) << c.name;
        std::string expected;
        for (int i : c.expected)
            expected += Label(i);
        EXPECT_EQ(a.labels, expected) << c.name;
        for (size_t k = 0; k < c.expected.size(); ++k) {
            const Offset& o = c.classes[size_t(c.expected[k])];
            // Compared exactly, because offsets and constants are whole numbers that a double
            // holds without rounding.
            EXPECT_EQ(a.distances[k], o.offset * o.offset + o.constant) << c.name << " answer " << k;
        }
        // Fewer labels than requested must also mean fewer distances written; -1 is what the slots
        // held before the call.
        for (size_t k = c.expected.size(); k < a.distances.size(); ++k)
            EXPECT_EQ(a.distances[k], -1.0) << c.name << ": distances past the answer untouched";
    }
}

TEST(Mqdf, RecognitionRefusals)
{
    testsupport::TempDir dir;
    const cv::Mat glyph = ocrtest::DrawGlyph("E");
    WriteOffsetTemplate(dir.file("t.tpl"), glyph, {{1, 0}, {2, 0}});
    COCREngine engine;
    ASSERT_TRUE(engine.Init(dir.file("t.tpl").c_str()));
    // An image without ink is refused before anything is written. The five x are the room for two
    // labels of two bytes and a closing zero.
    const Answer blank = Recognize(engine, cv::Mat(20, 20, CV_8UC1, cv::Scalar(0)), 2);
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.labels, "xxxxx") << "text untouched";
    // Five classes, ten candidates: five labels, a zero at byte 10 and 20.
    WriteOffsetTemplate(dir.file("five.tpl"), glyph, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    COCREngine five;
    ASSERT_TRUE(five.Init(dir.file("five.tpl").c_str()));
    // Ten candidates need 10 x 2 + 1 = 21 bytes. The zero at byte 10 ends the five labels found
    // and the one at byte 20 closes the whole buffer, while the bytes between keep their x.
    std::vector<char> text(21, 'x');
    // Recognize gets a width and a height but no row stride, so the pixels must lie without gaps;
    // clone gives such a matrix.
    const cv::Mat packed = glyph.clone();
    ASSERT_TRUE(five.Recognize(packed.data, packed.cols, packed.rows, text.data(), 10, nullptr));
    EXPECT_EQ(text[10], 0);
    EXPECT_EQ(text[20], 0);
    EXPECT_EQ(text[11], 'x');

    // An unknown extractor loads, then never recognises; so does a
    // template whose means do not fit the feature.
    for (const auto& [extractor, mean] : {std::pair<const char*, cv::Mat>{"Nothing", cv::Mat::ones(1, 512, CV_64F)},
                                          std::pair<const char*, cv::Mat>{"GRA", cv::Mat::ones(4, 1, CV_64F)}}) {
        // The eigenvector width follows mean.rows, 1 for the 1x512 mean and 4 for the 4x1 mean.
        // That satisfies the load checks, so the refusal can come only from recognition.
        MqdfClass c{"\xB0\xA1", mean, cv::Mat::ones(1, mean.rows, CV_64F), {1.0}, 1.0, 0.0};
        ocrtest::WriteMqdfTemplate(dir.file("u.tpl"), "LN", extractor, "Cos", cv::Mat(), {c});
        COCREngine e;
        ASSERT_TRUE(e.Init(dir.file("u.tpl").c_str())) << extractor << ": " << e.LastError();
        EXPECT_FALSE(Recognize(e, glyph, 1).ok) << extractor;
        // The measure name "Cos" switches feature normalising on, and the setting holds even when
        // the template can never recognise.
        EXPECT_TRUE(dynamic_cast<const COCRMQDF*>(e.Classifier())->NormalizesFeatures());
    }
}

TEST(Mqdf, LoadRefusesTemplatesThatDoNotFit)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("bad.tpl");
    // A valid two-class template, changed in one place per case.
    struct Parts {
        // The defaults describe the valid template. Mean rows, eigenvector columns and transform
        // rows are all 4 and have to agree, and there is one weight for each of the two
        // eigenvectors.
        std::string start = "NEW:RLDA_PLUS_MQDF";
        bool nameIsDouble = false, labelFirst = false, cutAfterF = false, notATag = false;
        int meanType = 5, secondMeanRows = 4, eigenCols = 4, weights = 2, transformRows = 4;
        double delta = 1.0, eigenValue = 0.5;
        std::string label = "\xB0\xA1";
    };
    // Writes the records in the order the loader expects: start tag, the three named components,
    // the transform, then for each class its label, mean, eigenvectors, weights, delta and
    // constant.
    const auto write = [&](const Parts& p) {
        ocrtest::TemplateWriter w(path);
        if (p.labelFirst)
            w.Tag("+\xB0\xA1");
        w.Tag(p.start).Tag("-N").Tag("LN").Tag("-F");
        if (p.cutAfterF) {
            w.Close();
            return;
        }
        if (p.nameIsDouble)
            w.Scalar(1.0);
        else
            w.Tag("GRA");
        w.Tag("-S").Tag("L2");
        // A surplus matrix after the measure name, at the point where the loader looks for the
        // next tag.
        if (p.notATag)
            w.Scalar(2.0);
        // The 512 columns take the raw feature and the rows set the length of the result, so the
        // row count must equal that of the means. Zero rows give a matrix without values.
        w.Tag("-TRS").Matrix(p.transformRows, 512, std::vector<double>(size_t(p.transformRows) * 512, 0.01));
        for (int k = 0; k < 2; ++k) {
            w.Tag("+" + (k == 0 ? p.label : std::string("\xB0\xA2")));
            // Only the second class takes secondMeanRows, because the first mean sets the shape
            // that the others are held to.
            const int rows = k == 0 ? 4 : p.secondMeanRows;
            if (k == 0 && p.meanType != 5)
                w.Record(*MakeRecord(p.meanType, 4, 1));
            else
                w.Matrix(rows, 1, std::vector<double>(size_t(rows), 1.0));
            w.Matrix(2, p.eigenCols, std::vector<double>(size_t(2 * p.eigenCols), p.eigenValue));
            w.Matrix(1, p.weights, std::vector<double>(size_t(p.weights), 0.5));
            w.Scalar(p.delta).Scalar(0.0);
        }
        w.Close();
    };
    struct Case {
        const char* name;
        Parts parts;
        const char* error;  // "" loads
    };
    // Starts from the valid defaults and applies one change, so each case differs from a loadable
    // template in a single place.
    const auto with = [](auto change) {
        Parts p;
        change(p);
        return p;
    };
    // Byte positions add up 12 header bytes and the payload of each record. The start tag takes 12
    // + 18 = 30, then "-N", "LN" and "-F" take 14 each: record 4 starts at 58 and record 5 at 72.
    // Labels appear in messages as UTF-8, so B0 A1 reads 啊 and B0 A2 reads 阿.
    const Case cases[] = {
        {"valid", Parts{}, ""},
        {"a name of type 5", with([](Parts& p) { p.nameIsDouble = true; }),
         "record 5 at byte 72: feature extractor name is type 5, not 1"},
        {"a label before the start tag", with([](Parts& p) { p.labelFirst = true; }),
         "record 1 at byte 0: class label before the start tag"},
        {"the file ends after -F", with([](Parts& p) { p.cutAfterF = true; }),
         "record 4 at byte 58: tag \"-F\" ends the file, no feature extractor name follows"},
        {"a matrix where a tag belongs", with([](Parts& p) { p.notATag = true; }),
         "record 8 at byte 115: a tag expected, found a 1x1 record of type 5"},
        {"a mean of type 4", with([](Parts& p) { p.meanType = 4; }), "class 啊: mean is type 4, not 5"},
        {"means of two shapes", with([](Parts& p) { p.secondMeanRows = 5; }),
         "class 阿: mean is 5x1, the first class's 4x1"},
        {"eigenvector rows of another length", with([](Parts& p) { p.eigenCols = 3; }),
         "class 啊: eigenvectors are 2x3, rows of 4 values expected"},
        {"fewer weights than eigenvectors", with([](Parts& p) { p.weights = 1; }),
         "class 啊: 1 weights for 2 eigenvectors"},
        {"delta 0", with([](Parts& p) { p.delta = 0.0; }), "class 啊: delta 0.000000 is not above 0"},
        {"a value that is not finite", with([](Parts& p) { p.eigenValue = NAN; }),
         "class 啊: eigenvectors holds a value that is not finite at element 0"},
        {"a label of three bytes", with([](Parts& p) { p.label = "abc"; }),
         "class abc: a label of 3 bytes, 2 non-zero bytes expected"},
        {"a transform of other rows", with([](Parts& p) { p.transformRows = 3; }),
         "means are 4x1, the transform of 3 rows gives 3x1 features"},
        {"an empty transform", with([](Parts& p) { p.transformRows = 0; }), "transform is empty (0x512)"},
    };
    for (const Case& c : cases) {
        write(c.parts);
        // Loads through the classifier itself, so the messages are its own and the engine's choice
        // by start tag plays no part.
        COCRMQDF engine;
        EXPECT_EQ(engine.Load(path.c_str()), *c.error == 0) << c.name;
        if (*c.error == 0) {
            EXPECT_EQ(engine.LastError(), "") << c.name;
            continue;
        }
        // Searched for and not compared whole, since most expected texts leave out the record
        // number and byte position that come before them.
        EXPECT_NE(engine.LastError().find(c.error), std::string::npos) << c.name << ": " << engine.LastError();
        // The clash between means and transform concerns the template as a whole, so it is exempt
        // from naming a record. The other errors must begin with "record ", which rfind from
        // position 0 checks at the start only.
        if (std::strncmp(c.error, "means are", 9) != 0) {
            EXPECT_EQ(engine.LastError().rfind("record ", 0), 0u) << c.name << ": " << engine.LastError();
        }
    }
}
