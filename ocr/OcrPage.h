#pragma once
// The page structure every recognition stage takes and hands on: the page
// as prepared, its text regions (each one line, or a character alone), and
// for each region the candidate character boxes with their readings and the
// characters of its best reading. Plain data: the stages fill it in turn,
//   prepare    prepared (grey, picture size, turn and scale), textHeight
//   layout     rulingLines and regions: mask, ink, rect, alone
//              (FindPageRegions), then readingOrder once the text regions
//              are known (ReadingOrder)
//   recognise  each region's candidates, answers, found
//   choose     each region's line, boxOfCharacter, isText, text
// and no stage keeps a second copy of what it fills.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/choose/Choices.h"
#include "ocr/frontend/OcrList.h"
#include "ocr/frontend/OcrString.h"
#include "ocr/layout/RulingLines.h"
#include "ocr/prepare/PagePreparation.h"

// One recognised region: its text (GBK, may be empty) and rectangle.
struct OcrTextBlock {
    std::string text;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// One recognition answer of a candidate: a two-byte GBK label, or " " for a
// rejected candidate; weight 1 - distance, floored at 0.
struct OcrAlternative {
    OcrString text;
    double weight = 0.0;
};

// One candidate character box in region coordinates (height before width)
// with its alternatives in the classifier's order.
struct OcrCandidateBox {
    OcrList<OcrAlternative> alternatives;
    int32_t x = 0;
    int32_t y = 0;
    int32_t height = 0;
    int32_t width = 0;
};

// A candidate box's answers with their calibrated distances (ReadBox).
using OcrAnswers = std::vector<OcrAnswer>;

// One text region of a page, in the prepared page's pixels.
struct OcrRegion {
    // Layout: where the region is and what of the page it holds.
    cv::Rect rect;      // on the prepared page, one pixel round the region's ink
    cv::Mat mask;       // rect's size: the text mask's ink of the region 255, all else 0
    cv::Mat ink;        // rect's size: the page's grey inverted (ink bright), 255 - grey(rect)
    bool alone = false; // a character or two alone (in its row's stretch, or a short region)
    // Recognition: the over-segmented candidate boxes (region coordinates),
    // each with its classifier alternatives, and beside each box its
    // answers with calibrated distances (same index).
    std::vector<OcrCandidateBox> candidates;
    std::vector<OcrAnswers> answers;
    bool found = false;  // it had candidates
    // Choice: the best path's characters with the readings each box leaves
    // open, and the line's metrics; boxOfCharacter[k] is the index in
    // candidates of line.characters[k]'s box: where the character came from.
    LineOfCharacters line;
    std::vector<size_t> boxOfCharacter;
    bool isText = false;  // not a line's width of rejects and marks alone
    std::string text;     // the chosen reading (GBK); empty until chosen
    // Reading order: this text region's place among the page's text regions
    // as they are read (0 first); -1 for no text or before it is known.
    int readingOrder = -1;
};

// One page through the stages.
struct OcrPage {
    // Prepare: the page as the pipeline reads it (prepared.grey: 8-bit, one
    // channel, paper near 255, ink dark) and where it came from (the
    // picture's size, the turn and scale back to it: ToPageRect).
    PreparedPage prepared;
    int textHeight = 0;   // characters' height on prepared.grey in pixels; 0: a prepared page's
    bool binary = false;  // the picture was already black text (0) on white: its own masks
    // The pictures of prepared.grey (PictureMask), found once for the bend
    // and the regions; empty when not found (a binary page), and layout
    // finds them.
    cv::Mat pictures;
    // Layout: the ruling lines taken out of the masks (a table's grid, which
    // the reading order reads its cells by), and after: the text regions,
    // in the order layout found them.
    std::vector<RulingLine> rulingLines;
    std::vector<OcrRegion> regions;
    // What the page cost, against the work caps: the pieces layout joined
    // (PieceCap.h) and the candidate boxes recognition read (ReadingBudget.h).
    size_t pieces = 0;
    size_t candidateBoxes = 0;
    // One line for each cap the page met (preparation's included): which
    // cap, what was kept and what left out. Empty for an ordinary page.
    std::vector<std::string> log;
};
