/*
 * Shrinks a frame, looks for a document in it and compares it with older looks to tell a new
 * document from one already seen.
 */
#include "app/InspectPass.h"

#include <opencv2/imgproc.hpp>

#include "imaging/detection/FrameChecks.h"

cv::Mat InspectPass::Reduce(const cv::Mat& frame)
{
    cv::Mat reduced;
    if (!frame.empty())
        cv::resize(frame, reduced, cv::Size(), kScale, kScale, cv::INTER_LINEAR);
    return reduced;
}

InspectPass::Verdict InspectPass::Look(const cv::Mat& frame)
{
    return LookReduced(Reduce(frame));
}

InspectPass::Verdict InspectPass::LookReduced(const cv::Mat& reduced)
{
    const bool present =
        !reduced.empty() && DocumentPresent(kMedianAperture, kSobelAperture, reduced, kMinAreaShare, kThresholdFactor);
    // A document that lies still from look 1 on a desk empty before gives Settling at looks 1 and
    // 2, NewDocument at look 3, when only the look two back matches, and AlreadyScanned at look 4.
    const bool still3 = present && FramesStable(m_history[0], reduced, kStillFraction);
    const bool still2 = present && FramesStable(m_history[1], reduced, kStillFraction);
    Verdict verdict = Settling;
    if (!present)
        verdict = NoDocument;
    else if (still3 && still2)
        verdict = AlreadyScanned;
    else if (still2)
        verdict = NewDocument;
    m_history[0] = std::move(m_history[1]);
    m_history[1] = std::move(m_history[2]);
    // A cv::Mat assignment shares the pixels, so a caller of LookReduced must not overwrite them
    // afterwards.
    m_history[2] = reduced;  // also when empty
    return verdict;
}
