// A page bending toward a book's spine is measured column by column and
// flattened before its lines are looked for; a level page, a tilted one
// and one with too few lines to tell are left as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "ocr/prepare/PageBend.h"

// A namespace of its own: the test files are built together.
namespace pagebend {

constexpr int kEm = 30;
// A column's move is measured to within this share of a character.
constexpr double kMoveError = 0.25;

const std::u32string kProse = U"岛上的灯塔建于一九二三年，塔身高三十一米，是用本地的花岗岩砌成的。\n"
                              U"守塔人每天傍晚爬上一百六十级台阶，点亮塔顶的灯，第二天早上熄灭。\n"
                              U"最后一位守塔人姓周，在岛上住了二十六年。他告诉来访的人，风最大的\n"
                              U"夜里，整座塔都在轻轻地摇晃，好像一条船。可是灯从来没有灭过一次。\n"
                              U"一九九八年，灯塔换上了自动的设备，周师傅离开了小岛。临走前，他在\n"
                              U"塔里的墙上写了一行字：愿每一条船都平安回家。如今到岛上来的多是游\n"
                              U"客。他们在塔下拍照，读那行已经有些模糊的字，然后坐船回到对岸去。\n"
                              U"火车在清晨六点开出车站，车厢里的人不多，大多靠着窗子睡觉，只有对\n"
                              U"面一位老先生戴着眼镜，在一本很厚的书上写写画画，说是一本讲桥的书。\n";

// How a page moves: rows down (positive) at column x and row y. A bend
// toward a spine moves columns by the power 2.5 of their distance into the
// bending share of the width, the lower rows by (1 + lower) times as far
// as the upper ones.
struct Move {
    const char* name;
    bool spineLeft = false;
    double heights = 0.0;
    double share = 0.4;
    double lower = 0.0;
    double tilt = 0.0;  // text heights the right edge stands below the left
    bool bent = false;

    double At(int x, int y, const cv::Size& page, int topRow, int bottomRow) const
    {
        const double fromSpine = spineLeft ? x : page.width - 1 - x;
        const double into = std::max(0.0, 1.0 - fromSpine / (share * page.width));
        const double along = double(std::clamp(y, topRow, bottomRow) - topRow) / (bottomRow - topRow);
        return heights * kEm * std::pow(into, 2.5) * (1.0 + lower * along) + tilt * kEm * x / page.width;
    }
};

class PageBendTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(song.Open(LUMICOR_FONT_SONG, 0, error)) << error;
        glyphs::Layout layout;
        layout.pixelSize = kEm;
        layout.margin = 2 * kEm;
        layout.lineSpacing = 1.5;
        const cv::Mat print = glyphs::RenderText(song, kProse, layout);
        flat = cv::Mat(print.rows + 8 * kEm, print.cols, CV_8UC1, cv::Scalar(255));
        print.copyTo(flat(cv::Rect(0, 4 * kEm, print.cols, print.rows)));
        const cv::Rect ink = cv::boundingRect(flat < 128);
        topRow = ink.y;
        bottomRow = ink.br().y - 1;
    }
    cv::Mat Moved(const Move& move) const
    {
        cv::Mat mapX(flat.size(), CV_32FC1), mapY(flat.size(), CV_32FC1);
        for (int y = 0; y < flat.rows; ++y)
            for (int x = 0; x < flat.cols; ++x) {
                mapX.at<float>(y, x) = float(x);
                mapY.at<float>(y, x) = float(y - move.At(x, y, flat.size(), topRow, bottomRow));
            }
        cv::Mat moved;
        cv::remap(flat, moved, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
        return moved;
    }
    glyphs::Font song;
    cv::Mat flat;
    int topRow = 0, bottomRow = 0;
};

TEST_F(PageBendTest, ABentPageIsMeasuredAndFlattenedAndALevelOrTiltedOneLeft)
{
    const Move moves[] = {
        {.name = "level"},
        {.name = "tilted by half a line across", .tilt = 0.5},
        {.name = "falling two and a half heights toward a spine on the left", .spineLeft = true, .heights = 2.5,
         .bent = true},
        {.name = "rising two heights toward a spine on the right", .heights = -2.0, .bent = true},
        {.name = "falling three heights over a quarter of the width", .heights = 3.0, .share = 0.25, .bent = true},
        {.name = "its lower lines falling twice as far as its upper ones", .spineLeft = true, .heights = 1.5,
         .lower = 1.0, .bent = true},
    };
    for (const Move& move : moves) {
        const cv::Mat moved = Moved(move);
        const PageBend bend = MeasurePageBend(moved, kEm);
        ASSERT_FALSE(bend.top.empty()) << move.name;
        if (move.bent) {
            // Within the print, but for its outermost characters, the
            // measured move is the page's (the flat part moves by none) in
            // the middle of its upper and its lower half.
            const cv::Rect ink = cv::boundingRect(flat < 128);
            const int quarter = (bottomRow - topRow) / 4;
            for (int x = ink.x + kEm; x < ink.br().x - kEm; x += kEm / 2)
                for (const int y : {topRow + quarter, bottomRow - quarter})
                    EXPECT_NEAR(bend.At(x, y), move.At(x, y, flat.size(), topRow, bottomRow), kMoveError * kEm)
                        << move.name << " at column " << x << ", row " << y;
        }
        cv::Mat page = moved.clone();
        std::vector<std::string> log;
        EXPECT_EQ(FlattenBentPage(page, kEm, &log), move.bent) << move.name;
        EXPECT_EQ(log.size(), move.bent ? 1u : 0u) << move.name;
        if (move.bent)
            EXPECT_LT(MeasurePageBend(page, kEm).Curvature(), kBentPage * kEm) << move.name << ": its lines stand level";
        else
            EXPECT_EQ(cv::countNonZero(page != moved), 0) << move.name;
    }
}

// Two lines at the top of a page and one at its foot leave most columns'
// rows with no line to match: the page is left as it is, however its
// columns' few lines chance to match.
TEST_F(PageBendTest, APageOfFewLinesIsLeftAsItIs)
{
    cv::Mat page = flat.clone();
    const int pitch = int(1.5 * kEm);
    page(cv::Rect(0, topRow + 2 * pitch, page.cols, 6 * pitch)).setTo(255);
    page(cv::Rect(0, topRow + 8 * pitch, page.cols / 2, page.rows - topRow - 8 * pitch)).setTo(255);
    const cv::Mat before = page.clone();
    EXPECT_FALSE(FlattenBentPage(page, kEm, nullptr));
    EXPECT_EQ(cv::countNonZero(page != before), 0);
    cv::Mat empty;
    EXPECT_FALSE(FlattenBentPage(empty, kEm, nullptr));
    cv::Mat blank(400, 600, CV_8UC1, cv::Scalar(255));
    EXPECT_FALSE(FlattenBentPage(blank, kEm, nullptr));
}

// Toward a spine a page falls away from the light, and its light evened
// leaves speckle across all its rows beside the print: those columns are
// paper once the page is flattened, and the print's outermost characters
// stay whole.
TEST_F(PageBendTest, TheSpeckledShadeBesideTheSpineIsClearedAndThePrintKept)
{
    cv::Mat shaded = flat.clone();
    const cv::Rect ink = cv::boundingRect(flat < 128);
    const cv::Rect band(ink.br().x + kEm / 2, topRow - kEm, kEm, bottomRow - topRow + 2 * kEm);
    cv::RNG random(7);
    for (int y = band.y; y < band.br().y; ++y)
        for (int x = band.x; x < band.br().x; ++x)
            if (random.uniform(0.0, 1.0) < 0.35)
                shaded.at<uint8_t>(y, x) = 150;
    const Move move{.name = "falling two heights toward a spine on the right", .heights = 2.0, .bent = true};
    cv::Mat page = Moved(move);
    const cv::Mat bare = page.clone();
    // The same bend drawn on the shaded print.
    {
        const cv::Mat keep = flat;
        flat = shaded;
        page = Moved(move);
        flat = keep;
    }
    cv::Mat flattenedBare = bare.clone();
    ASSERT_TRUE(FlattenBentPage(flattenedBare, kEm, nullptr));
    ASSERT_TRUE(FlattenBentPage(page, kEm, nullptr));
    const cv::Rect printed = cv::boundingRect(flattenedBare < 128);
    EXPECT_EQ(cv::countNonZero(page(cv::Rect(printed.br().x + kEm / 4, 0, page.cols - printed.br().x - kEm / 4,
                                             page.rows)) < 200),
              0)
        << "no speck is left beside the print";
    // Flattening moves rows alone: the print keeps its columns, and the
    // speckle moves the measured bend by a few pixels, no more.
    const cv::Rect kept = cv::boundingRect(page < 128);
    EXPECT_GE(kept.br().x, printed.br().x) << "the print's outermost characters are kept";
    EXPECT_NEAR(kept.x, printed.x, 1);
    // On the level page, the shade alone is painted.
    cv::Mat level = shaded.clone();
    EXPECT_GT(ClearShadedSides(level, kEm), 0);
    const cv::Rect print(0, 0, ink.br().x + kEm / 4, level.rows);
    EXPECT_EQ(cv::countNonZero(level(print) != flat(print)), 0) << "the print is untouched";
    EXPECT_EQ(cv::countNonZero(level < 200), cv::countNonZero(flat < 200)) << "no speck is left";
    EXPECT_NEAR(kept.y, printed.y, kMoveError * kEm);
    EXPECT_NEAR(kept.br().y, printed.br().y, kMoveError * kEm);
}

} // namespace pagebend
