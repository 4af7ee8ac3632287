#pragma once
#include <string>

#include <QImage>

// Reads a picture file for showing or printing: what Qt reads itself (BMP,
// JPEG, PNG, GIF), else what the image loader reads (TIFF, Sun raster). A null
// image when the file cannot be read.
QImage LoadPictureFile(const std::wstring& path);
