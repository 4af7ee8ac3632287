#pragma once
// Angle: the lines of text on an evened-out page, the small turn that levels
// them and whether they run down the page rather than across. Takes an
// evened-out grey page; gives the turn, the way the lines run and (through
// the text height's measure) the characters' height.
#include <opencv2/core.hpp>

// The lines of text on an evened-out page: the turn (degrees,
// counterclockwise, within kMaxSkew) that levels them, whether they run
// down the page (a page turned by a quarter) rather than across, and the
// characters' height in pixels measured across the lines (MeasureHeight).
// height 0: too few lines to tell.
struct TextLines {
    double angle = 0.0;
    bool vertical = false;
    int height = 0;
};
TextLines FindTextLines(const cv::Mat& evenGrey);
inline constexpr double kMaxSkew = 10.0;

// Whether an evened-out page's lines run down it rather than across, at its
// own turn.
bool LinesRunDown(const cv::Mat& evenGrey);
