#include "ocr/layout/TextRegions.h"

#include <climits>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/ColourAreas.h"
#include "ocr/prepare/Size.h"
#include "ocr/layout/CheckBoxes.h"
#include "ocr/layout/InkBlobs.h"
#include "ocr/layout/LineCurve.h"
#include "ocr/layout/PageGroups.h"
#include "ocr/layout/PictureShading.h"
#include "ocr/layout/PieceCap.h"
#include "ocr/layout/RulingLines.h"
#include "ocr/layout/StackedLines.h"
#include "ocr/layout/StrokeGroups.h"
#include "ocr/layout/TextMask.h"

namespace {

// A heavy stroke's inside is no stroke to the stroke mask, which leaves of
// a bold title little more than its corners, and groups grown only
// sideways miss the rows between them: each column of a region's mask is
// filled from its first row to its last.
void FillColumns(cv::Mat mask)
{
    std::vector<int> first(size_t(mask.cols), -1), last(size_t(mask.cols), -1);
    for (int y = 0; y < mask.rows; ++y) {
        const uint8_t* row = mask.ptr<uint8_t>(y);
        for (int x = 0; x < mask.cols; ++x)
            if (row[x]) {
                if (first[size_t(x)] < 0)
                    first[size_t(x)] = y;
                last[size_t(x)] = y;
            }
    }
    for (int y = 0; y < mask.rows; ++y) {
        uint8_t* row = mask.ptr<uint8_t>(y);
        for (int x = 0; x < mask.cols; ++x)
            if (y > first[size_t(x)] && y < last[size_t(x)])
                row[x] = 255;
    }
}

// The region of group i: its members' and bridges' pixels, columns filled,
// as the text's (ink 255) pixels of its rectangle.
OcrRegion RegionOfGroup(const PageGroups& page, size_t i, const std::vector<std::vector<cv::Point>>& groups,
                         const cv::Mat& text)
{
    const cv::Rect grown = page.RegionRect(i);
    cv::Mat mask = cv::Mat::zeros(grown.size(), CV_8UC1);
    const auto fill = [&](size_t k) {
        cv::drawContours(mask, groups, int(k), cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), INT_MAX,
                         -grown.tl());
    };
    fill(i);
    for (const size_t m : page.members[i])
        fill(m);
    for (const cv::Rect& bridge : page.bridges[i])
        cv::rectangle(mask, bridge - grown.tl(), cv::Scalar(255), cv::FILLED);
    FillColumns(mask);
    OcrRegion region;
    cv::bitwise_and(text(grown), mask, region.mask);
    region.rect = grown;
    region.alone = page.lone[i];
    return region;
}

// The text and stroke masks of the page (ink 0 on 255), ruling lines
// (kept in the page) and blobs of ink that are no print taken out of both.
void PageMasks(OcrPage& page, int32_t thresholdC, cv::Mat& textMask, cv::Mat& strokeMask)
{
    const cv::Mat& grey = page.prepared.grey;
    if (page.binary) {
        textMask = strokeMask = grey;
    } else {
        cv::Mat strokes;
        textMask = TextMask(grey, thresholdC, &strokes);
        strokeMask = StrokeMask(strokes, thresholdC);
    }
    // Ruling lines, then the blobs they no longer join (a logo, a QR
    // code) and a form's check boxes, are no text: out of both masks
    // before regions are found.
    const auto takeOut = [&](const auto& things, auto remove) {
        if (things.empty())
            return;
        if (page.binary && textMask.data == grey.data) {
            textMask = grey.clone();
            strokeMask = textMask;
        }
        remove(textMask, things, page.textHeight);
        if (!page.binary)
            remove(strokeMask, things, page.textHeight);
    };
    page.rulingLines = FindRulingLines(textMask, page.textHeight);
    takeOut(page.rulingLines, RemoveRulingLines);
    takeOut(FindInkBlobs(textMask, page.textHeight), RemoveInkBlobs);
    takeOut(FindCheckBoxes(textMask, page.textHeight), RemoveCheckBoxes);
}

// A straightened region's rectangle cut to the rows its ink now holds, one
// pixel round, so that it stands where its line reads on average: the
// rectangle of a line bent more than kSpansNeighbours of its text height
// spans its neighbours' rows, and reading order would take them for one
// row. A line bent less keeps its rows (how tall a region is beside its
// ink tells a mark alone on its line).
void KeepRowsOfInk(OcrRegion& region, int textHeight)
{
    const cv::Rect ink = cv::boundingRect(region.mask);
    if (ink.empty() || region.rect.height <= kSpansNeighbours * textHeight)
        return;
    const int top = std::max(0, ink.y - 1), bottom = std::min(region.mask.rows, ink.br().y + 1);
    const cv::Range rows(top, bottom);
    region.mask = region.mask.rowRange(rows).clone();
    region.ink = region.ink.rowRange(rows).clone();
    region.rect.y += top;
    region.rect.height = bottom - top;
}

// A region's mask and rectangle cut to one pixel round its ink; both empty
// when it holds none.
void CutToOwnInk(OcrRegion& region)
{
    const cv::Rect ink = cv::boundingRect(region.mask);
    if (ink.empty()) {
        region.mask = cv::Mat();
        region.rect = cv::Rect();
        return;
    }
    const cv::Rect kept = (ink - cv::Point(1, 1) + cv::Size(2, 2)) & cv::Rect(0, 0, region.mask.cols, region.mask.rows);
    region.mask = region.mask(kept).clone();
    region.rect = cv::Rect(region.rect.tl() + kept.tl(), kept.size());
}

} // namespace

void FindTextRegions(cv::Mat strokeMask, cv::Mat textMask, std::vector<OcrRegion>& regions, int textHeight,
                     size_t* pieces, std::vector<std::string>* log)
{
    regions.clear();
    if (strokeMask.empty())
        return;
    const cv::Mat text = 255 - textMask;
    std::vector<std::vector<cv::Point>> groups = JoinStrokeBoxes(255 - strokeMask, text);
    if (pieces)
        *pieces = groups.size();
    if (std::string note; KeepMostTextLikePieces(groups, textHeight, kMostPagePieces, note) && log)
        log->push_back(note);
    PageGroups page(groups, text.size());
    page.JoinRulesToLines();
    page.JoinStackedParts();
    page.JoinLinesWithin();
    page.JoinMarksToLines();
    page.GatherLoneMarks();
    page.KeepLoneCharacters();
    for (const size_t i : page.regionsOf)
        regions.push_back(RegionOfGroup(page, i, groups, text));
}

void FindPageRegions(OcrPage& page, int32_t thresholdC)
{
    cv::Mat textMask, strokeMask;
    PageMasks(page, thresholdC, textMask, strokeMask);
    FindTextRegions(strokeMask, textMask, page.regions, page.textHeight, &page.pieces, &page.log);
    const int height = page.textHeight > 0 ? page.textHeight : kPreparedTextHeight;
    // Lines bending close together near a book's spine are parted before
    // each is straightened.
    std::vector<OcrRegion> lines;
    for (const OcrRegion& region : page.regions)
        for (OcrRegion& line : SplitStackedLines(region, height))
            lines.push_back(std::move(line));
    page.regions = std::move(lines);
    // A region far flatter than the page's print (a sliver of a band's edge
    // left along the frame, a rule's remnant) holds no line of text, however
    // many boxes its specks make.
    std::erase_if(page.regions, [&](const OcrRegion& r) { return r.rect.height < kFlattestLine * height; });
    // A photograph's detail (a window, a leaf, a shadow's edge) cut into
    // pieces may read as marks or as characters near their classes: what
    // lies in a picture is no text, whatever it reads as. A character alone
    // that reaches into one is a piece of the picture's outline.
    if (!page.binary && !page.regions.empty()) {
        const cv::Mat pictures = page.pictures.size() == page.prepared.grey.size()
                                     ? page.pictures
                                     : PictureMask(page.prepared.grey, page.textHeight, ColourAreasOnPage(page.prepared));
        std::erase_if(page.regions, [&](const OcrRegion& r) {
            const double share = PictureShare(pictures, r.rect);
            return share >= kInPicture || (r.alone && share > 0.0);
        });
        // What is left of a line reaching into a picture is cut down to its
        // own ink.
        for (OcrRegion& r : page.regions) {
            if (ClearPiecesInPictures(r.mask, r.rect, pictures))
                CutToOwnInk(r);
        }
        std::erase_if(page.regions, [](const OcrRegion& r) { return r.rect.empty(); });
    }
    // A region no wider than two characters of the print and about as tall
    // holds a character or two alone, wherever it was found (a cell of its
    // own, a paragraph's last characters on a line of their own): a Kai
    // four there is wider than its own height allows one box.
    for (OcrRegion& region : page.regions) {
        const cv::Rect extent = cv::boundingRect(region.mask);
        if (extent.width <= kShortRegion * height && extent.height >= kLoneCharacterHeight * height)
            region.alone = true;
        region.ink = 255 - page.prepared.grey(region.rect);
        if (StraightenRegion(region, height))
            KeepRowsOfInk(region, height);
    }
}
