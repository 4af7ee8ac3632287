#pragma once
// The joined groups of a page's grown stroke boxes (JoinStrokeBoxes) made
// into its text regions: lines (groups of kMinRegionArea pixels or more)
// take in the rules under them, their own stacked or split parts and the
// marks that end or open them; a mark alone on a line of its own and a
// character alone in its row's stretch become regions of their own. Works
// on the groups' boxes only; TextRegions.h cuts the masks.
#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

// The smallest line group, in pixels of its box before growing by a pixel.
inline constexpr int kMinRegionArea = 1024;
// A character alone on its row's stretch is at least this share of the
// row's line tall (a digit beside Chinese characters about 0.7).
inline constexpr double kLoneCharacterHeight = 0.55;

struct PageGroups {
    // groups: the joined groups' outlines; size: the page's.
    PageGroups(const std::vector<std::vector<cv::Point>>& groups, cv::Size size);

    // The joins, in the order the text regions are found by (each leaves
    // regionsOf the groups that make regions so far):
    void JoinRulesToLines();    // a rule under a line's characters joins the line
    void JoinStackedParts();    // a heavy title's upper strokes join the rest
    void JoinLinesWithin();     // a line inside a larger one is its part
    void JoinMarksToLines();    // a mark that ends or opens a line joins it
    void GatherLoneMarks();     // a mark alone on a line of its own is a region
    void KeepLoneCharacters();  // a character alone in its row's stretch is a region

    // The region's rectangle: its group's, its rows' and its members',
    // grown by one pixel on every side.
    cv::Rect RegionRect(size_t i) const;

    cv::Size page;
    std::vector<cv::Rect> bounds;  // of each group
    std::vector<size_t> lines, marks;
    std::vector<std::vector<size_t>> members;  // of each region's group
    std::vector<bool> joined;
    std::vector<bool> lone;                      // a character alone in its row's stretch
    std::vector<std::vector<cv::Rect>> bridges;  // rows between a line's stacked parts
    std::vector<cv::Rect> loneRows;              // a lone mark's line rows
    std::vector<size_t> regionsOf;               // the groups that make regions, in order

private:
    // The columns the page's lines take (from the first that starts clear
    // of the frame's edge to every line's end) and a line's usual height.
    struct TextColumns {
        int start = 0;
        int end = 0;
        int typical = 0;
    };
    TextColumns ColumnsOfText() const;
    // Mark m, on the row of line, made a region of its own when it is a
    // character alone.
    void KeepIfLoneCharacter(size_t m, const cv::Rect& line, int typical);
    // The line nearest the box sideways of those that pass, or -1.
    template <class Passes>
    int NearestLine(const cv::Rect& box, Passes passes) const;
    void KeepUnjoinedLines();
    cv::Rect LoneMarkRows(const cv::Rect& mark) const;
};
