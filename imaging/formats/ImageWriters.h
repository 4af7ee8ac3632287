#pragma once
// Writing one image into a file whose type follows from its extension, and
// reading an image file back.
#include <string>

#include <opencv2/core/mat.hpp>

// Writes the image as the file's extension asks (letter case ignored; a path
// without any '/' has no type): jpg and
// jpeg through the JPEG writer with the resolution and quality; bmp, png, tga
// and ras through SaveByExtension; tif and tiff as one TIFF page chosen by the
// colour mode (0 colour, 1 grey, 2 black and white) tagged with the resolution
// (96 when below 1). Missing folders of the path are created first. Every file
// is written beside its target and renamed over it.
// 0 written; -9993 the image has no pixels; -9994 no supported extension;
// -9995 the TIFF page could not be written (also colour mode 3); -9996 the TIFF
// file could not be created; -9997 the writer failed (also for gif, which has
// no encoder here); -5 the path is longer than 260 bytes; folder creation codes.
int SaveImageFile(const cv::Mat& image, const std::wstring& path, int colorMode, int xDpi, int yDpi, int quality);

// Writes by extension: tga through our own TGA writer, gif refused, any other
// extension through OpenCV's encoder for it. False on any failure.
bool SaveByExtension(const std::wstring& path, cv::Mat image);

// The image of the file as three channels in blue, green, red order (a grey
// file is expanded), or an empty image when the file cannot be read.
cv::Mat LoadImageFileToMat(const std::wstring& path);
