#pragma once
// The picture-in-picture box: a second camera's picture in a box over the
// main picture, dragged (never resized) by the mouse, with an optional green
// level outline turned by the tilt of the detected document. A capture gets
// the box at full resolution (DrawIntoImage), turned when the level is on.
// Same threading as CDrawObject.
#include <opencv2/core/mat.hpp>

#include "camera/display/TrackRectangle.h"

// The level angle brought towards (-pi/4, pi/4): a >= pi/4 -> a - pi/2,
// a <= -pi/4 -> a + pi/2 (60 degrees give -30).
double FoldLevelAngle(double radians);

class CSubImageBox : public CTrackRectangle {
public:
    // Defined (no first drag), not selected, pen 5, no points, no picture.
    CSubImageBox();

    // Takes a copy of width x height packed BGR pixels (rows width x 3 bytes).
    // A box without a rectangle takes the picture's size at (0, 0). False,
    // nothing changed, for no data or a size below 1.
    bool SetPicture(const unsigned char* data, int width, int height);

    bool OnLButtonDown(unsigned flags, int x, int y, float zoom) override;
    void OnMouseMove(unsigned flags, int x, int y, float zoom) override;
    void OnLButtonUp(unsigned flags, int x, int y, float zoom) override;
    // The picture stretched into the box, the selection outline and the level
    // outline; nothing at all without a picture.
    void Draw(cv::Mat& canvas, const RECT& source, float zoom) override;

    // Paints the box into a full-resolution BGR frame: level off, the picture
    // stretched into the box; level on, the picture turned by the folded
    // angle about its own centre, centred on the box, without its blended
    // border. Parts outside the frame are left out; nothing without a picture
    // or for a frame that is not 8-bit BGR.
    void DrawIntoImage(cv::Mat& frame) const;

    // Set by the display on every main frame.
    bool level = false;
    double levelAngle = 0;  // radians

    const cv::Mat& Picture() const { return m_picture; }

private:
    float m_lastZoom = 1.0f;
    cv::Mat m_picture;
};
