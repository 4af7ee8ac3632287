#include "ocr/recognise/OpenReadings.h"

#include <algorithm>
#include <cctype>

namespace {

// A face may draw the strokes l, I, 1 and | alike but for a flag or a serif,
// which a camera's blur leaves a few hundredths apart: they stay open this
// far.
constexpr double kStrokeMargin = 0.05;
// A face may draw the zero as wide as its capital O (a Ming face's are two
// ovals of one size), which leaves the classifier's answers for them this
// far apart.
constexpr double kRingMargin = 0.07;

// How far beyond a box's best calibrated distance the classifier cannot
// tell an answer from it.
double ChoiceReach(double best)
{
    return best + std::max(kChoiceMargin, kChoiceShare * best);
}

} // namespace

std::vector<std::string> AlikeReadings(const std::vector<OcrAnswer>& answers, const cv::Rect& box,
                                       const LineMetrics& line)
{
    std::vector<std::string> alike;
    if (answers.empty())
        return alike;
    const std::string best = PickLookAlike(answers[0].label, box, line);
    const auto add = [&](const std::string& label) {
        if (label != best && std::find(alike.begin(), alike.end(), label) == alike.end())
            alike.push_back(label);
    };
    // The classifier's own reading where the box picked another member of
    // its group (a point read, a comma picked); a ring's shape tells a zero
    // from an o itself (below).
    if (!labels::IsRing(answers[0].label))
        add(answers[0].label);
    const double reach = ChoiceReach(answers[0].distance);
    for (size_t k = 1; k < answers.size() && answers[k].fits && answers[k].distance <= reach; ++k)
        add(PickLookAlike(answers[k].label, box, line));
    if (IsStrokeShape(best))
        for (size_t k = 1; k < answers.size() && answers[k].distance <= answers[0].distance + kStrokeMargin; ++k)
            if (answers[k].fits && IsStrokeShape(answers[k].label))
                add(answers[k].label);
    if (line.charHeight <= 0 || best.size() != 2 || best[1] != ' ')
        return alike;
    // The case border PickLookAlike draws by the box's height, within one
    // class: both members stay open near it.
    const char c = best[0];
    static const std::string cases = "csvwxzo";
    const char lower = char(std::tolower(static_cast<unsigned char>(c)));
    if (cases.find(lower) != std::string::npos && NearCaseBorder(box, line))
        add(labels::Ascii(c == lower ? char(std::toupper(static_cast<unsigned char>(c))) : lower));
    return alike;
}

bool ZeroDrawnAsO(const std::vector<OcrAnswer>& answers, const cv::Rect& box, const LineMetrics& line)
{
    if (answers.empty() || PickLookAlike(answers[0].label, box, line) != labels::Ascii('O'))
        return false;
    for (size_t k = 1; k < answers.size() && answers[k].distance <= answers[0].distance + kRingMargin; ++k)
        if (answers[k].fits && answers[k].label == labels::Ascii('0'))
            return true;
    return false;
}

std::string ChineseOfALetter(const std::vector<OcrAnswer>& answers, const cv::Rect& box, const LineMetrics& line)
{
    if (answers.empty() || !labels::IsLetterLike(answers[0].label))
        return std::string();
    const double scale = CalibratedDistance(answers[0].label, 1.0, box, line);
    if (scale >= 1.0)
        return std::string();
    const double reach = answers[0].distance / scale + kChoiceMargin;
    for (size_t k = 1; k < answers.size() && answers[k].fits && answers[k].distance <= reach; ++k)
        if (IsChineseLabel(answers[k].label))
            return answers[k].label;
    return std::string();
}

size_t OtherScriptAnswer(const std::vector<OcrAnswer>& answers)
{
    if (answers.empty())
        return 0;
    const Script best = ScriptOf(answers[0].label);
    if (best == Script::Neutral)
        return 0;
    const double reach = ChoiceReach(answers[0].distance);
    for (size_t k = 1; k < answers.size() && answers[k].fits && answers[k].distance <= reach; ++k) {
        const Script script = ScriptOf(answers[k].label);
        if (script != Script::Neutral && script != best)
            return k;
    }
    return 0;
}

std::vector<std::string> TiedReadings(const std::vector<OcrAnswer>& answers, const cv::Rect& box,
                                      const LineMetrics& line)
{
    std::vector<std::string> tied;
    if (answers.empty() || answers[0].distance >= kTieDistance)
        return tied;
    const std::string best = PickLookAlike(answers[0].label, box, line);
    for (size_t k = 1; k < answers.size() && answers[k].fits && answers[k].distance <= answers[0].distance + kTieMargin;
         ++k) {
        const std::string label = PickLookAlike(answers[k].label, box, line);
        if (label != best && std::find(tied.begin(), tied.end(), label) == tied.end())
            tied.push_back(label);
    }
    return tied;
}
