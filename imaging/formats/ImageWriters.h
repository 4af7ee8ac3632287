#pragma once
// Writing one image into a file whose type follows from its extension. Files
// are read back through PictureReader.h.
#include <string>

#include <opencv2/core/mat.hpp>

#include "platform/WriteFailure.h"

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
// Beside any failure the cause, where one is known, goes to *why (when given):
// a full disk, a folder that takes no file, a side the format cannot hold.
int SaveImageFile(const cv::Mat& image, const std::wstring& path, int colorMode, int xDpi, int yDpi, int quality,
                  platform::WriteFailure* why = nullptr);

// Writes an 8-bit grey or blue-green-red image by extension: png and bmp
// through Qt's writers, tga and ras through our own. The file is encoded in
// memory and written beside the target, then renamed over it. False on any
// failure (any other extension, gif included, another kind of image, a full
// disk), which leaves an older file of that name as it was; the cause, where
// one is known, goes to *why (when given).
bool SaveByExtension(const std::wstring& path, cv::Mat image, platform::WriteFailure* why = nullptr);
