/*
 * Brings a decoded picture into one packed BGR block and copies it into a free slot.
 */
#include "camera/frames/PackedFrame.h"

#include <opencv2/imgproc.hpp>

#include "camera/frames/FrameBuffer.h"

bool OfferPackedBgr(CFrameBuffer* sink, const cv::Mat& frame)
{
    if (!sink || frame.empty() || !sink->IsFree())
        return false;
    cv::Mat bgr = frame;
    if (frame.channels() == 1)
        cv::cvtColor(frame, bgr, cv::COLOR_GRAY2BGR);
    // SetData copies a single run of bytes, so padded rows must be joined first.
    if (!bgr.isContinuous())
        bgr = bgr.clone();
    return sink->SetData(bgr.data, static_cast<int>(bgr.step[0] * bgr.rows), bgr.cols, bgr.rows,
                         SUBTYPE_PACKED_BGR24);
}
