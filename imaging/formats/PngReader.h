#pragma once
// PNG files read row by row with libpng straight into the program's 8-bit
// form. Qt's reader decodes 16-bit files into 64-bit pixels and converts
// afterwards, four times the memory of the picture kept.
#include <string>

#include <opencv2/core/mat.hpp>

// The picture of fd, an open PNG file. One channel for grey pictures (with
// or without alpha) and for palette pictures whose colours are all grey,
// else three in blue, green, red order. Transparency is dropped, not
// blended; 16-bit samples are rounded to 8 bits while reading; interlaced
// files are read in their passes into the same picture. Every chunk but the
// picture's own is read through and dropped, so memory follows the picture
// whatever the file holds. A picture above the loader's pixel cap is refused
// from its header. Empty, with the cause in
// error, for that or a damaged or cut-off file. Any thread.
cv::Mat ReadPng(int fd, std::string& error);
