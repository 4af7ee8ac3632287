// A region is no text when the classifier is unsure of most of its
// readings by its own distances; a lone character of many strokes may read
// far and still be print, a lone mark may not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/recognise/SureReadings.h"

namespace {

// One character of a region: the label it was read as, and its box's
// answers (label, calibrated distance), nearest first.
struct Read {
    std::string label;
    std::vector<std::pair<std::string, double>> answers;
};

OcrRegion RegionOf(const std::vector<Read>& reads)
{
    OcrRegion region;
    for (const Read& r : reads) {
        CharacterReading c;
        c.label = r.label;
        region.line.characters.push_back(c);
        region.boxOfCharacter.push_back(region.answers.size());
        OcrAnswers answers;
        for (const auto& [label, distance] : r.answers)
            answers.push_back({label, distance, true});
        region.answers.push_back(answers);
    }
    return region;
}

} // namespace

TEST(SureReadings, MostlyUnsureByTheClassifiersDistances)
{
    const std::string zhong = "\xD6\xD0", comma = "\xA3\xAC", bracket = "\xA1\xBE";  // 中 ， 【 in GBK
    struct Case {
        const char* name;
        std::vector<Read> reads;
        bool unsure;
    };
    const Case cases[] = {
        {"a line read near its classes", {{zhong, {{zhong, 0.05}}}, {"1 ", {{"1 ", 0.03}}}, {comma, {{comma, 0.2}}}}, false},
        {"a line of one far reading in three", {{zhong, {{zhong, 0.2}}}, {zhong, {{zhong, 0.05}}}, {zhong, {{zhong, 0.06}}}},
         false},
        {"a picture's marks and characters, all far",
         {{bracket, {{bracket, 0.25}}}, {zhong, {{zhong, 0.18}}}, {comma, {{comma, 0.3}}}, {zhong, {{zhong, 0.05}}}},
         true},
        {"a line of Chinese characters, all far (a face of its own)",
         {{zhong, {{zhong, 0.2}}}, {zhong, {{zhong, 0.22}}}, {comma, {{comma, 0.3}}}}, false},
        {"a lone Chinese character read far", {{zhong, {{zhong, 0.21}}}}, false},
        {"a lone digit read far", {{"4 ", {{"4 ", 0.2}}}}, false},
        {"a lone mark read far", {{bracket, {{bracket, 0.19}}}}, true},
        {"a lone mark read near", {{comma, {{comma, 0.08}}}}, false},
        // The character's own answer counts, not the box's nearest.
        {"read as its box's second answer", {{comma, {{zhong, 0.05}, {comma, 0.3}}}, {comma, {{zhong, 0.05}, {comma, 0.3}}}},
         true},
        {"no characters", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MostlyUnsure(RegionOf(c.reads)), c.unsure) << c.name;
}
