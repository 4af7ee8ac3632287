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
// YCbCr) are read row by row (old-style JPEG grey a strip at a time, as
// libtiff's codec for it needs); any other kind libtiff knows goes through
// the conversions of its RGBA reader, each strip or tile decoded once and
// converted a band of a few megapixels at a time. Of separate planes only
// those of colour and alpha are read (four at most). Refused from its tags,
// before anything is allocated: a page above the loader's pixel cap; one
// whose samples decoded (of the planes read, tiles counted whole) take more
// bytes than the pixel cap's picture in 32-bit pixels, whatever its extra
// samples; one in more strips or tiles, those of every plane counted, than
// the larger of 65536 and its share for each plane read (a strip for each 64
// pixels, so one a row for rows of 64 pixels or more; a tile for each 16 x
// 16); tiles smaller than 16 x 16; and a page libtiff converts pixel by
// pixel through floating point (CIE L*a*b*, LogLuv, LogL) of more than 36
// megapixels, tiles counted whole. Empty, with the cause in *error (when
// given), for those or a damaged or cut-off file. Any thread.
cv::Mat ReadTiff(const std::string& path, std::string* error);
