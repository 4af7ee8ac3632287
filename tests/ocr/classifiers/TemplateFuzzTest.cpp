// Damaged and forged templates: every header field of every record set to
// extreme values, and the file cut at every byte of its first records. Each
// variant loads (and recognises) or is refused with its reason; none reads
// or writes out of bounds (the sanitizers watch).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ocr/OCREngine.h"
#include "support/TempDir.h"
#include "tests/ocr/OcrTestSupport.h"

namespace {

std::vector<double> Flat(const cv::Mat& m)
{
    return std::vector<double>(m.begin<double>(), m.end<double>());
}

// Builds a valid template of two classes and returns its bytes. The sizes depend on each other:
// the transform takes the 512 gradient values to 4, so means and eigenvectors have 4 elements, and
// each class has one weight per eigenvector.
std::string SmallMqdf(const std::string& path)
{
    cv::Mat transform(4, 512, CV_64F);
    // The fixed seed gives the same transform, and so the same template, on each run.
    cv::RNG rng(5);
    rng.fill(transform, cv::RNG::UNIFORM, -0.1, 0.1);
    std::vector<ocrtest::MqdfClass> classes;
    for (const char* g : {"A", "V"}) {
        ocrtest::MqdfClass c;
        c.label = std::string("\xB0") + (g[0] == 'A' ? "\xA1" : "\xA2");
        c.mean = ocrtest::FeatureOf(ocrtest::DrawGlyph(g), "LN", "GRA", transform);
        c.eigenvectors = cv::Mat::eye(2, 4, CV_64F);
        c.weights = {0.1, 0.2};
        classes.push_back(c);
    }
    ocrtest::WriteMqdfTemplate(path, "LN", "GRA", "L2", transform, classes);
    return ocrtest::ReadBytes(path);
}

// Builds a valid template of two sub-templates, each with its own transform and two prototypes.
std::string SmallMulti(const std::string& path)
{
    ocrtest::TemplateWriter w(path);
    for (const char* extractor : {"GRA", "PPF"}) {
        w.Tag("NEW").Tag("LN").Tag(extractor).Tag("L2");
        // The width must equal the feature's length: 512 for GRA, 2 x 32 = 64 for PPF. Two rows
        // make that 1024 or 128 elements.
        w.Tag("TRS").Matrix(2, extractor[0] == 'G' ? 512 : 64, std::vector<double>(extractor[0] == 'G' ? 1024 : 128, 0.01));
        // The prototypes go through the same constant transform as the one just written, which
        // makes them 2 x 1 like the feature they are compared with.
        for (const char* g : {"A", "V"})
            w.Tag(std::string("\xB0") + g).Matrix(2, 1, Flat(ocrtest::FeatureOf(ocrtest::DrawGlyph(g), "LN", extractor,
                                                                         cv::Mat(2, extractor[0] == 'G' ? 512 : 64, CV_64F, cv::Scalar(0.01)))));
    }
    w.Close();
    return ocrtest::ReadBytes(path);
}

// Offsets of the records of a well-formed file.
std::vector<size_t> RecordOffsets(const std::string& bytes)
{
    std::vector<size_t> offsets;
    // A record is a header of three 32-bit integers, two dimensions and a type, followed by its
    // elements. The loop stops when fewer than 12 bytes remain, so the header copy stays inside
    // the string.
    for (size_t at = 0; at + 12 <= bytes.size();) {
        offsets.push_back(at);
        int32_t h[3];
        std::memcpy(h, bytes.data() + at, sizeof h);
        const size_t size = h[2] == 1 ? 1 : h[2] == 5 ? 8 : 4;
        // A 2 x 3 record of doubles takes 12 + 6 x 8 = 60 bytes. A type outside 1 to 5 counts as a
        // header without elements.
        at += 12 + size_t(h[0]) * size_t(h[1]) * (h[2] >= 1 && h[2] <= 5 ? size : 0);
    }
    return offsets;
}

// Loads a variant; when it loads, recognises a glyph. The result of Init.
bool Try(const std::string& path, const std::string& bytes, const std::string& name)
{
    ocrtest::WriteBytes(path, bytes);
    COCREngine engine;
    const bool ok = engine.Init(path.c_str());
    if (ok) {
        const cv::Mat glyph = ocrtest::DrawGlyph("A");
        // Three labels of two bytes and the terminating zero, hence the limit of 6 below.
        char text[7] = {};
        double distances[3];
        // The result is not checked, since a forged template that loads may still find no
        // candidate.
        engine.Recognize(glyph.data, glyph.cols, glyph.rows, text, 3, distances);
        EXPECT_LE(std::strlen(text), 6u) << name;
    } else {
        EXPECT_FALSE(engine.LastError().empty()) << name;
    }
    return ok;
}

} // namespace

TEST(TemplateFuzz, ForgedHeaderFieldsLoadOrAreRefused)
{
    testsupport::TempDir dir;
    std::mt19937 rng(2024);
    for (const auto& make : {SmallMqdf, SmallMulti}) {
        const std::string good = make(dir.file("good.tpl"));
        // The unchanged file must load first; otherwise the variants could be refused for a fault
        // of the template itself.
        ASSERT_TRUE(Try(dir.file("v.tpl"), good, "unchanged"));
        const std::vector<size_t> offsets = RecordOffsets(good);
        ASSERT_GT(offsets.size(), 10u);
        for (size_t r = 0; r < offsets.size(); ++r) {
            for (int field = 0; field < 3; ++field) {
                // The generator is seeded with a constant, so the last value differs between
                // fields but repeats from run to run.
                const int32_t values[] = {0, -1, 1, INT32_MAX, INT32_MIN, int32_t(rng())};
                for (int32_t v : values) {
                    std::string bytes = good;
                    // Field 2, the type, lies 8 bytes into the record. One field is changed at a
                    // time, in a fresh copy.
                    std::memcpy(&bytes[offsets[r] + size_t(field) * 4], &v, 4);
                    // Either result of loading is accepted here; the demands on each are made
                    // inside Try.
                    Try(dir.file("v.tpl"), bytes,
                        "record " + std::to_string(r + 1) + " field " + std::to_string(field) + " = " +
                            std::to_string(v));
                }
            }
        }
    }
}

TEST(TemplateFuzz, CutTemplatesFailUnlessCutBetweenRecords)
{
    testsupport::TempDir dir;
    for (const auto& make : {SmallMqdf, SmallMulti}) {
        const std::string good = make(dir.file("good.tpl"));
        const std::vector<size_t> offsets = RecordOffsets(good);
        // Every byte up to the transform's first elements, then a header, a
        // cut header and a cut payload of each later record.
        std::vector<size_t> cuts;
        // Finds the transform as the first record of at least 256 bytes, header included. The tags
        // before it are far shorter, and a later record must exist for the loop to end.
        size_t first = 0;
        while (offsets[first + 1] - offsets[first] < 256)
            ++first;
        for (size_t at = 0; at < offsets[first] + 40; ++at)
            cuts.push_back(at);
        for (size_t r = first + 1; r < offsets.size(); ++r)
            for (size_t at : {offsets[r], offsets[r] + 5, offsets[r] + 13})
                cuts.push_back(at);
        for (size_t at : cuts) {
            // Offset 0 is in the list as well, so the empty file counts as a cut between records.
            const bool boundary = std::find(offsets.begin(), offsets.end(), at) != offsets.end();
            const std::string name = "cut at " + std::to_string(at);
            ocrtest::WriteBytes(dir.file("v.tpl"), good.substr(0, at));
            COCREngine engine;
            const bool ok = engine.Init(dir.file("v.tpl").c_str());
            if (!boundary) {
                EXPECT_FALSE(ok) << name;
                // The search is limited to position 0, so the message must begin with the word,
                // not merely contain it.
                EXPECT_EQ(engine.LastError().rfind("record ", 0), 0u) << name << ": " << engine.LastError();
            }
            // The same bytes are loaded again, this time to recognise a glyph with whatever was
            // accepted.
            Try(dir.file("v.tpl"), good.substr(0, at), name);
        }
    }
}
