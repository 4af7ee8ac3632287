#pragma once
// The document recognition front end: one captured page image becomes plain
// GBK text. The page is thresholded twice (text, and stroke-like structure),
// stroke boxes grown sideways join into line regions, each region is cut into
// over-segmented character candidates, the lattice decoder picks the best
// reading of each region, and the regions are joined in reading order: six
// spaces between regions of one line, "\r\n" between lines.
//
// One CDocOCR per recognition job on one thread; it owns its engine and
// shares nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/OCREngine.h"
#include "ocr/choose/Choices.h"
#include "ocr/frontend/OcrList.h"
#include "ocr/frontend/OcrString.h"
#include "ocr/prepare/PagePreparation.h"

// Progress report: fraction 0..1 and a zero-terminated UTF-8 text valid for
// the call. A result other than 0 asks the pipeline to stop.
using OcrProgressCallback = int (*)(double fraction, const char* message);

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

using OcrAnswers = std::vector<OcrAnswer>;

// True when a is read before b: when either's centre row lies in the
// other's rows (bottom included) the centre columns decide (equal: true),
// else a's centre row above b's top. Not a strict ordering; the text order
// is what OcrList::Sort makes of it.
bool CompareReadingOrder(const OcrTextBlock& a, const OcrTextBlock& b);

// The blocks' texts in reading order (OcrList::Sort with
// CompareReadingOrder from the given order, then each chain of blocks whose
// centre rows lie in each other's read together, left to right, where its
// first block stands: a tilted line's pieces): six spaces before a block
// whose centre row lies above the previous block's bottom or in whose rows
// the previous block's centre row lies, else "\r\n".
std::string JoinTextBlocks(const std::vector<OcrTextBlock>& blocks);

class CDocOCR {
public:
    virtual ~CDocOCR();  // Release

    // Loads the template (UTF-8 path) into a new engine, releasing an earlier
    // one. On failure prints "[CDocOCR::Initialize] 初始化字符模板失败" and the
    // engine's reason on standard output and keeps no engine.
    bool Initialize(const char* templatePath);
    // Releases and deletes the engine; nothing without one.
    void Release();

    // The page's text in GBK. False without engine, for an empty image, a
    // stop asked by the callback, or no text region. binary: the image is
    // already black text (0) on white (255); any other image is prepared
    // first (PreparePage: light evened out, characters scaled to the size
    // the pipeline reads).
    bool Recognize(cv::Mat image, OcrProgressCallback callback, bool binary, std::string& text);
    // One block per text region, in the order the regions were found, its
    // rectangle on the given image.
    bool RecognizeBlocks(cv::Mat image, OcrProgressCallback callback, std::vector<OcrTextBlock>& blocks,
                         bool binary);
    // The line regions of a prepared page's grey (one channel) as
    // RecognizeBlocks reads them (see FindTextRegions), ruling lines and
    // blobs of ink that are no print taken out of the masks first
    // (FindRulingLines, FindInkBlobs); binary: the grey is its own
    // text and stroke mask; a region under a third of the print's height
    // tall is no line and is left out. textHeight: its characters' height,
    // 0 for a prepared page's. alone: for each region, whether it holds a
    // character alone: in its row's stretch (FindTextRegions), or one or
    // two no wider than two of the print, when asked for.
    void FindPageRegions(const cv::Mat& grey, bool binary, std::vector<cv::Mat>& regions,
                         std::vector<cv::Rect>& rects, int textHeight = 0, std::vector<bool>* alone = nullptr) const;
    // Stroke-width filter: ink narrower than strokeWidth along some direction
    // comes out dark (255 minus its contrast), wide dark areas, paper and the
    // outer frame 255. 8-bit result of the grey (or BGR) input's size.
    static cv::Mat EnhanceStrokes(cv::Mat grey, int strokeWidth);
    // The text mask of a grey page (ink 0 on 255): ink thresholdC darker
    // than its surround's mean, and strokes the stroke filter finds clearly
    // darker than their sides whatever the surround (the thin strokes of
    // bold print, whose heavy neighbours pull the mean down below them).
    // The stroke filter's output goes to strokes when asked for.
    static cv::Mat TextMask(const cv::Mat& grey, int32_t thresholdC, cv::Mat* strokes = nullptr);
    // Line regions: the text mask's pixels (255 text) of each joined group of
    // grown stroke boxes of at least 1024 pixels (with the smaller marks
    // that end or open it), with its rectangle grown by one pixel on every
    // side; a mark alone on a line of its own gets a region in that line's
    // rows, and so does a character alone in its row's stretch (a table
    // cell's serial number, a yi), which alone tells, when asked for. Masks
    // are ink 0 on 255.
    static void FindTextRegions(cv::Mat strokeMask, cv::Mat textMask, std::vector<cv::Mat>& regions,
                                std::vector<cv::Rect>& rects, std::vector<bool>* alone = nullptr);
    // The best reading of one region; false (text unchanged) without engine,
    // for an empty mask or without candidates.
    bool RecognizeRegion(cv::Mat regionMask, std::string& text, cv::Mat regionInk);

    // One region's reading: found (it had candidates), the best reading of
    // its candidates, each character with the readings its box leaves open,
    // and whether it is text at all (a line's width of rejects and marks is
    // the grain of a desk or a border, and gives no block). Its text is
    // ChooseReadingsByNeighbours's, once the page's dashes are told from yi.
    struct RegionReading {
        bool found = false;
        bool isText = false;
        LineOfCharacters line;
    };
    RegionReading ReadRegion(cv::Mat regionMask, cv::Mat regionInk, bool alone = false);

    double acceptThreshold = 0.32;
    int32_t candidateCount = 1;
    int32_t thresholdC = 20;
    COCREngine* engine = nullptr;  // owned

private:
    // The page prepared once, its regions found and read: one block per
    // region that is text, its rectangle on the prepared page.
    bool ReadPage(const cv::Mat& image, OcrProgressCallback callback, bool binary, PreparedPage& page,
                  std::vector<OcrTextBlock>& blocks);
};

// The line printed when a template cannot be loaded, UTF-8.
inline constexpr const char* kTemplateFailureLine = "[CDocOCR::Initialize] 初始化字符模板失败";

// One character image (8-bit, one channel) through an engine, its contrast
// normalised (NormalizeCropContrast) and packed row after row: what the
// pipeline and the orientation detector share.
bool RecognizeWithEngine(COCREngine* engine, const cv::Mat& image, int candidates, std::string& labels,
                         std::vector<double>& distances);
// A new engine loaded from templatePath, or null after printing the failure
// line and the engine's reason on standard output.
COCREngine* LoadEngine(const char* templatePath);
