// The front end's list, its merge sort, and its string.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ocr/frontend/OcrList.h"
#include "ocr/frontend/OcrString.h"

namespace {

// Follows the links from head and never looks at count, so a test that checks both would notice
// the two drifting apart.
template <class T>
std::vector<T> Items(const OcrList<T>& list)
{
    std::vector<T> v;
    for (auto* n = list.head; n; n = n->next)
        v.push_back(n->value);
    return v;
}

// Inserting at index count appends, so the list keeps the vector's order; an empty vector gives an
// empty list.
template <class T>
OcrList<T> ListOf(const std::vector<T>& items)
{
    OcrList<T> list;
    for (const T& item : items)
        list.Insert(list.count, item);
    return list;
}

} // namespace

TEST(OcrList, InsertAtEachPlaceAndRefuseOutside)
{
    OcrList<int> list = ListOf<int>({1, 2, 3});
    // With three items the valid places are 0 to 3, the last one appending. Places 4 and -1 return
    // 2 and leave the list as it was.
    EXPECT_EQ(list.Insert(4, 9), 2);
    EXPECT_EQ(list.Insert(-1, 9), 2);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Insert(3, 4), 0);
    EXPECT_EQ(list.Insert(0, 0), 0);
    EXPECT_EQ(list.Insert(2, 7), 0);
    EXPECT_EQ(Items(list), (std::vector<int>{0, 1, 7, 2, 3, 4}));
    EXPECT_EQ(list.count, 6);
    // At stops one short of Insert: with six items, 5 is the last index it answers and 6 gives a
    // null pointer.
    EXPECT_EQ(*list.At(5), 4);
    EXPECT_EQ(list.At(6), nullptr);

    OcrList<int> copy;
    copy.Assign(list);
    // Assigning a list to itself must keep its items; emptying the target before reading the
    // source would lose them.
    copy.Assign(copy);
    EXPECT_EQ(Items(copy), Items(list));
    list.Clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
}

TEST(OcrList, SortIsTheTopDownMergeSort)
{
    using Pair = std::pair<int, char>;
    // True lets the left item go first. Using <= makes ties true, which keeps (1,a) ahead of (1,c)
    // in the stability case.
    const auto byFirst = [](const Pair& a, const Pair& b) { return a.first <= b.first; };
    struct Case {
        const char* name;
        std::vector<Pair> in, out;
    };
    const Case cases[] = {
        {"three integers", {{3, 'a'}, {1, 'b'}, {2, 'c'}}, {{1, 'b'}, {2, 'c'}, {3, 'a'}}},
        {"stable for equal keys", {{1, 'a'}, {0, 'b'}, {1, 'c'}}, {{0, 'b'}, {1, 'a'}, {1, 'c'}}},
        {"empty", {}, {}},
        {"one", {{5, 'x'}}, {{5, 'x'}}},
        {"five, reversed", {{5, 'a'}, {4, 'b'}, {3, 'c'}, {2, 'd'}, {1, 'e'}},
         {{1, 'e'}, {2, 'd'}, {3, 'c'}, {4, 'b'}, {5, 'a'}}},
    };
    for (const Case& c : cases) {
        OcrList<Pair> list = ListOf(c.in);
        list.Sort(byFirst);
        EXPECT_EQ(Items(list), c.out) << c.name;
        EXPECT_EQ(list.count, int(c.out.size())) << c.name;
    }

    // Two elements: one call, the first element first.
    std::vector<std::pair<int, int>> calls;
    OcrList<int> two = ListOf<int>({8, 4});
    // The only call is (8, 4), left half's item first. It answers false, so 4 goes out, and 8
    // follows without another comparison.
    two.Sort([&](int a, int b) {
        calls.emplace_back(a, b);
        return a <= b;
    });
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{8, 4}}));
}

TEST(OcrList, ANonTransitiveComparatorGivesTheProceduresOrder)
{
    // Rock-paper-scissors: r before s, s before p, p before r. Each order
    // below is what the split into ceil(n/2) and the merge make of it; a
    // library sort makes others.
    const auto beats = [](char a, char b) {
        return a == b || (a == 'r' && b == 's') || (a == 's' && b == 'p') || (a == 'p' && b == 'r');
    };
    struct Case {
        std::string in, out;
    };
    // For rsp the halves are rs and p. The first stays rs; in the merge r does not beat p, so p
    // goes out first and rs follows, giving prs.
    for (const Case& c : {Case{"rsp", "prs"}, Case{"psr", "rsp"}, Case{"spr", "rsp"}, Case{"rpsr", "prrs"},
                          Case{"srpps", "spprs"}}) {
        OcrList<char> list = ListOf(std::vector<char>(c.in.begin(), c.in.end()));
        list.Sort(beats);
        const std::vector<char> sorted = Items(list);
        EXPECT_EQ(std::string(sorted.begin(), sorted.end()), c.out) << c.in;
    }
}

TEST(OcrString, CopiesConcatenatesAndIsNeverNull)
{
    const OcrString empty(nullptr);
    ASSERT_NE(empty.Text(), nullptr);
    EXPECT_STREQ(empty.Text(), "");
    const OcrString ab = OcrString::Concat(empty, OcrString("ab"));
    EXPECT_STREQ(ab.Text(), "ab");
    EXPECT_EQ(ab.Length(), 2);
    OcrString s("xyz");
    s.Assign(s);
    EXPECT_STREQ(s.Text(), "xyz");
    s.Assign(ab);
    EXPECT_STREQ(s.Text(), "ab");
    // Equal text at different addresses: Assign copies the characters instead of sharing the
    // source's buffer.
    EXPECT_NE(s.Text(), ab.Text());
    OcrList<OcrString> list;
    list.Insert(0, s);
    EXPECT_STREQ(list.At(0)->Text(), "ab");
}
