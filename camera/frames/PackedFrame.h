#pragma once
// Decoded frames of the network sources (camera module, camera service) into
// a display's hand-over slot, on the source's own thread.
#include <opencv2/core/mat.hpp>

class CFrameBuffer;

// Hands an 8-bit BGR or grey frame (grey is expanded to three channels) to
// the sink as SUBTYPE_PACKED_BGR24 when the sink is free (state 1 or -1).
// False, nothing written, without a sink, with an empty frame or when the
// consumer still holds the last one (the caller counts the drop).
bool OfferPackedBgr(CFrameBuffer* sink, const cv::Mat& frame);
