#include "ocr/frontend/DocOCR.h"

#include <climits>
#include <cstdio>
#include <memory>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/OpenCvAdapters.h"
#include "ocr/frontend/LatticeDecoder.h"
#include "ocr/frontend/LookAlikes.h"
#include "ocr/frontend/PagePreparation.h"

namespace {

// Block sizes of the text and stroke thresholds, the stroke filter's width,
// and the smallest line region in pixels before growing.
constexpr int kTextBlock = 51;
constexpr int kStrokeBlock = 11;
constexpr int kStrokeWidth = 5;
constexpr int kMinRegionArea = 1024;
// How far, in the line's heights, a lone mark may stand from the line it
// ends or opens.
constexpr double kMarkReach = 1.0;
// A mark alone on a line is at least this share of the line above it tall
// (a full stop about a third; specks of noise less); that line's pitch,
// when no line above it tells it, and the longest pitch believed.
constexpr double kLoneMarkHeight = 0.2;
constexpr double kLonePitch = 1.5;
constexpr double kLongestPitch = 3.0;
// Share of the progress that the preparation takes.
constexpr double kPreparedFraction = 0.05;
// Regions of one line are joined by this, lines by "\r\n".
constexpr const char* kRegionGap = "      ";

// The rows of the line a mark stands alone on: the closest line above whose
// columns hold it, shifted down by that line's pitch (from the line above
// it, else kLonePitch of its height); empty when the mark is too small to
// be one (kLoneMarkHeight of the line), lies off that row or shares it
// with another line.
cv::Rect LoneMarkRows(const cv::Rect& mark, const std::vector<cv::Rect>& bounds, const std::vector<size_t>& lines,
                      const cv::Size& page)
{
    const int cx = mark.x + mark.width / 2, cy = mark.y + mark.height / 2;
    const auto above = [&](const cv::Rect& lower) {
        const cv::Rect* best = nullptr;
        for (const size_t l : lines) {
            const cv::Rect& r = bounds[l];
            if (r.br().y <= lower.y + lower.height / 2 && cx >= r.x && cx < r.br().x &&
                (!best || r.br().y > best->br().y))
                best = &r;
        }
        return best;
    };
    const cv::Rect* line = above(mark);
    if (!line || mark.height < kLoneMarkHeight * line->height)
        return cv::Rect();
    const cv::Rect* before = above(*line);
    int pitch = int(kLonePitch * line->height);
    if (before && line->y - before->y < kLongestPitch * line->height)
        pitch = line->y - before->y;
    // Inside the page's frame, which the growing below keeps clear.
    const cv::Rect rows = cv::Rect(mark.x, line->y + pitch, mark.width, line->height) &
                          cv::Rect(1, 1, page.width - 2, page.height - 2);
    if (cy < rows.y || cy >= rows.br().y)
        return cv::Rect();
    for (const size_t l : lines) {
        const cv::Rect& r = bounds[l];
        if (r.y < rows.br().y && r.br().y > rows.y)
            return cv::Rect();
    }
    return rows;
}

bool Report(OcrProgressCallback callback, double fraction, const char* message)
{
    return callback && callback(fraction, message) != 0;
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

bool CompareReadingOrder(const OcrTextBlock& a, const OcrTextBlock& b)
{
    const int cy = a.y + a.height / 2;
    if (cy < b.y)
        return true;
    if (cy > b.y + b.height)
        return false;
    return a.x + a.width / 2 <= b.x + b.width / 2;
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

std::string JoinTextBlocks(const std::vector<OcrTextBlock>& blocks)
{
    OcrList<OcrTextBlock> list;
    for (const OcrTextBlock& b : blocks)
        list.Insert(list.count, b);
    list.Sort(CompareReadingOrder);
    std::string text;
    const OcrTextBlock* previous = nullptr;
    for (const auto* n = list.head; n; n = n->next) {
        const OcrTextBlock& block = n->value;
        if (previous)
            text += block.y + block.height / 2 < previous->y + previous->height ? kRegionGap : "\r\n";
        text += block.text;
        previous = &block;
    }
    return text;
}

bool CDocOCR::Recognize(cv::Mat image, OcrProgressCallback callback, bool binary, std::string& text)
{
    if (!engine)
        return false;
    std::vector<OcrTextBlock> blocks;
    if (!RecognizeBlocks(image, callback, blocks, binary))
        return false;
    text = JoinTextBlocks(blocks);
    return !blocks.empty();
}

bool CDocOCR::RecognizeBlocks(cv::Mat image, OcrProgressCallback callback, std::vector<OcrTextBlock>& blocks,
                              bool binary)
{
    if (image.empty() || !engine)
        return false;
    if (Report(callback, 0.0, "图像预处理"))
        return false;
    // A picture already black on white is read as it is; any other is
    // evened out and scaled first, and its regions mapped back.
    PreparedPage page;
    if (binary)
        page.grey = image;
    else
        page = PreparePage(image);
    cv::Mat grey;
    std::vector<cv::Mat> regions;
    std::vector<cv::Rect> rects;
    FindPageRegions(page.grey, binary, grey, regions, rects);
    if (Report(callback, kPreparedFraction, "完成图像预处理，开始字符识别"))
        return false;
    blocks.clear();
    const size_t n = regions.size();
    for (size_t i = 0; i < n; ++i) {
        const cv::Mat inkCrop = 255 - grey(rects[i]);
        std::string text;
        RecognizeRegion(regions[i], text, inkCrop);
        const cv::Rect r = ToPageRect(rects[i], page.scale, image.size());
        blocks.push_back({text, r.x, r.y, r.width, r.height});
        if (callback) {
            const double p = kPreparedFraction + (1.0 - kPreparedFraction) * double(i + 1) / double(n);
            char message[256];
            std::snprintf(message, sizeof message, "字符识别中，识别处理已经完成%.3f%%", p * 100.0);
            if (Report(callback, p, message))
                return false;
        }
    }
    return true;
}

void CDocOCR::FindPageRegions(cv::Mat image, bool binary, cv::Mat& grey, std::vector<cv::Mat>& regions,
                              std::vector<cv::Rect>& rects) const
{
    grey = GreyPage(image);
    cv::Mat textMask, strokeMask;
    if (binary) {
        textMask = strokeMask = grey;
    } else {
        cv::adaptiveThreshold(grey, textMask, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, kTextBlock,
                              thresholdC);
        cv::adaptiveThreshold(EnhanceStrokes(grey, kStrokeWidth), strokeMask, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                              cv::THRESH_BINARY, kStrokeBlock, thresholdC);
    }
    regions.clear();
    rects.clear();
    FindTextRegions(strokeMask, textMask, regions, rects);
}

cv::Mat CDocOCR::EnhanceStrokes(cv::Mat grey, int strokeWidth)
{
    if (grey.empty())
        return cv::Mat();
    const cv::Mat ink = 255 - GreyPage(grey);
    const int w = std::max(strokeWidth, 1);
    // Pixels beyond the image read as 255, which drops their pair from the
    // minimum just as skipping it would.
    cv::Mat padded;
    cv::copyMakeBorder(ink, padded, w, w, w, w, cv::BORDER_CONSTANT, cv::Scalar(255));
    const cv::Rect inside(w, w, ink.cols, ink.rows);
    const auto shifted = [&](int s, cv::Point d) { return padded(inside + cv::Point(s * d.x, s * d.y)); };
    cv::Mat response = cv::Mat::zeros(ink.size(), CV_8UC1), m, pair, r;
    for (const cv::Point d : {cv::Point(1, 0), cv::Point(1, -1), cv::Point(0, -1), cv::Point(-1, -1)}) {
        m = cv::Mat(ink.size(), CV_8UC1, cv::Scalar(255));
        for (int k = 0; k < w; ++k) {
            cv::max(shifted(k + 1 - w, d), shifted(k + 1, d), pair);
            cv::min(m, pair, m);
        }
        cv::subtract(ink, m, r);  // saturates: only positive responses stay
        cv::max(response, r, response);
    }
    // The outer frame is not filtered.
    response.row(0).setTo(0);
    response.row(response.rows - 1).setTo(0);
    response.col(0).setTo(0);
    response.col(response.cols - 1).setTo(0);
    return 255 - response;
}

void CDocOCR::FindTextRegions(cv::Mat strokeMask, cv::Mat textMask, std::vector<cv::Mat>& regions,
                              std::vector<cv::Rect>& rects)
{
    if (strokeMask.empty())
        return;
    regions.clear();
    cv::Mat strokes = 255 - strokeMask;
    const cv::Mat text = 255 - textMask;
    std::vector<std::vector<cv::Point>> contours;
    FindContours(strokes, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    for (const auto& contour : contours) {
        const cv::Rect b = cv::boundingRect(contour);
        cv::rectangle(strokes, cv::Point(b.x - b.width, b.y), cv::Point(b.x + 2 * b.width, b.y + b.height),
                      cv::Scalar(255), cv::FILLED);
    }
    contours.clear();
    FindContours(strokes, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Rect> bounds;
    std::vector<size_t> lines, marks;
    for (size_t i = 0; i < contours.size(); ++i) {
        bounds.push_back(cv::boundingRect(contours[i]));
        (bounds[i].area() < kMinRegionArea ? marks : lines).push_back(i);
    }
    // A mark that ends or opens a line (an exclamation mark after a
    // character whose last stroke is narrow, a closing quote after a full
    // stop) stands further off than the growing reaches and alone is too
    // small for a region: it joins the line beside it whose rows hold its
    // centre, within a character's height.
    std::vector<std::vector<size_t>> members(contours.size());
    for (const size_t m : marks) {
        const cv::Rect& b = bounds[m];
        const int centre = b.y + b.height / 2;
        int best = -1, bestGap = 0;
        for (const size_t l : lines) {
            const cv::Rect& line = bounds[l];
            if (centre < line.y || centre >= line.br().y || b.height > line.height)
                continue;
            const int gap = std::max(line.x - b.br().x, b.x - line.br().x);
            if (gap <= line.height * kMarkReach && (best < 0 || gap < bestGap)) {
                best = int(l);
                bestGap = gap;
            }
        }
        if (best >= 0)
            members[size_t(best)].push_back(m);
    }
    // A mark left alone on a line of its own (a full stop or closing quote
    // wrapped past the last character) is read in the rows that line has:
    // one line pitch below the line over it.
    std::vector<bool> joined(contours.size(), false);
    for (const size_t l : lines)
        for (const size_t m : members[l])
            joined[m] = true;
    std::vector<cv::Rect> loneRows(contours.size());
    for (const size_t m : marks)
        if (!joined[m])
            loneRows[m] = LoneMarkRows(bounds[m], bounds, lines, text.size());
    // The tallest of them gathers the other marks of its row within reach
    // (the dot of an exclamation mark, the other stroke of a quote).
    std::vector<size_t> lone;
    for (const size_t m : marks)
        if (!loneRows[m].empty())
            lone.push_back(m);
    std::stable_sort(lone.begin(), lone.end(), [&](size_t a, size_t b) { return bounds[a].height > bounds[b].height; });
    std::vector<size_t> regionsOf = lines;
    for (const size_t m : lone) {
        if (joined[m])
            continue;
        const cv::Rect& rows = loneRows[m];
        for (const size_t other : marks) {
            const cv::Rect& o = bounds[other];
            const int centre = o.y + o.height / 2;
            const int gap = std::max(rows.x - o.br().x, o.x - rows.br().x);
            if (other != m && !joined[other] && centre >= rows.y && centre < rows.br().y &&
                gap <= rows.height * kMarkReach) {
                members[m].push_back(other);
                joined[other] = true;
            }
        }
        joined[m] = true;
        regionsOf.push_back(m);
    }
    for (const size_t i : regionsOf) {
        cv::Rect b = bounds[i] | loneRows[i];
        for (const size_t m : members[i])
            b |= bounds[m];
        const cv::Rect grown(b.x - 1, b.y - 1, b.width + 2, b.height + 2);
        cv::Mat mask = cv::Mat::zeros(grown.size(), CV_8UC1);
        const auto fill = [&](size_t k) {
            cv::drawContours(mask, contours, int(k), cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), INT_MAX,
                             -grown.tl());
        };
        fill(i);
        for (const size_t m : members[i])
            fill(m);
        cv::Mat region;
        cv::bitwise_and(text(grown), mask, region);
        regions.push_back(region);
        rects.push_back(grown);
    }
}

bool CDocOCR::RecognizeRegion(cv::Mat regionMask, std::string& text, cv::Mat regionInk)
{
    if (regionMask.empty() || !engine)
        return false;
    std::vector<OcrCandidateBox> boxes;
    BuildCandidates(regionMask, boxes, regionInk);
    if (boxes.empty())
        return false;
    text = ReadDigitsInNumbers(DecodeCandidates(boxes));
    return true;
}
