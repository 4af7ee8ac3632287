#pragma once
// The first page of a TIFF file, read by strips or tiles straight into the
// program's picture, so memory stays near the picture's own size (libtiff's
// whole-page reader wants four bytes a pixel besides).
#include <string>

#include <opencv2/core/mat.hpp>

// One channel for a grey page of one sample (bilevel included), else three in
// blue, green, red order; extra samples (alpha) are dropped, 16-bit samples
// rounded to 8 bits, and the page is turned upright as its orientation tag
// says (mirror and flip, as libtiff's own reader does). Pages of the usual
// layouts (1 to 8-bit grey, 8 and 16-bit grey and RGB, palette, JPEG-coded
// YCbCr) are read row by row; any other kind libtiff knows goes through its
// RGBA reader a band of strips or tiles at a time. A page above the loader's
// pixel cap is refused from its header. Empty, with the cause in *error
// (when given), for that or a damaged or cut-off file. Any thread.
cv::Mat ReadTiff(const std::string& path, std::string* error);
