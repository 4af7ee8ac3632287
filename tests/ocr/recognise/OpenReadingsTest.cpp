// The readings a box leaves open beside its best one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/recognise/OpenReadings.h"
#include "tests/ocr/recognise/LineFixture.h"

// What a box leaves open: answers within the margin that it can hold, and
// the other member of a class whose case border its height lies near.
TEST(OpenReadings, ReadingsABoxLeavesOpen)
{
    using Labels = std::vector<std::string>;
    const cv::Rect letter{0, 12, 14, 21};
    EXPECT_EQ(AlikeReadings({{"1 ", 0.03}, {"l ", 0.05}, {"I ", 0.2}}, letter, kLine), Labels{"l "});
    EXPECT_TRUE(AlikeReadings({{"1 ", 0.03}, {"l ", 0.2}}, letter, kLine).empty()) << "far answers are no choice";
    EXPECT_EQ(AlikeReadings({{"1 ", 0.03}, {"i ", 0.07}, {"l ", 0.075}, {"I ", 0.085}}, letter, kLine), Labels{"l "})
        << "a stroke's shape stays open further than other answers";
    EXPECT_EQ(AlikeReadings({{"1 ", 0.15}, {"4 ", 0.2}}, letter, kLine), Labels{"4 "})
        << "an unsure one: answers as near as a share of its distance, and no member of its shape the classifier "
           "does not leave open";
    EXPECT_TRUE(AlikeReadings({{"1 ", 0.03}, {kTian, 0.04, false}}, {0, 5, 12, 25}, kLine).empty())
        << "nor answers the box cannot hold";
    EXPECT_EQ(AlikeReadings({{". ", 0.05}}, {0, 24, 6, 10}, kLine), Labels{". "})
        << "the classifier's own reading stays open where the box picked a comma";
    EXPECT_TRUE(AlikeReadings({}, letter, kLine).empty());
    // The ring's class (the full stop, o and O) leaves the zero open only
    // where the classifier does, whatever the ring's shape.
    EXPECT_TRUE(AlikeReadings({{"O ", 0.03}}, {0, 2, 24, 31}, kLine).empty()) << "a narrow O";
    EXPECT_TRUE(AlikeReadings({{"O ", 0.03}, {"0 ", 0.2}}, {0, 2, 30, 31}, kLine).empty()) << "the zero far";
    EXPECT_EQ(AlikeReadings({{"O ", 0.03}, {"0 ", 0.05}}, {0, 2, 30, 31}, kLine), Labels{"0 "}) << "the zero as near";
    // A little further, an O a face draws as its zero: the number round
    // it tells.
    EXPECT_TRUE(ZeroDrawnAsO({{"O ", 0.093}, {"0 ", 0.143}}, {0, 2, 24, 31}, kLine));
    EXPECT_FALSE(ZeroDrawnAsO({{"O ", 0.066}, {"0 ", 0.280}}, {0, 2, 24, 31}, kLine)) << "the zero far";
    EXPECT_FALSE(ZeroDrawnAsO({{"o ", 0.09}, {"0 ", 0.14}}, {0, 15, 17, 18}, kLine)) << "a small o";
    EXPECT_TRUE(AlikeReadings({{"o ", 0.03}}, {0, 15, 17, 18}, kLine).empty()) << "a round o is no digit's height";
    // A letter first only by its shortened distance: a Chinese character as
    // near as the letter's own distance stays at hand.
    const cv::Rect wide{0, 3, 24, 30};
    const std::string ri = "\xC8\xD5";  // ri, which a bold serif's draws as H
    EXPECT_EQ(ChineseOfALetter({{"H ", 0.135}, {"n ", 0.2}, {ri, 0.231}}, wide, kLine), ri);
    EXPECT_EQ(ChineseOfALetter({{"H ", 0.135}, {ri, 0.3}}, wide, kLine), "") << "far";
    EXPECT_EQ(ChineseOfALetter({{"H ", 0.135}, {ri, 0.231, false}}, wide, kLine), "") << "nor one the box cannot hold";
    EXPECT_EQ(ChineseOfALetter({{kTian, 0.1}, {ri, 0.12}}, wide, kLine), "") << "a Chinese best";
}
