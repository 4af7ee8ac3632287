// The multi-template classifier: sub-templates, their search and the merge
// by label.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <opencv2/core.hpp>

#include "ocr/OCREngine.h"
#include "ocr/classifiers/OCRMultiTpl.h"
#include "support/TempDir.h"
#include "tests/ocr/OcrTestSupport.h"

using ocrtest::TemplateWriter;
using ocrtest::Answer;
using ocrtest::Recognize;

namespace {

// Prototypes of the glyph's "LN" + "None" feature with element 0 moved by
// offset: L2 distance offset^2, exactly.
struct Proto {
    std::string label;
    double offset;
};

// Writes one sub-template: its start tag, three component tags, then a label and a matrix per
// prototype. The matrices are always made from the feature passed in, whatever the extractor and
// distance tags say, so a case can name an unknown component and leave the data well formed.
void SubTemplate(TemplateWriter& w, const cv::Mat& feature, const std::vector<Proto>& prototypes,
                 const char* extractor = "None", const char* distance = "L2")
{
    w.Tag("NEW").Tag("LN").Tag(extractor).Tag(distance);
    for (const Proto& p : prototypes) {
        // A cv::Mat copy shares its pixels, so without the clone the offsets would add up from
        // prototype to prototype and alter the caller's feature.
        cv::Mat v = feature.clone();
        // Needs a feature of doubles. An offset of 3 gives a distance of 9, and one of -2 gives 4.
        v.at<double>(0, 0) += p.offset;
        w.Tag(p.label).Matrix(v.rows, v.cols, std::vector<double>(v.begin<double>(), v.end<double>()));
    }
}

} // namespace

// Each glyph's own feature is stored in both sub-templates, so whichever one answers, its label
// must come first at distance 0.
TEST(MultiTpl, TwoSubTemplatesLabelEachGlyph)
{
    testsupport::TempDir dir;
    const char* glyphs[] = {"A", "H", "O"};
    // Two bytes per label. The answer joins labels without a separator, so the first candidate is
    // the first two bytes.
    const std::string labels[] = {"\xB0\xA1", "\xB0\xA2", "\xB0\xA3"};
    {
        TemplateWriter w(dir.file("two.tpl"));
        w.Tag("NEW").Tag("LN").Tag("GRA").Tag("Cos");
        for (int i = 0; i < 3; ++i) {
            // Stored at unit length, as the cosine measure compares them.
            cv::Mat f = ocrtest::FeatureOf(ocrtest::DrawGlyph(glyphs[i]), "LN", "GRA", cv::Mat(), true);
            w.Tag(labels[i]).Matrix(f.rows, f.cols, std::vector<double>(f.begin<double>(), f.end<double>()));
        }
        w.Tag("NEW").Tag("BI").Tag("PPF").Tag("City");
        for (int i = 0; i < 3; ++i) {
            cv::Mat f = ocrtest::FeatureOf(ocrtest::DrawGlyph(glyphs[i]), "BI", "PPF");
            w.Tag(labels[i]).Matrix(f.rows, f.cols, std::vector<double>(f.begin<double>(), f.end<double>()));
        }
        ASSERT_TRUE(w.Close());
    }
    COCREngine engine;
    ASSERT_TRUE(engine.Init(dir.file("two.tpl").c_str())) << engine.LastError();
    ASSERT_EQ(dynamic_cast<const COCRMultiTpl*>(engine.Classifier())->SubTemplateCount(), 2);
    // Recognize takes a non-const reference, while the engine hands out its classifier as const.
    COCRInterface& classifier = const_cast<COCRInterface&>(*engine.Classifier());
    for (int i = 0; i < 3; ++i) {
        const Answer a = Recognize(classifier, ocrtest::DrawGlyph(glyphs[i]), 2);
        ASSERT_TRUE(a.ok) << glyphs[i];
        EXPECT_EQ(a.labels.substr(0, 2), labels[i]) << glyphs[i];
        // The tolerance is for the cosine part, where one minus the product of a unit vector with
        // itself can miss 0 by rounding.
        EXPECT_NEAR(a.distances[0], 0.0, 1e-9) << glyphs[i];
    }
}

// Each case writes a file, loads it into a fresh classifier and recognises the same glyph. Loading
// must succeed in every case; a template that cannot be used shows only in the answer.
TEST(MultiTpl, MergeAndSearchRules)
{
    testsupport::TempDir dir;
    const cv::Mat glyph = ocrtest::DrawGlyph("E");
    const cv::Mat f = ocrtest::FeatureOf(glyph, "LN", "None");
    const std::string X = "\xB0\xA1", Y = "\xB0\xA2", Z = "\xB0\xA3";
    struct Case {
        const char* name;
        std::function<void(TemplateWriter&)> write;
        // Also the length of the distances, with 0 giving one entry. Places that no candidate
        // fills hold -1.
        int candidates;
        bool ok;
        std::string labels;
        std::vector<double> distances;
    };
    const Case cases[] = {
        {"X in both: kept once at the smaller distance",
         [&](TemplateWriter& w) {
             // The first answers X 9 and Y 25, the second X 4 and Z 16. X keeps the 4, and the
             // merged list is sorted again: 4, 16, 25.
             SubTemplate(w, f, {{X, 3}, {Y, 5}});
             SubTemplate(w, f, {{X, 2}, {Z, 4}});
         },
         3, true, X + Z + Y, {4, 16, 25}},
        {"one label twice in a sub-template's answer",
         [&](TemplateWriter& w) {
             // The first answers X 1, the second X 4, X 9 and Y 16. The X at 1 replaces just one X
             // of the second answer, the 4, so the X at 9 stays as a candidate of its own.
             SubTemplate(w, f, {{X, 1}});
             SubTemplate(w, f, {{X, 3}, {X, 2}, {Y, 4}});
         },
         3, true, X + X + Y, {1, 9, 16}},
        {"an unknown extractor's sub-template is passed over",
         [&](TemplateWriter& w) {
             SubTemplate(w, f, {{X, 1}}, "Nothing");
             SubTemplate(w, f, {{Y, 2}});
         },
         2, true, Y, {4, -1}},
        {"only unknown distances: false, text empty",
         [&](TemplateWriter& w) {
             // With no sub-template left to search there is no candidate at all, so the single
             // distance stays at -1.
             SubTemplate(w, f, {{X, 1}}, "None", "L3");
             SubTemplate(w, f, {{Y, 1}}, "None", "");
         },
         1, false, "", {-1}},
        {"n = 1 and a tie: the first prototype",
         [&](TemplateWriter& w) { SubTemplate(w, f, {{Y, 4}, {X, 2}, {Z, -2}}); }, 1, true, X, {4}},
        {"candidates 0 counts as 1", [&](TemplateWriter& w) { SubTemplate(w, f, {{Y, 4}, {X, 2}}); }, 0, true, X,
         {4}},
        {"labels and TRS before the first NEW are skipped",
         [&](TemplateWriter& w) {
             w.Tag(Z).Scalar(1.0).Tag("TRS").Scalar(1.0);
             SubTemplate(w, f, {{X, 1}});
         },
         2, true, X, {1, -1}},
        {"a prototype of another shape is passed over",
         [&](TemplateWriter& w) {
             SubTemplate(w, f, {{X, 3}});
             w.Tag(Y).Matrix(1, 3, {0, 0, 0});
         },
         2, true, X, {9, -1}},
        {"a file ending after a label keeps what came before",
         [&](TemplateWriter& w) {
             SubTemplate(w, f, {{X, 3}});
             w.Tag(Y);
         },
         1, true, X, {9}},
        {"NE is a label, not a sub-template",
         [&](TemplateWriter& w) { SubTemplate(w, f, {{"NE", 1}, {X, 2}}); }, 2, true, "NE" + X, {1, 4}},
        {"an ill-typed prototype ends the load",
         [&](TemplateWriter& w) {
             // The record has the right shape but holds floats. Z would win with distance 1 if
             // loading went on after it; instead X, read before it, is the whole answer.
             SubTemplate(w, f, {{X, 3}});
             w.Tag(Y).Record(*ocrtest::MakeRecord(kRecordFloat, f.rows, f.cols));
             SubTemplate(w, f, {{Z, 1}});
         },
         2, true, X, {9, -1}},
        {"a transform of the wrong width fails the feature",
         [&](TemplateWriter& w) {
             SubTemplate(w, f, {{X, 3}});
             // The lower-case tag is still read as a transform: as a label, its matrix would be
             // passed over for its shape and X would answer with 9. It also applies although it
             // follows the prototype.
             w.Tag("trs").Matrix(2, 3, {1, 0, 0, 0, 1, 0});
         },
         1, false, "", {-1}},
    };
    for (const Case& c : cases) {
        {
            TemplateWriter w(dir.file("m.tpl"));
            c.write(w);
            ASSERT_TRUE(w.Close()) << c.name;
        }
        // Loaded as the engine would, without its test of the first tag.
        COCRMultiTpl engine;
        ASSERT_TRUE(engine.Load(dir.file("m.tpl").c_str())) << c.name << ": " << engine.LastError();
        const Answer a = Recognize(engine, glyph, c.candidates);
        EXPECT_EQ(a.ok, c.ok) << c.name;
        EXPECT_EQ(a.labels, c.labels) << c.name;
        // Comparing the vectors checks their length too, so a missing or an extra -1 fails the
        // case.
        EXPECT_EQ(a.distances, c.distances) << c.name;
    }
    // No ink: false, text untouched.
    COCRMultiTpl engine;
    // The file is the one the last case left, whose transform makes the feature fail and empties
    // the text. The untouched text shows that a blank image is turned away before that point.
    ASSERT_TRUE(engine.Load(dir.file("m.tpl").c_str()));
    EXPECT_EQ(Recognize(engine, cv::Mat(9, 9, CV_8UC1, cv::Scalar(0)), 1).labels, "xxx");
}
