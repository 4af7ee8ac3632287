#include "ocr/prepare/TurnUpright.h"

#include <cstdio>

#include "ocr/frontend/RecognitionLog.h"

namespace {

// A turn summed over several characters is taken when its summed distance is
// at most this share of the next best turn's: upright characters answer
// clearly better in one turn, while marks, rules and blots answer alike in
// all four.
constexpr double kSureSumRatio = 0.8;
// Fewer characters than this, none decisive, are too few to turn a page by.
constexpr int kFewestCharacters = 3;

// Picture-side affine of a prepared page composed with the map from the
// turned page's coordinates to the unturned one's (edges of pixels, not
// centres).
cv::Matx23d Compose(const cv::Matx23d& toPage, const cv::Matx22d& rotate, const cv::Vec2d& shift)
{
    const cv::Matx22d a(toPage(0, 0), toPage(0, 1), toPage(1, 0), toPage(1, 1));
    const cv::Matx22d m = a * rotate;
    const cv::Vec2d t = a * shift + cv::Vec2d(toPage(0, 2), toPage(1, 2));
    return cv::Matx23d(m(0, 0), m(0, 1), t[0], m(1, 0), m(1, 1), t[1]);
}

} // namespace

bool SureOfTurn(const TurnEvidence& evidence)
{
    if (!evidence.found)
        return false;
    if (evidence.decisive)
        return true;
    return evidence.characters >= kFewestCharacters && evidence.sumRatio <= kSureSumRatio;
}

void TurnPreparedPage(PreparedPage& page, int angle)
{
    const int quarters = ((angle / 90) % 4 + 4) % 4;
    if (quarters == 0 || page.grey.empty())
        return;
    const double w = page.grey.cols, h = page.grey.rows;
    // Where a point of the turned page was on the unturned one.
    if (quarters == 1) {
        page.grey = Rotate90CounterClockwise(page.grey);
        page.toPage = Compose(page.toPage, cv::Matx22d(0, -1, 1, 0), cv::Vec2d(w, 0));
    } else if (quarters == 2) {
        page.grey = Rotate180(page.grey);
        page.toPage = Compose(page.toPage, cv::Matx22d(-1, 0, 0, -1), cv::Vec2d(w, h));
    } else {
        page.grey = Rotate90Clockwise(page.grey);
        page.toPage = Compose(page.toPage, cv::Matx22d(0, 1, -1, 0), cv::Vec2d(0, h));
    }
}

UprightTurn TurnUpright(PreparedPage& page, COCREngine* engine)
{
    UprightTurn turn;
    if (page.grey.empty() || !engine)
        return turn;
    CTextOrientationDetector limits;
    limits.thresholdC = kOrientationThresholdC;
    limits.minBoxArea = kOrientationMinBoxArea;
    limits.minSideRatio = kOrientationMinSideRatio;
    turn.evidence = DetectTurn(engine, page.grey, false, limits);
    turn.sure = SureOfTurn(turn.evidence);
    const TurnEvidence& e = turn.evidence;
    if (!e.found) {
        LogRecognition("upright: no character tells the page's turn; read as it is");
        return turn;
    }
    if (!turn.sure) {
        LogRecognition("upright: turn %d not applied, unsure (%d characters, distance ratio %.2f); read as it is",
                       e.angle, e.characters, e.sumRatio);
        return turn;
    }
    char why[64];
    if (e.decisive)
        std::snprintf(why, sizeof why, "one character decided");
    else
        std::snprintf(why, sizeof why, "%d characters, distance ratio %.2f", e.characters, e.sumRatio);
    if (e.angle == 0) {
        LogRecognition("upright: page read as it is (%s)", why);
        return turn;
    }
    TurnPreparedPage(page, e.angle);
    turn.applied = e.angle;
    LogRecognition("upright: page turned %d degrees counterclockwise (%s)", turn.applied, why);
    return turn;
}
