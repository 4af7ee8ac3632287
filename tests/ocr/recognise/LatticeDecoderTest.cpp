// Lattice decoding on hand-made candidates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/recognise/LatticeDecoder.h"

namespace {

struct Alt {
    const char* text;
    double weight;
};

OcrCandidateBox Box(int x, int width, std::vector<Alt> alternatives)
{
    OcrCandidateBox b;
    b.x = x;
    b.width = width;
    b.height = 20;
    for (const Alt& a : alternatives)
        b.alternatives.Insert(b.alternatives.count, {OcrString(a.text), a.weight});
    return b;
}

LatticeNode* Node(Lattice& lattice, int group, int index)
{
    for (LatticeNode* n = lattice.head; n; n = n->next)
        if (n->group == group && n->index == index)
            return n;
    return nullptr;
}

} // namespace

TEST(LatticeDecoder, OneCandidateScoresItsWeightOverItsColumns)
{
    OcrList<OcrCandidateBox> candidates;
    candidates.Insert(0, Box(0, 10, {{"AA", 0.9}}));
    Lattice lattice;
    OcrList<OcrString> results;
    DecodeLattice(candidates, lattice, results);
    std::vector<std::string> texts;
    for (LatticeNode* n = lattice.head; n; n = n->next)
        texts.emplace_back(n->text.Text());
    EXPECT_EQ(texts, (std::vector<std::string>{"<s>", "AA", "</s>"}));
    EXPECT_DOUBLE_EQ(Node(lattice, 0, 0)->weight, 9.0);
    EXPECT_EQ(Node(lattice, 0, 0)->span, 10);
    EXPECT_DOUBLE_EQ(Node(lattice, 0, 0)->score, 90.0 - kCharacterCost * kWeightScale * 20);
    EXPECT_DOUBLE_EQ(Node(lattice, -2, 0)->score, 90.0 - kCharacterCost * kWeightScale * 20);
    ASSERT_EQ(results.count, 1);
    EXPECT_STREQ(results.head->value.Text(), "AA");
}

TEST(LatticeDecoder, ReadingsRankByWeightPerColumn)
{
    struct Case {
        const char* name;
        std::vector<OcrCandidateBox> boxes;
        std::vector<std::string> readings;
    };
    // Segments [0, 9] and [12, 21] (the second adds 12 columns, its gap
    // included), or [0, 13] and [16, 21], and the box over both.
    const Case cases[] = {
        {"two characters of 9 beat one of 8.5",
         {Box(0, 10, {{"AA", 0.9}}), Box(0, 22, {{"WW", 0.85}}), Box(12, 10, {{"BB", 0.9}})},
         {"AABB", "WW"}},
        {"one wide character of 9.5 beats two of 9",
         {Box(0, 10, {{"AA", 0.9}}), Box(0, 22, {{"WW", 0.95}}), Box(12, 10, {{"BB", 0.9}})},
         {"WW", "AABB"}},
        // 8.2 x 14 + 10 x 8 = 194.8 against 9 x 22 = 198: a sure narrow
        // stroke does not carry a doubtful wide piece (by characters the
        // pair's mean, 9.1, would win).
        // Each character costs 0.03 x 10 x 20 = 6: 9.5 x 10 + 9.4 x 4 +
        // 7.4 x 10 = 206.6 - 18 against 8.2 x 24 = 196.8 - 6 (a Kai men's
        // strokes, read as I, ` and ], against the whole).
        {"narrow pieces a little surer than the whole pay for their number",
         {Box(0, 10, {{"I ", 0.95}}), Box(0, 24, {{"MM", 0.82}}), Box(12, 2, {{"` ", 0.94}}),
          Box(14, 10, {{"] ", 0.74}})},
         {"MM", "I`]"}},
        {"a sure stroke beside a doubtful piece loses to the whole",
         {Box(0, 14, {{"AA", 0.82}}), Box(0, 22, {{"WW", 0.9}}), Box(16, 6, {{"BB", 1.0}})},
         {"WW", "AABB"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeReadings(c.boxes), c.readings) << c.name;
}

TEST(LatticeDecoder, AChangeBetweenChineseAndLettersCosts)
{
    // GBK: men (a door), bu (a part); "I " and "l " letters, "1 " a digit.
    const char* men = "\xC3\xC5";
    const char* bu = "\xB2\xBF";
    struct Case {
        const char* name;
        std::vector<OcrCandidateBox> boxes;
        std::string reading;
    };
    // bu, then [20, 39] as men or as two pieces of 10: 164 - 6 against
    // 2 x (90 - 6), and the pieces as letters after Chinese pay a change
    // (18) too.
    const Case cases[] = {
        {"letters after Chinese pay the change",
         {Box(0, 20, {{bu, 0.9}}), Box(20, 20, {{men, 0.82}}), Box(20, 10, {{"I ", 0.9}}),
          Box(30, 10, {{"l ", 0.9}})},
         std::string(bu) + men},
        {"digits after Chinese do not",
         {Box(0, 20, {{bu, 0.9}}), Box(20, 20, {{men, 0.82}}), Box(20, 10, {{"1 ", 0.9}}),
          Box(30, 10, {{"1 ", 0.9}})},
         std::string(bu) + "11"},
        {"letters after letters do not", {Box(0, 20, {{"A ", 0.9}}), Box(20, 20, {{men, 0.82}}),
                                          Box(20, 10, {{"I ", 0.9}}), Box(30, 10, {{"l ", 0.9}})},
         "AIl"},
        // A Kai xiao's three strokes, read as a comma, a letter and a mark.
        {"a mark between Chinese and a letter leaves the change a change",
         {Box(0, 20, {{bu, 0.9}}), Box(20, 20, {{men, 0.82}}), Box(20, 10, {{", ", 0.9}}),
          Box(30, 10, {{"l ", 0.9}})},
         std::string(bu) + men},
        // A Kai men's dot, left stroke and hook, each read surely: men's
        // 24 x 7.2 - 6 against 197.5 for the pieces, less a change into
        // letters and one back into Chinese.
        {"a character's sure pieces among Chinese change twice",
         {Box(0, 20, {{bu, 0.9}}), Box(20, 24, {{men, 0.72}}), Box(20, 5, {{"l ", 0.97}}),
          Box(25, 5, {{"` ", 0.96}}), Box(30, 14, {{"J ", 0.85}}), Box(44, 20, {{bu, 0.9}})},
         std::string(bu) + men + bu},
    };
    for (const Case& c : cases) {
        const auto readings = DecodeReadings(c.boxes);
        ASSERT_FALSE(readings.empty()) << c.name;
        EXPECT_EQ(readings[0], c.reading) << c.name;
    }
}

TEST(LatticeDecoder, PredecessorsAndGroupsFollowTheRightEdges)
{
    OcrList<OcrCandidateBox> candidates;
    // (0,0), (0,1), (1,1) given out of order; a box starting at 3 lies left
    // of every other right edge and so follows the start node.
    candidates.Insert(0, Box(12, 10, {{"BB", 0.9}}));
    candidates.Insert(1, Box(0, 22, {{"WW", 0.8}}));
    candidates.Insert(2, Box(0, 10, {{"AA", 0.9}}));
    candidates.Insert(3, Box(3, 5, {{"CC", 0.9}}));
    Lattice lattice;
    int groups = 0;
    ASSERT_TRUE(BuildLattice(lattice, candidates, groups));
    EXPECT_EQ(groups, 3);  // right edges 7, 9, 21
    std::vector<std::string> order;
    for (auto* c = candidates.head; c; c = c->next)
        order.emplace_back(c->value.alternatives.head->value.text.Text());
    EXPECT_EQ(order, (std::vector<std::string>{"CC", "AA", "BB", "WW"}));  // equal edges keep their order
    EXPECT_EQ(Node(lattice, 0, 0)->predecessor, -1);  // CC
    EXPECT_EQ(Node(lattice, 1, 0)->predecessor, -1);  // AA
    EXPECT_EQ(Node(lattice, 2, 0)->predecessor, 1);   // BB after AA
    EXPECT_EQ(Node(lattice, 2, 1)->predecessor, -1);  // WW
    EXPECT_EQ(Node(lattice, -2, 0)->predecessor, 2);
    // BB's edges come from group 1's nodes; the newest edge stands first.
    ASSERT_NE(Node(lattice, 2, 0)->inEdges, nullptr);
    EXPECT_EQ(Node(lattice, 2, 0)->inEdges->source, Node(lattice, 1, 0));
    OcrList<OcrCandidateBox> none;
    EXPECT_FALSE(BuildLattice(lattice, none, groups));
}

TEST(LatticeDecoder, AGroupKeepsItsTenBestEdges)
{
    // Eleven alternatives of one box: eleven edges from the start into
    // group 0; the weakest goes although it was its node's only edge.
    std::vector<Alt> alternatives;
    const char* labels[] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "AX"};
    for (int i = 0; i < 11; ++i)
        alternatives.push_back({labels[i], 0.5 + 0.01 * ((i + 5) % 11)});  // the weakest is index 6
    OcrList<OcrCandidateBox> candidates;
    candidates.Insert(0, Box(0, 10, alternatives));
    Lattice lattice;
    int groups = 0;
    ASSERT_TRUE(BuildLattice(lattice, candidates, groups));
    PruneLatticeGroup(lattice, 0);
    int kept = 0;
    for (int i = 0; i < 11; ++i)
        kept += Node(lattice, 0, i)->inEdges != nullptr;
    EXPECT_EQ(kept, 10);
    EXPECT_EQ(Node(lattice, 0, 6)->inEdges, nullptr);
    EXPECT_EQ(Node(lattice, 0, 6)->score, kPrunedNodeScore);
    EXPECT_DOUBLE_EQ(Node(lattice, 0, 5)->score, 6.0 - kCharacterCost * kWeightScale * 20);  // 0.6 over ten columns
}

TEST(LatticeDecoder, PlaceholdersAndSpacesLeaveTheText)
{
    const auto readings =
        DecodeReadings({Box(0, 10, {{"AA", 0.9}}), Box(12, 10, {{" ", 0.68}}), Box(24, 10, {{"B ", 0.9}})});
    ASSERT_FALSE(readings.empty());
    EXPECT_EQ(readings[0], "AAB");
}

TEST(LatticeDecoder, ANodeSpansTheColumnsItAdds)
{
    OcrList<OcrCandidateBox> candidates;
    candidates.Insert(0, Box(2, 10, {{"AA", 0.9}}));   // the line's first column is 2
    candidates.Insert(1, Box(15, 10, {{"BB", 0.9}}));  // after AA's right edge 11, a gap of 3
    candidates.Insert(2, Box(4, 5, {{"CC", 0.9}}));    // follows the start, from column 2
    Lattice lattice;
    int groups = 0;
    ASSERT_TRUE(BuildLattice(lattice, candidates, groups));
    EXPECT_EQ(Node(lattice, 0, 0)->span, 7);   // CC: 2 .. 8
    EXPECT_EQ(Node(lattice, 1, 0)->span, 10);  // AA: 2 .. 11
    EXPECT_EQ(Node(lattice, 2, 0)->span, 13);  // BB: 12 .. 24
}
