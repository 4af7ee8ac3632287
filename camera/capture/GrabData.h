#pragma once
// A pull interface some sources offer beside their frame sink: the latest
// decoded frame on request, from any thread.
#include <opencv2/core/mat.hpp>

// What receives a pulled frame: rows bottom-up, B G R, packed.
class IFrameIntake {
public:
    virtual ~IFrameIntake() = default;
    // Called on the puller's thread while the source holds its frame lock:
    // copy what is needed and return.
    virtual void TakeFrame(const unsigned char* bottomUpBgr, int width, int height) = 0;
};

class IGrabData {
public:
    virtual ~IGrabData() = default;
    // Hands the latest frame to the receiver; false when there is none or the
    // source is stopping (default false).
    virtual bool GrabFrameTo(IFrameIntake* receiver);
    // A copy of the latest frame (BGR, or grey as decoded); empty when there is
    // none or the source is stopping (default empty).
    virtual cv::Mat GetLatestFrame();
};

inline bool IGrabData::GrabFrameTo(IFrameIntake*) { return false; }
inline cv::Mat IGrabData::GetLatestFrame() { return {}; }
