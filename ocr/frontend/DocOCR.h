#pragma once
// The document recognition front end: one captured page image becomes plain
// GBK text. It drives one page structure (ocr/OcrPage.h) through the stages:
// the picture is prepared (PreparePage), its line regions found
// (ocr/layout/TextRegions.h: the page thresholded twice, text and
// stroke-like structure, stroke boxes grown sideways join into lines), each
// region is cut into over-segmented character candidates and the lattice
// decoder picks its best reading, the readings its boxes leave open are
// chosen among (ocr/choose/Choices.h), and the regions are joined in reading order
// (ocr/layout/ReadingOrder.h): six spaces between regions of one line,
// "\r\n" between lines.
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
#include "ocr/OcrPage.h"
#include "ocr/choose/Choices.h"
#include "ocr/frontend/OcrList.h"
#include "ocr/frontend/OcrString.h"
#include "ocr/layout/ReadingOrder.h"
#include "ocr/prepare/PagePreparation.h"

// Progress report: fraction 0..1 and a zero-terminated UTF-8 text valid for
// the call. A result other than 0 asks the pipeline to stop.
using OcrProgressCallback = int (*)(double fraction, const char* message);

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
    // the pipeline reads) and turned upright by its characters
    // (TurnUpright, which logs the turn).
    bool Recognize(cv::Mat image, OcrProgressCallback callback, bool binary, std::string& text);
    // One block per text region, in the order the regions were found, its
    // rectangle on the given image.
    bool RecognizeBlocks(cv::Mat image, OcrProgressCallback callback, std::vector<OcrTextBlock>& blocks,
                         bool binary);
    // The line regions of a prepared page's grey (one channel) as
    // RecognizeBlocks reads them: FindPageRegions (ocr/layout/TextRegions.h)
    // on a page of this grey, binary and textHeight (0 for a prepared
    // page's), each region's mask and rectangle. alone: for each region,
    // whether it holds a character or two alone, when asked for.
    void FindPageRegions(const cv::Mat& grey, bool binary, std::vector<cv::Mat>& regions,
                         std::vector<cv::Rect>& rects, int textHeight = 0, std::vector<bool>* alone = nullptr) const;
    // EnhanceStrokes of ocr/layout/TextMask.h.
    static cv::Mat EnhanceStrokes(cv::Mat grey, int strokeWidth);
    // TextMask of ocr/layout/TextMask.h.
    static cv::Mat TextMask(const cv::Mat& grey, int32_t thresholdC, cv::Mat* strokes = nullptr);
    // FindTextRegions of ocr/layout/TextRegions.h, each region's mask,
    // rectangle (appended) and alone flag (when asked for) apart; the
    // regions are left as they were for an empty stroke mask.
    static void FindTextRegions(cv::Mat strokeMask, cv::Mat textMask, std::vector<cv::Mat>& regions,
                                std::vector<cv::Rect>& rects, std::vector<bool>* alone = nullptr);

    // Prepare and layout: the picture prepared once and turned upright (or,
    // binary, taken as its own black-on-white grey), its text height and its
    // regions found
    // (FindPageRegions of TextRegions.h). Reports 0 before and
    // kPreparedFraction after. False, page partly filled, without engine,
    // for an empty image or a stop asked by the callback.
    bool LayOutPage(const cv::Mat& image, OcrProgressCallback callback, bool binary, OcrPage& page);
    // Recognise and choose: the page's regions read (ReadRegion) most
    // text-like first (MostTextLikeFirst) until kMostCandidateBoxes are
    // read, those left unread said in OcrPage::log; progress reported after
    // each, then the choices the page's text regions make together and
    // each one's text (OcrRegion::text), and their reading order
    // (SetReadingOrder). False on a stop asked by the callback.
    bool ReadRegions(OcrPage& page, OcrProgressCallback callback);
    // One region through recognition: its candidates and their answers
    // (BuildCandidates), found, the best path's characters with the
    // readings each box leaves open, where each came from, and isText (a
    // line's width of rejects and marks is the grain of a desk or a border,
    // and gives no block). Its text is left to ReadRegions, which chooses
    // it once the page's dashes are told from yi. Nothing without engine or
    // for an empty mask.
    void ReadRegion(OcrRegion& region);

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

    // The last page's log (OcrPage::log): each work cap it met and what was
    // left out; empty for an ordinary page. Set by Recognize and
    // RecognizeBlocks, which also hand each line to LogRecognition.
    std::vector<std::string> log;

    double acceptThreshold = 0.32;
    int32_t candidateCount = 1;
    int32_t thresholdC = 20;
    COCREngine* engine = nullptr;  // owned

private:
    // The page's log kept in log and handed to LogRecognition, line by line.
    void KeepLog(const OcrPage& page);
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
