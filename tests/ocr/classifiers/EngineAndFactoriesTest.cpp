// The component factories and the engine's choice of classifier.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "ocr/ComponentFactories.h"
#include "ocr/OCREngine.h"
#include "ocr/classifiers/OCRMQDF.h"
#include "ocr/classifiers/OCRMultiTpl.h"
#include "ocr/distances/DistanceMeasurers.h"
#include "ocr/features/GaborFeatureExtractors.h"
#include "ocr/features/GradientFeatureExtractorImp.h"
#include "ocr/features/LineFeatureExtractors.h"
#include "ocr/features/ProfileFeatureExtractors.h"
#include "ocr/normalizers/BiMomentNormalizerImp.h"
#include "ocr/normalizers/LinearNormalizerImp.h"
#include "ocr/records/CmmFileOperatorImp.h"
#include "support/TempDir.h"
#include "tests/ocr/OcrTestSupport.h"

namespace {

// Takes ownership of the factory's raw pointer and reports the dynamic type behind it. The string
// from name() outlives the object, so it may be returned after the unique_ptr has deleted it.
template <class T>
const char* TypeOf(T* object)
{
    std::unique_ptr<T> owned(object);
    // typeid on a dereferenced null pointer would throw for a polymorphic type, so a refused name
    // becomes the plain word "null", which the tables can compare as text.
    return owned ? typeid(*owned).name() : "null";
}

} // namespace

TEST(Factories, NamesSelectTheirComponents)
{
    struct Case {
        const char* name;
        const char* type;
    };
    // Letter case does not matter, but length does, in two ways. "GRAdient-8" gives the same type
    // as "GRA", so that name matches by its beginning, while "CrossLine2" and "NoneX" are refused
    // because those names must match whole. "GR" and "Stroke" stop short of the needed beginning.
    const Case extractors[] = {
        {"None", typeid(CFeatureExtractor).name()},
        {"GRA", typeid(CGradientFeatureExtractorImp).name()},
        {"GRAdient-8", typeid(CGradientFeatureExtractorImp).name()},
        {"gra", typeid(CGradientFeatureExtractorImp).name()},
        {"GR", "null"},
        {"crossline", typeid(CCrossLineFeatureExtractor).name()},
        {"CrossLine2", "null"},
        {"HVH1", typeid(CHVHistogramsFeatureExtractorImp).name()},
        {"CCF", typeid(CCICLPFFeatureExtractorImp).name()},
        {"PPFx", typeid(CPeripheralFeatureExtractorImp).name()},
        {"GBF", typeid(CGaborBFeatureExtractorImp).name()},
        {"strokepos.v2", typeid(CStrokePosFeatureExtractorImp).name()},
        {"Stroke", "null"},
        {"GAB:4:2:8", typeid(CGaborMagFeatureExtractorImp).name()},
        {"", "null"},
        {"NoneX", "null"},
    };
    for (const Case& c : extractors)
        EXPECT_STREQ(TypeOf(CreateFeatureExtractor(c.name)), c.type) << c.name;
    // Normalizer names match by their first two letters: "LN_64" and "B2x" are accepted with their
    // tails, "L" is too short.
    const Case normalizers[] = {{"LN", typeid(CLinearNormalizerImp).name()},
                                {"LN_64", typeid(CLinearNormalizerImp).name()},
                                {"bi", typeid(CBiMomentNormalizerImp).name()},
                                {"B2x", typeid(CB2MomentNormalizerImp).name()},
                                {"L", "null"},
                                {"XN", "null"}};
    for (const Case& c : normalizers)
        EXPECT_STREQ(TypeOf(CreateImageNormalizer(c.name)), c.type) << c.name;
    // Measure names must match whole. A trailing space is enough to refuse "L2 ", and "Cosine" is
    // not taken for "COS".
    const Case measures[] = {{"l2", typeid(CL2DistanceMeasurerImp).name()},
                             {"L2 ", "null"},
                             {"COS", typeid(CCosineDistanceMeasurerImp).name()},
                             {"City", typeid(CCityDistanceMeasurerImp).name()},
                             {"Cosine", "null"}};
    for (const Case& c : measures)
        EXPECT_STREQ(TypeOf(CreateDistanceMeasurer(c.name)), c.type) << c.name;
    EXPECT_STREQ(TypeOf(CreateFileOperator("cmm")), typeid(CCmmFileOperatorImp).name());
    EXPECT_STREQ(TypeOf(CreateFileOperator("Cmm2")), "null");
    EXPECT_TRUE(IsCosineName("cOs"));
    // The string is four bytes long with a zero at its end. A comparison through c_str() would
    // stop at the zero and accept it, so this holds IsCosineName to the full length.
    EXPECT_FALSE(IsCosineName(std::string("Cos\0", 4)));
}

TEST(Engine, TheFirstRecordChoosesTheClassifier)
{
    struct Case {
        const char* name;
        std::string bytes;  // written as they are
        bool ok;
        const char* classifier;  // typeid name, or "" for none
        const char* error;
    };
    testsupport::TempDir dir;
    // Close comes before the read so that the whole record is in the file. Both helpers reuse
    // w.tpl, which works because the bytes are copied out before the next call.
    const auto tagged = [&](const std::string& tag) {
        ocrtest::TemplateWriter(dir.file("w.tpl")).Tag(tag).Close();
        return ocrtest::ReadBytes(dir.file("w.tpl"));
    };
    const auto record = [&](int type, int rows, int cols) {
        ocrtest::TemplateWriter(dir.file("w.tpl")).Record(*ocrtest::MakeRecord(type, rows, cols)).Close();
        return ocrtest::ReadBytes(dir.file("w.tpl"));
    };
    // The cut-short case keeps 14 bytes: a record header takes 12, so 2 of the 8 bytes of
    // "NEW:MQDF" remain, as the message says. The last two cases fail for different reasons, one
    // by its type and one by having two rows.
    const Case cases[] = {
        {"lower-case MQDF tag", tagged("new:mqdf"), true, typeid(COCRMQDF).name(), ""},
        {"RLDA tag", tagged("NEW:RLDA_PLUS_MQDF"), true, typeid(COCRMQDF).name(), ""},
        {"multi-template", tagged("NEW"), true, typeid(COCRMultiTpl).name(), ""},
        {"another tag", tagged("NEW:RLDA"), false, "", "record 1 at byte 0: unknown start tag \"NEW:RLDA\""},
        {"empty file", "", false, "", "empty template file"},
        {"first record cut short", tagged("NEW:MQDF").substr(0, 14), false, "",
         "record 1 at byte 0: 8 payload bytes, 2 left"},
        {"type 5 first", record(5, 1, 1), false, "",
         "record 1 at byte 0: a start tag expected, found a 1x1 record of type 5"},
        {"two rows", record(1, 2, 3), false, "",
         "record 1 at byte 0: a start tag expected, found a 2x3 record of type 1"},
    };
    for (const Case& c : cases) {
        ocrtest::WriteBytes(dir.file("t.tpl"), c.bytes);
        // A new engine for each case, so that neither a classifier nor an error text can carry
        // over from the one before.
        COCREngine engine;
        EXPECT_EQ(engine.Init(dir.file("t.tpl").c_str()), c.ok) << c.name;
        EXPECT_EQ(engine.LastError(), c.error) << c.name;
        // A failed Init must leave Classifier() null. The test for null also keeps typeid from
        // throwing.
        EXPECT_STREQ(engine.Classifier() ? typeid(*engine.Classifier()).name() : "", c.classifier) << c.name;
    }
    COCREngine missing;
    EXPECT_FALSE(missing.Init(dir.file("none.tpl").c_str()));
    EXPECT_NE(missing.LastError().find("No such file"), std::string::npos) << missing.LastError();
    // Without a classifier: false, and Release does nothing.
    char text[3] = "xy";
    // One pixel of ink and a buffer with room for one two-byte label and its zero: the arguments
    // are usable, so the missing classifier is the reason for the refusal.
    const uint8_t ink[1] = {255};
    EXPECT_FALSE(missing.Recognize(ink, 1, 1, text, 1, nullptr));
    missing.Release();
    EXPECT_STREQ(text, "xy");
}
