#pragma once
// The program's one picture loader: merges, the merge and page dialogs' tiles,
// printing, PDF pages and the probe all read picture files through it.
#include <string>

#include <opencv2/core/mat.hpp>

#include "imaging/formats/PictureCap.h"

class QImage;

// The first picture of the file, its kind told by its content, not its name:
// JPEG (turned upright as its EXIF orientation says; at most kMaxJpegScans
// scans), TIFF, Sun raster, BMP, PNG (including 16-bit and palette files),
// GIF, PBM, PGM and PPM. One channel when the picture is grey, else three in
// blue, green, red order; transparency is dropped and 16-bit samples become
// 8-bit. Every kind is sized from its own header first: a file declaring more
// than kMaxPicturePixels is refused before the pixels are allocated, and
// memory stays near the size of the picture kept. An empty image when the
// file is missing, of another kind, unreadable, damaged or too large; the
// cause then goes to *error when given. Safe to call on several threads at
// once.
cv::Mat ReadPictureFile(const std::string& path, std::string* error = nullptr);

// True for a JPEG file of grey or colour data (not CMYK), Huffman-coded, whose
// header and scans the loader takes (its markers are read, not its data)
// and whose length stays near what its picture can need: such a file can go
// into a document as it stands.
bool IsEmbeddableJpegFile(const std::string& path);

// The same picture for showing or printing: Grayscale8 or BGR888, sharing the
// pixels read. A null image when the file cannot be read.
QImage LoadPictureFile(const std::wstring& path);

// The picture as three channels in blue, green, red order (a grey picture is
// expanded), or an empty image when the file cannot be read (the cause then
// goes to *error when given). The path may take at most 260 bytes.
cv::Mat LoadImageFileToMat(const std::wstring& path, std::string* error = nullptr);
