// ocrerrors: where the recogniser's errors on a printed page come from.
// The page is rendered from a text file in a font (the benchmark's pages),
// so every character's box is known; each region is read as the page
// pipeline reads it, aligned with the characters that lie in it, and each
// error is put down to one cause:
//   region          the character lies in no line region, or no candidate
//                   box overlaps it (the region's mask left it out);
//   segmentation    candidate boxes overlap it but none fits (merged or split);
//   lattice         a fitting box read it right, another path won;
//   over-threshold  a fitting box's best class is right, but its g is at or
//                   above the accept limit, so the box is a placeholder;
//   classification  a fitting box's best class is wrong (top-5 noted);
//   insertion       read characters matching none of the truth.
// It also counts how often a fitting box's best class is right, whatever its
// g: the classifier's accuracy on the page apart from the calibration.
// A developer's tool, not part of the program.
//
//   ocrerrors --template FILE --text FILE --font FILE [--pixels N] [--clean] [--list]
//             [--picture PNG (the page with its regions)] [--boxes REGION (its candidates)]
//   ocrerrors --template FILE --image PAGE [--boxes REGION] [--path]   (a page as it is;
//             --path: each region's best reading with what each box leaves open)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/prepare/PagePreparation.h"
#include "ocr/recognise/CharacterCandidates.h"
#include "ocr/recognise/LatticeDecoder.h"
#include "ocr/recognise/OpenReadings.h"

namespace {

// A box fits a character when both its column edges lie within this share
// of the character's width (at least kFitPixels) of the glyph's edges.
constexpr double kFitShare = 0.2;
constexpr int kFitPixels = 2;
constexpr int kTopAsked = 5;

enum Cause { kRegion, kSegmentation, kLattice, kOverThreshold, kClassification, kInsertion, kCauses };
const char* const kCauseNames[kCauses] = {"region",         "segmentation",   "lattice",
                                          "over-threshold", "classification", "insertion"};

// A GBK label (ASCII labels carry a space) as one folded character; 0 for
// the placeholder.
char32_t LabelChar(const std::string& gbk)
{
    std::string bytes;
    for (const char b : gbk)
        if (b != ' ')
            bytes.push_back(b);
    if (bytes.empty())
        return 0;
    if (bytes.size() == 1)
        return char32_t(uint8_t(bytes[0]));
    return glyphs::FoldFullWidth(glyphs::GbkToUnicode(bytes));
}

std::u32string Folded(const std::string& gbk)
{
    std::u32string out;
    for (size_t i = 0; i < gbk.size();) {
        if (gbk[i] == ' ' || gbk[i] == '\r' || gbk[i] == '\n') {
            ++i;
        } else if (uint8_t(gbk[i]) < 0x80) {
            out.push_back(char32_t(gbk[i++]));
        } else {
            out.push_back(glyphs::FoldFullWidth(glyphs::GbkToUnicode(gbk.substr(i, 2))));
            i += 2;
        }
    }
    return out;
}

struct Read {
    char32_t label = 0;  // 0: placeholder
    double g = 0.0;      // 1 - weight, so at least 1 when the weight was floored
};

struct Box {
    cv::Rect rect;
    std::vector<Read> top;  // best first
};

// The candidates built with the job's engine and settings.
CharacterCandidates CandidatesOf(const CDocOCR& ocr)
{
    return {ocr.engine, ocr.acceptThreshold, ocr.candidateCount};
}

// Candidates of one region as the pipeline builds them (count 1, the
// pipeline's limit) and the same boxes' top five without a limit.
void Candidates(CDocOCR& ocr, const cv::Mat& region, const cv::Mat& ink, bool alone,
                std::vector<OcrCandidateBox>& decoded, std::vector<Box>& boxes)
{
    decoded.clear();
    ocr.candidateCount = 1;
    CandidatesOf(ocr).BuildCandidates(region.clone(), decoded, ink, nullptr, nullptr, alone);
    std::vector<OcrCandidateBox> wide;
    const double limit = ocr.acceptThreshold;
    ocr.candidateCount = kTopAsked;
    ocr.acceptThreshold = 1e300;
    CandidatesOf(ocr).BuildCandidates(region.clone(), wide, ink, nullptr, nullptr, alone);
    ocr.acceptThreshold = limit;
    ocr.candidateCount = 1;
    boxes.clear();
    for (size_t i = 0; i < wide.size(); ++i) {
        Box b;
        b.rect = cv::Rect(wide[i].x, wide[i].y, wide[i].width, wide[i].height);
        for (auto* n = wide[i].alternatives.head; n; n = n->next)
            b.top.push_back({LabelChar(n->value.text.Text()), 1.0 - n->value.weight});
        boxes.push_back(b);
    }
}

// Edit operations turning truth into read: for each truth character the
// read index it matched or was replaced by (-1 deleted); read characters
// matched by none are insertions.
void Align(const std::u32string& truth, const std::u32string& read, std::vector<int>& to, std::vector<bool>& used)
{
    const size_t n = truth.size(), m = read.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = int(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (truth[i - 1] != read[j - 1])});
    to.assign(n, -1);
    used.assign(m, false);
    for (size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (truth[i - 1] != read[j - 1])) {
            to[i - 1] = int(j - 1);
            used[j - 1] = true;
            --i, --j;
        } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
            --i;
        } else {
            --j;
        }
    }
}

std::string Utf8(char32_t c)
{
    return c ? glyphs::Utf32ToUtf8(std::u32string(1, c)) : std::string("_");
}

void PrintBoxes(const std::vector<Box>& boxes)
{
    for (const Box& b : boxes) {
        std::printf("  x %4d w %3d y %3d h %3d ", b.rect.x, b.rect.width, b.rect.y, b.rect.height);
        for (const Read& k : b.top)
            std::printf("  %s %.3f", Utf8(k.label).c_str(), k.g);
        std::printf("\n");
    }
}

// A prepared page's regions as the pipeline finds them, with the
// recogniser that reads them.
struct PageRegions {
    CDocOCR ocr;
    cv::Mat grey;
    std::vector<cv::Mat> regions;
    std::vector<cv::Rect> rects;
    std::vector<bool> alone;  // a region holding a character alone
};

bool FindRegions(const std::string& templatePath, const cv::Mat& page, PageRegions& found)
{
    cv::setNumThreads(1);
    if (!found.ocr.Initialize(templatePath.c_str()))
        return false;
    found.grey = page;
    found.ocr.FindPageRegions(page, false, found.regions, found.rects, 0, &found.alone);
    return true;
}

// Region r's decoded reading, folded; its candidates in both forms.
std::u32string ReadRegion(PageRegions& page, size_t r, std::vector<OcrCandidateBox>& decoded, std::vector<Box>& boxes)
{
    Candidates(page.ocr, page.regions[r], 255 - page.grey(page.rects[r]), page.alone[r], decoded, boxes);
    return Folded(DecodeCandidates(decoded));
}

// Region r's best reading, a character a line: its label, what its box
// leaves open and the box's first answers.
void PrintPath(PageRegions& page, size_t r)
{
    cv::Mat mask = page.regions[r].clone();
    std::vector<OcrCandidateBox> boxes;
    std::vector<OcrAnswers> answers;
    LineMetrics line;
    CandidatesOf(page.ocr).BuildCandidates(mask, boxes, 255 - page.grey(page.rects[r]), &answers, &line, page.alone[r]);
    for (const PathStep& step : DecodeBestPath(boxes)) {
        const OcrCandidateBox& b = boxes[step.box];
        const cv::Rect box(b.x, b.y, b.width, b.height);
        std::printf("  %-3s x %4d w %3d y %3d h %3d  open:", Utf8(LabelChar(step.text)).c_str(), b.x, b.width, b.y,
                    b.height);
        for (const std::string& a : AlikeReadings(answers[step.box], box, line))
            std::printf(" %s", Utf8(LabelChar(a)).c_str());
        std::printf("  answers:");
        for (size_t k = 0; k < answers[step.box].size() && k < 4; ++k)
            std::printf(" %s %.3f", Utf8(LabelChar(answers[step.box][k].label)).c_str(),
                        answers[step.box][k].distance);
        std::printf("\n");
    }
}

// A page image as it is (no truth): every region's reading, and one
// region's candidates (or its best path).
int ListRegions(const std::string& templatePath, const std::string& imagePath, int shown, bool path)
{
    const cv::Mat image = cv::imread(imagePath, cv::IMREAD_GRAYSCALE);
    if (image.empty()) {
        std::fprintf(stderr, "ocrerrors: cannot read %s\n", imagePath.c_str());
        return 2;
    }
    PageRegions page;
    if (!FindRegions(templatePath, PreparePage(image).grey, page))
        return 2;
    for (size_t r = 0; r < page.regions.size(); ++r) {
        std::vector<OcrCandidateBox> decoded;
        std::vector<Box> boxes;
        const std::u32string got = ReadRegion(page, r, decoded, boxes);
        const cv::Rect& b = page.rects[r];
        std::printf("region %zu (%d, %d %dx%d): %s\n", r, b.x, b.y, b.width, b.height,
                    glyphs::Utf32ToUtf8(got).c_str());
        if (int(r) == shown || (path && shown < 0))
            path ? PrintPath(page, r) : PrintBoxes(boxes);
    }
    return 0;
}

int Run(int argc, char** argv)
{
    std::string templatePath, textPath, fontPath, picture, imagePath;
    int pixels = 22;
    bool clean = false, list = false, path = false;
    int shown = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--template" && i + 1 < argc)
            templatePath = argv[++i];
        else if (a == "--text" && i + 1 < argc)
            textPath = argv[++i];
        else if (a == "--font" && i + 1 < argc)
            fontPath = argv[++i];
        else if (a == "--pixels" && i + 1 < argc)
            pixels = std::atoi(argv[++i]);
        else if (a == "--picture" && i + 1 < argc)
            picture = argv[++i];
        else if (a == "--clean")
            clean = true;
        else if (a == "--list")
            list = true;
        else if (a == "--image" && i + 1 < argc)
            imagePath = argv[++i];
        else if (a == "--boxes" && i + 1 < argc)
            shown = std::atoi(argv[++i]);
        else if (a == "--path")
            path = true;
        else {
            std::fprintf(stderr, "ocrerrors: unexpected argument \"%s\"\n", a.c_str());
            return 2;
        }
    }
    if (!templatePath.empty() && !imagePath.empty())
        return ListRegions(templatePath, imagePath, shown, path);
    std::ifstream in(textPath, std::ios::binary);
    if (templatePath.empty() || fontPath.empty() || !in) {
        std::fprintf(stderr, "ocrerrors: --template, --font and a readable --text are needed\n");
        return 2;
    }
    std::stringstream s;
    s << in.rdbuf();
    const std::u32string truth = glyphs::Utf8ToUtf32(s.str());
    glyphs::Font font;
    std::string error;
    if (!font.Open(fontPath, 0, error)) {
        std::fprintf(stderr, "ocrerrors: %s\n", error.c_str());
        return 2;
    }
    std::vector<cv::Rect> glyphBoxes;
    const cv::Mat printed = clean ? glyphs::CleanA4Page(font, truth, &glyphBoxes)
                                  : glyphs::CameraLikePage(font, truth, pixels, &glyphBoxes);
    // Read as the pipeline reads it: prepared, the characters' boxes with it.
    const PreparedPage prepared = PreparePage(printed);
    const cv::Mat& page = prepared.grey;
    for (cv::Rect& g : glyphBoxes)
        if (!g.empty())
            g = cv::Rect(cv::Point(int(g.x * prepared.scale), int(g.y * prepared.scale)),
                         cv::Point(int(std::ceil(g.br().x * prepared.scale)), int(std::ceil(g.br().y * prepared.scale))));
    PageRegions found;
    if (!FindRegions(templatePath, page, found))
        return 2;
    const std::vector<cv::Mat>& regions = found.regions;
    const std::vector<cv::Rect>& rects = found.rects;

    if (!picture.empty()) {
        cv::Mat shown;
        cv::cvtColor(page, shown, cv::COLOR_GRAY2BGR);
        for (const cv::Rect& r : rects)
            cv::rectangle(shown, r, cv::Scalar(0, 0, 255));
        cv::imwrite(picture, shown);
    }
    // Every inked character into the smallest region holding its centre.
    std::vector<std::vector<size_t>> members(regions.size());
    size_t counts[kCauses] = {}, characters = 0, unplaced = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
        const cv::Rect& g = glyphBoxes[i];
        if (g.empty() || truth[i] == U' ' || truth[i] == U'\u3000')
            continue;
        ++characters;
        const cv::Point centre(g.x + g.width / 2, g.y + g.height / 2);
        int best = -1;
        for (size_t r = 0; r < rects.size(); ++r)
            if (rects[r].contains(centre) && (best < 0 || rects[r].area() < rects[size_t(best)].area()))
                best = int(r);
        if (best < 0) {
            ++unplaced;
            ++counts[kRegion];
            if (list)
                std::printf("region         %s  in no region at (%d, %d)\n", Utf8(truth[i]).c_str(), g.x, g.y);
            continue;
        }
        members[size_t(best)].push_back(i);
    }
    size_t topFive = 0, fitted = 0, fittedRight = 0;
    // g of the boxes read right, ASCII apart from the rest: the lattice
    // weighs both alike.
    std::vector<double> rightG[2];
    for (size_t r = 0; r < regions.size(); ++r) {
        std::vector<size_t>& mine = members[r];
        std::sort(mine.begin(), mine.end(), [&](size_t a, size_t b) { return glyphBoxes[a].x < glyphBoxes[b].x; });
        std::u32string want;
        for (const size_t i : mine)
            want.push_back(glyphs::FoldFullWidth(truth[i]));
        std::vector<OcrCandidateBox> decoded;
        std::vector<Box> boxes;
        const std::u32string got = ReadRegion(found, r, decoded, boxes);
        if (int(r) == shown) {
            std::printf("region %zu: %s\n", r, glyphs::Utf32ToUtf8(got).c_str());
            PrintBoxes(boxes);
        }
        std::vector<int> to;
        std::vector<bool> used;
        Align(want, got, to, used);
        for (size_t j = 0; j < got.size(); ++j) {
            if (used[j])
                continue;
            ++counts[kInsertion];
            if (list)
                std::printf("insertion      %s  region %zu\n", Utf8(got[j]).c_str(), r);
        }
        for (size_t t = 0; t < want.size(); ++t) {
            const char32_t read = to[t] >= 0 ? got[size_t(to[t])] : 0;
            cv::Rect g = glyphBoxes[mine[t]];
            g -= rects[r].tl();
            const int tolerance = std::max(kFitPixels, int(std::lround(kFitShare * g.width)));
            const Box* fit = nullptr;
            int fitError = 0;
            for (const Box& b : boxes) {
                const int e = std::max(std::abs(b.rect.x - g.x), std::abs(b.rect.br().x - g.br().x));
                if (e <= tolerance && (!fit || e < fitError)) {
                    fit = &b;
                    fitError = e;
                }
            }
            if (fit && !fit->top.empty()) {
                ++fitted;
                fittedRight += fit->top[0].label == want[t];
                if (fit->top[0].label == want[t])
                    rightG[want[t] < 0x80].push_back(fit->top[0].g);
            }
            if (read == want[t])
                continue;
            const bool overlapped = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
                return b.rect.x < g.br().x && b.rect.br().x > g.x;
            });
            Cause cause = overlapped ? kSegmentation : kRegion;
            if (fit && !fit->top.empty()) {
                const bool accepted = fit->top[0].g < found.ocr.acceptThreshold;
                if (fit->top[0].label == want[t])
                    cause = accepted ? kLattice : kOverThreshold;
                else
                    cause = kClassification;
                if (cause == kClassification)
                    for (const Read& k : fit->top)
                        topFive += k.label == want[t];
            }
            ++counts[cause];
            if (list) {
                std::printf("%-14s %s->%s  region %zu x %d w %d", kCauseNames[cause], Utf8(want[t]).c_str(),
                            Utf8(read).c_str(), r, g.x, g.width);
                if (fit)
                    for (const Read& k : fit->top)
                        std::printf("  %s %.3f", Utf8(k.label).c_str(), k.g);
                else
                    for (const Box& b : boxes)
                        if (b.rect.x < g.br().x && b.rect.br().x > g.x)
                            std::printf("  [%d, %d)", b.rect.x, b.rect.br().x);
                std::printf("\n");
            }
        }
    }
    size_t total = 0;
    for (const size_t c : counts)
        total += c;
    std::printf("characters      %zu in %zu regions (%zu in none)\n", characters, regions.size(), unplaced);
    for (size_t c = 0; c < kCauses; ++c)
        std::printf("%-15s %zu\n", kCauseNames[c], counts[c]);
    std::printf("  right class in the top %d: %zu of them\n", kTopAsked, topFive);
    std::printf("fitting boxes   %zu, best class right in %zu (%.2f%%)\n", fitted, fittedRight,
                100.0 * double(fittedRight) / double(std::max<size_t>(fitted, 1)));
    for (int ascii = 0; ascii < 2; ++ascii) {
        std::vector<double>& g = rightG[ascii];
        std::sort(g.begin(), g.end());
        if (!g.empty())
            std::printf("g read right    %-6s %zu: median %.3f, 90%% %.3f\n", ascii ? "ASCII" : "other", g.size(),
                        g[g.size() / 2], g[g.size() * 9 / 10]);
    }
    std::printf("errors          %zu (%.2f%%)\n", total, 100.0 * double(total) / double(std::max<size_t>(characters, 1)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return Run(argc, argv);
}
