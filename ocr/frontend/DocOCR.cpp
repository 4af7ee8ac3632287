#include "ocr/frontend/DocOCR.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "ocr/choose/Choices.h"
#include "ocr/layout/PictureShading.h"
#include "ocr/layout/ReadingOrder.h"
#include "ocr/layout/TextMask.h"
#include "ocr/layout/TextRegions.h"
#include "ocr/prepare/CropContrast.h"
#include "ocr/prepare/GreyLevels.h"
#include "ocr/prepare/ColourAreas.h"
#include "ocr/prepare/PageBend.h"
#include "ocr/prepare/PagePreparation.h"
#include "ocr/prepare/Size.h"
#include "ocr/prepare/TextHeight.h"
#include "ocr/prepare/TurnUpright.h"
#include "ocr/frontend/RecognitionLog.h"
#include "ocr/recognise/CharacterCandidates.h"
#include "ocr/recognise/LatticeDecoder.h"
#include "ocr/recognise/OpenReadings.h"
#include "ocr/recognise/ReadingBudget.h"
#include "ocr/recognise/SureReadings.h"

namespace {

// Share of the progress that the preparation and layout take.
constexpr double kPreparedFraction = 0.05;
// A gap between two characters wider than this share of the line's
// character height is a word space (letters of a word stand closer).
constexpr double kWordGap = 0.4;
// A region at least this many character heights wide is a line; a line
// whose best reading holds more than (kMostlyNoise - 1) / kMostlyNoise
// rejects and marks is no text.
constexpr double kShortestLine = 2.0;
constexpr size_t kMostlyNoise = 3;

// A mark: no Chinese character (GB2312 level 1 and the character yi's row),
// letter, ligature or digit.
bool IsMark(const std::string& label)
{
    if (label.size() == 2 && label[1] == ' ')
        return !std::isalnum(static_cast<unsigned char>(label[0]));
    return label.size() == 2 && uint8_t(label[0]) < 0xB0 && !IsLigatureLabel(label);
}

bool Report(OcrProgressCallback callback, double fraction, const char* message)
{
    return callback && callback(fraction, message) != 0;
}

// The rejects and marks of a region's best path.
struct PathCounts {
    size_t rejected = 0;
    size_t marks = 0;
};

// The best path through the region's candidates as its line's characters,
// each with the readings its box leaves open (AlikeReadings, TiedReadings,
// ChineseOfALetter) and a word space before it where the gap is wide
// (kWordGap), and the candidate it came from.
PathCounts ReadBestPath(OcrRegion& region)
{
    PathCounts counts;
    const LineMetrics& line = region.line.metrics;
    int right = -1;
    for (const PathStep& step : DecodeBestPath(region.candidates)) {
        const OcrCandidateBox& b = region.candidates[step.box];
        if (step.text == " ") {
            ++counts.rejected;
            continue;
        }
        const OcrAnswers& answers = region.answers[step.box];
        CharacterReading c;
        c.label = step.text;
        c.box = cv::Rect(b.x, b.y, b.width, b.height);
        c.spaceBefore = right >= 0 && b.x - right > kWordGap * line.charHeight;
        c.alike = AlikeReadings(answers, c.box, line);
        c.tied = TiedReadings(answers, c.box, line);
        c.chinese = ChineseOfALetter(answers, c.box, line);
        c.zeroDrawnAsO = ZeroDrawnAsO(answers, c.box, line);
        right = b.x + b.width;
        counts.marks += IsMark(c.label);
        region.line.characters.push_back(std::move(c));
        region.boxOfCharacter.push_back(step.box);
    }
    return counts;
}

// The choices the page's text regions make together (ChooseOnPage), then each one's text by its neighbours, the
// letters of the regions beside it on its row among them.
void ChooseOnThePage(OcrPage& page)
{
    std::vector<OcrRegion*> text;
    std::vector<LineOfCharacters> lines;
    std::vector<cv::Rect> places;
    for (OcrRegion& region : page.regions)
        if (region.isText) {
            text.push_back(&region);
            lines.push_back(std::move(region.line));
            places.push_back(region.rect);
        }
    ChooseOnPage(lines, places);
    for (size_t k = 0; k < lines.size(); ++k) {
        const auto [before, after] = LettersBeside(lines, places, k);
        text[k]->text = ChooseReadingsByNeighbours(lines[k].characters, lines[k].metrics, before, after);
    }
    for (size_t k = 0; k < lines.size(); ++k)
        text[k]->line = std::move(lines[k]);
}

} // namespace

COCREngine* LoadEngine(const char* templatePath)
{
    auto engine = std::make_unique<COCREngine>();
    if (engine->Init(templatePath ? templatePath : ""))
        return engine.release();
    std::printf("%s\n%s\n", kTemplateFailureLine, engine->LastError().c_str());
    std::fflush(stdout);
    return nullptr;
}

bool RecognizeWithEngine(COCREngine* engine, const cv::Mat& image, int candidates, std::string& labels,
                         std::vector<double>& distances)
{
    if (!engine || image.empty() || image.type() != CV_8UC1)
        return false;
    const int n = std::max(candidates, 1);
    const cv::Mat packed = NormalizeCropContrast(image);
    std::vector<char> text(size_t(2 * n + 1), 0);
    std::vector<double> found(size_t(n), 0.0);
    if (!engine->Recognize(packed.ptr<uint8_t>(), packed.cols, packed.rows, text.data(), candidates,
                           found.data()))
        return false;
    labels.assign(text.data());
    distances.insert(distances.end(), found.begin(), found.begin() + std::max(candidates, 0));
    return true;
}

CDocOCR::~CDocOCR()
{
    Release();
}

bool CDocOCR::Initialize(const char* templatePath)
{
    Release();
    engine = LoadEngine(templatePath);
    return engine != nullptr;
}

void CDocOCR::Release()
{
    if (!engine)
        return;
    engine->Release();
    delete engine;
    engine = nullptr;
}

bool CDocOCR::Recognize(cv::Mat image, OcrProgressCallback callback, bool binary, std::string& text)
{
    if (!engine)
        return false;
    // Joined in the prepared page's level lines: a turned page's regions,
    // boxed on the picture, overlap their neighbours' rows.
    OcrPage page;
    const bool read = LayOutPage(image, callback, binary, page) && ReadRegions(page, callback);
    KeepLog(page);
    if (!read)
        return false;
    text = JoinInReadingOrder(page);
    return std::any_of(page.regions.begin(), page.regions.end(), [](const OcrRegion& r) { return r.isText; });
}

bool CDocOCR::RecognizeBlocks(cv::Mat image, OcrProgressCallback callback, std::vector<OcrTextBlock>& blocks,
                              bool binary)
{
    OcrPage page;
    if (!LayOutPage(image, callback, binary, page)) {
        KeepLog(page);
        return false;
    }
    blocks.clear();
    const bool read = ReadRegions(page, callback);
    KeepLog(page);
    if (!read)
        return false;
    for (const OcrRegion& region : page.regions)
        if (region.isText) {
            const cv::Rect r = ToPageRect(region.rect, page.prepared);
            blocks.push_back({region.text, r.x, r.y, r.width, r.height});
        }
    return true;
}

void CDocOCR::KeepLog(const OcrPage& page)
{
    log = page.log;
    for (const std::string& line : log)
        LogRecognition("%s", line.c_str());
}

bool CDocOCR::LayOutPage(const cv::Mat& image, OcrProgressCallback callback, bool binary, OcrPage& page)
{
    if (image.empty() || !engine)
        return false;
    if (Report(callback, 0.0, "图像预处理"))
        return false;
    // A picture already black on white is read as it is; any other is
    // prepared once (paper found, levelled, evened out, scaled, grey).
    page = OcrPage();
    page.binary = binary;
    if (binary) {
        page.prepared.grey = GreyPage(image);
        page.prepared.size = image.size();
        page.textHeight = EstimateTextHeight(page.prepared.grey);
    } else {
        page.prepared = PreparePage(image);
        TurnUpright(page.prepared, engine);
        page.textHeight = int(std::lround(page.prepared.textHeight * page.prepared.scale));
        page.log = std::move(page.prepared.log);
        // A picture's or a hand's edges run in rows of their own, and would
        // be taken for lines that bend; a flattened page's pictures have
        // moved with it.
        const auto findPictures = [&] {
            page.pictures = PictureMask(page.prepared.grey, page.textHeight, ColourAreasOnPage(page.prepared));
        };
        findPictures();
        if (FlattenBentPage(page.prepared.grey, page.textHeight, &page.log, page.pictures))
            findPictures();
        // Sharpened once its pictures are known: sharpening turns a
        // picture's soft shading into specks and edges the size of strokes.
        page.prepared.grey = SharpenEnlarged(page.prepared.grey, page.prepared.scale, page.pictures);
    }
    ::FindPageRegions(page, thresholdC);
    return !Report(callback, kPreparedFraction, "完成图像预处理，开始字符识别");
}

bool CDocOCR::ReadRegions(OcrPage& page, OcrProgressCallback callback)
{
    const size_t n = page.regions.size();
    const std::vector<size_t> order = MostTextLikeFirst(page.regions, page.textHeight);
    size_t unread = 0;
    for (size_t i = 0; i < n; ++i) {
        OcrRegion& region = page.regions[order[i]];
        if (page.candidateBoxes >= kMostCandidateBoxes) {
            ++unread;
            continue;
        }
        ReadRegion(region);
        page.candidateBoxes += region.candidates.size();
        if (callback) {
            const double p = kPreparedFraction + (1.0 - kPreparedFraction) * double(i + 1) / double(n);
            char message[256];
            std::snprintf(message, sizeof message, "字符识别中，识别处理已经完成%.3f%%", p * 100.0);
            if (Report(callback, p, message))
                return false;
        }
    }
    if (unread) {
        char note[200];
        std::snprintf(note, sizeof note,
                      "page candidate boxes cap (%zu) met after %zu boxes: %zu of %zu regions left unread, those "
                      "least like a line of the print",
                      kMostCandidateBoxes, page.candidateBoxes, unread, n);
        page.log.push_back(note);
    }
    ChooseOnThePage(page);
    SetReadingOrder(page);
    return true;
}

void CDocOCR::FindPageRegions(const cv::Mat& grey, bool binary, std::vector<cv::Mat>& regions,
                              std::vector<cv::Rect>& rects, int textHeight, std::vector<bool>* alone) const
{
    OcrPage page;
    page.prepared.grey = grey;
    page.prepared.size = grey.size();
    page.textHeight = textHeight;
    page.binary = binary;
    ::FindPageRegions(page, thresholdC);
    regions.clear();
    rects.clear();
    if (alone)
        alone->clear();
    for (const OcrRegion& region : page.regions) {
        regions.push_back(region.mask);
        rects.push_back(region.rect);
        if (alone)
            alone->push_back(region.alone);
    }
}

cv::Mat CDocOCR::TextMask(const cv::Mat& grey, int32_t thresholdC, cv::Mat* strokes)
{
    return ::TextMask(grey, thresholdC, strokes);
}

cv::Mat CDocOCR::EnhanceStrokes(cv::Mat grey, int strokeWidth)
{
    return ::EnhanceStrokes(grey, strokeWidth);
}

void CDocOCR::FindTextRegions(cv::Mat strokeMask, cv::Mat textMask, std::vector<cv::Mat>& regions,
                              std::vector<cv::Rect>& rects, std::vector<bool>* alone)
{
    if (alone)
        alone->clear();
    if (strokeMask.empty())
        return;
    regions.clear();
    std::vector<OcrRegion> found;
    ::FindTextRegions(strokeMask, textMask, found);
    for (const OcrRegion& region : found) {
        regions.push_back(region.mask);
        rects.push_back(region.rect);
        if (alone)
            alone->push_back(region.alone);
    }
}

bool CDocOCR::RecognizeRegion(cv::Mat regionMask, std::string& text, cv::Mat regionInk)
{
    if (regionMask.empty() || !engine)
        return false;
    RegionReading read = ReadRegion(regionMask, regionInk);
    if (!read.found)
        return false;
    std::vector<LineOfCharacters> lines{std::move(read.line)};
    ChooseOnPage(lines, {});
    text = ChooseReadingsByNeighbours(lines[0].characters, lines[0].metrics);
    return true;
}

CDocOCR::RegionReading CDocOCR::ReadRegion(cv::Mat regionMask, cv::Mat regionInk, bool alone)
{
    OcrRegion region;
    region.mask = regionMask;
    region.ink = regionInk;
    region.alone = alone;
    ReadRegion(region);
    RegionReading read;
    read.found = region.found;
    read.isText = region.isText;
    read.line = std::move(region.line);
    return read;
}

void CDocOCR::ReadRegion(OcrRegion& region)
{
    if (region.mask.empty() || !engine)
        return;
    LineMetrics& line = region.line.metrics;
    CharacterCandidates candidates(engine, acceptThreshold, candidateCount);
    candidates.BuildCandidates(region.mask, region.candidates, region.ink, &region.answers, &line, region.alone);
    if (region.candidates.empty())
        return;
    region.found = true;
    const PathCounts counts = ReadBestPath(region);
    std::vector<CharacterReading>& characters = region.line.characters;
    // A C's box joined with the box before it, after a digit: a face's
    // degree Celsius sign drawn narrow is read as a ring and a C
    // (DegreeSignsAfterDigits). Such a box may be wider than any candidate.
    for (size_t k = 1; k + 1 < characters.size(); ++k) {
        if (std::toupper(Ascii0(characters[k + 1].label)) != 'C' ||
            !std::isdigit(static_cast<unsigned char>(Ascii0(characters[k - 1].label))))
            continue;
        const OcrCandidateBox& a = region.candidates[region.boxOfCharacter[k]];
        const OcrCandidateBox& b = region.candidates[region.boxOfCharacter[k + 1]];
        const cv::Rect joined = cv::Rect(a.x, a.y, a.width, a.height) | cv::Rect(b.x, b.y, b.width, b.height);
        const OcrAnswers both = candidates.ReadBox(region.mask, region.ink, joined, line);
        if (!both.empty() && both[0].fits)
            characters[k].withNext = both[0].label;
    }
    // A line's width of rejects and marks alone (a desk's grain, a border,
    // the speckle of a shadow) is no text; a mark alone on its line is,
    // unless the classifier is unsure of it as of most of any region's
    // readings (a photograph, a hand: MostlyUnsure).
    const bool wide = region.mask.cols >= kShortestLine * line.charHeight;
    region.isText = (!wide || (counts.rejected + counts.marks) * kMostlyNoise <=
                                  (characters.size() + counts.rejected) * (kMostlyNoise - 1)) &&
                    !MostlyUnsure(region);
}
