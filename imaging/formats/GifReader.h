#pragma once
// GIF files read with giflib: the first frame, line by line, straight into
// the program's picture. Qt's reader paints the frame on a 32-bit picture of
// the whole logical screen and converts afterwards, so a file of a few dozen
// bytes declaring a large screen cost seconds and most of a gigabyte.
#include <string>

#include <opencv2/core/mat.hpp>

// The first frame of fd, an open GIF file, on its logical screen (the
// frame's own extent when the screen has no area): three channels in blue,
// green, red order. What the frame leaves uncovered and its transparent
// pixels take the transparent entry's colour when there is one, else black,
// as Qt drew them (with the transparency, which the program drops). The screen and the frame are both held to the loader's
// pixel cap before anything is allocated. Empty, with the cause in error,
// for that, a file without a frame, or a damaged or cut-off one. Any thread.
cv::Mat ReadGif(int fd, std::string& error);
