#pragma once
// The two ways a grabbed frame becomes the finished images of a capture. Both
// read every setting from the job's Settings and never change it. Images are
// shared headers: a result can share the frame's pixels, and the in-place
// steps (inversion, shadow removal, watermark) then change the frame too.
#include <vector>

#include <opencv2/core.hpp>

class CCaptureJob;

// Document camera: trims the frame to the document or documents on it (or to
// the fixed CutRect), keeps the largest when one document is asked for, then
// applies the colour mode, the shadow removal and the watermark. Detection
// runs on the frame, the cuts come from cutSource (the frame itself when it
// has no pixels). Appends to images and returns 0; returns 1, appending
// nothing, when the frame has no pixels or cannot be processed, or when a cut
// is too small for black and white (under 5 pixels either way).
int ProcessDocumentImage(const cv::Mat& frame, std::vector<cv::Mat>& images, CCaptureJob* job,
                         cv::Mat cutSource = cv::Mat());

// Portrait and additional cameras: colour mode, background whitening and
// watermark, no trimming. An image without pixels when the frame has none.
cv::Mat ProcessPictureImage(CCaptureJob* job, const cv::Mat& frame);

// Makes the paper of a colour picture white, in place: the result shares the
// input's pixels.
cv::Mat WhitenColorBackground(CCaptureJob* job, const cv::Mat& image);
