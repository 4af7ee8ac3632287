#pragma once
// The program's one picture loader: merges, the merge and page dialogs' tiles,
// printing, PDF pages and the probe all read picture files through it.
#include <string>

#include <opencv2/core/mat.hpp>

#include "imaging/formats/JpegCodec.h"

class QImage;

// Largest picture any loader accepts, in pixels: the JPEG decoder's cap. A
// file declaring more is refused from its header, before the pixels are
// allocated, whatever its format.
constexpr long long kMaxPicturePixels = kMaxJpegPixels;

// What each reader asks of the size its header declares, before allocating:
// true within kMaxPicturePixels, else false with the cause in *error (when
// given), naming the format.
bool FitsPictureCap(const char* format, long long width, long long height, std::string* error);

// The first picture of the file, its kind told by its content, not its name:
// JPEG (turned upright as its EXIF orientation says), TIFF, Sun raster, BMP,
// and what else Qt reads (PNG, including 16-bit and palette files, GIF, PBM,
// PGM, PPM). One channel when the picture is grey, else three in blue, green,
// red order; transparency is dropped and 16-bit samples become 8-bit. An empty
// image when the file is missing, unreadable, damaged or above
// kMaxPicturePixels; the cause then goes to *error when given. Safe to call
// on several threads at once.
cv::Mat ReadPictureFile(const std::string& path, std::string* error = nullptr);

// The same picture for showing or printing: Grayscale8 or BGR888, sharing the
// pixels read. A null image when the file cannot be read.
QImage LoadPictureFile(const std::wstring& path);

// The picture as three channels in blue, green, red order (a grey picture is
// expanded), or an empty image when the file cannot be read (the cause then
// goes to *error when given). The path may take at most 260 bytes.
cv::Mat LoadImageFileToMat(const std::wstring& path, std::string* error = nullptr);
