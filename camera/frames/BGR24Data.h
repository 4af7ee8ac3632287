#pragma once
// The display's picture buffer between decoding a camera frame and showing
// it: one packed picture of blue, green, red bytes, rows top down, no row
// padding; pixel (x, y) at byte (y x width + x) x 3. It copies pictures in
// (optionally turned), hands rectangles out as cv::Mat, and is the surface
// the live document outlines are drawn on. Owned by one thread at a time.
#include <opencv2/core/mat.hpp>

#include "platform/WinTypes.h"

namespace qvcam {

class CBGR24Data {
public:
    CBGR24Data() = default;
    ~CBGR24Data();
    CBGR24Data(const CBGR24Data&) = delete;
    CBGR24Data& operator=(const CBGR24Data&) = delete;

    // Copies width x height x 3 bytes from source. The buffer is kept when
    // it already holds width x height or height x width pixels (this runs
    // for every frame), else replaced. False, nothing changed, for a null
    // source or a size below 1; false with an empty picture (no buffer, both
    // sizes 0) when no buffer can be had.
    bool SetData(const unsigned char* source, int width, int height);

    // The same with the picture turned clockwise by angle (RotateBGR24):
    // width x height for 0 and 180, height x width for 90 and 270. False,
    // nothing changed, for an angle RotateBGR24 refuses (-90, 45).
    bool SetDataRotated(const unsigned char* source, int width, int height, int angle);

    // A new, independent 8-bit BGR picture of the rectangle (right and
    // bottom exclusive). Empty when there is no picture, when the rectangle
    // reaches outside it or has no area.
    cv::Mat CopyRectToMat(const RECT& rect) const;
    cv::Mat ToMat() const;  // the whole picture

    unsigned char* Data() { return m_data; }  // null when empty
    const unsigned char* Data() const { return m_data; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    bool Reserve(int width, int height);

    unsigned char* m_data = nullptr;  // exactly m_width x m_height x 3 bytes
    int m_width = 0;
    int m_height = 0;
};

// Makes picture an 8-bit BGR picture of that size, keeping its buffer when it
// already has that size and type. A new buffer prefers huge pages: a frame's
// first touch then costs a few page faults instead of thousands. Throws as
// cv::Mat::create does.
void ReserveFrame(cv::Mat& picture, int rows, int cols);

} // namespace qvcam
