#pragma once
// PDF files with one page per image, each page as large as its image (one
// point per pixel). JPEG files are embedded as they are; other images are
// re-encoded as JPEG in memory. Calls keep their state to themselves, so PDFs
// can be written on several threads at once.
#include <string>
#include <vector>

#include "platform/WriteFailure.h"

// The path with the file name's extension replaced by ".pdf" (appended when
// the name has none); a dot in a folder name is left alone. Empty when the
// path cannot be converted.
std::string MakePdfPath(const std::wstring& path);

// Writes MakePdfPath(imagePath) with the image as its only page. False when
// the PDF could not be made or written; an older PDF of that name then stays
// as it was. The image is left in place.
bool MakePdfFromImage(const std::wstring& imagePath);

// Writes one page per image, in list order (no image: a PDF without pages).
// 0 written; 1 when any image cannot be used or the PDF cannot be made or
// written: nothing is written then and an older PDF stays as it was. The
// cause, where one is known, goes to *why (when given): the system's, or a
// picture with a side above kMaxJpegSide (pages hold JPEG data), as "PDF".
int MakePdfFromImages(const std::string& pdfPath, std::vector<std::string> images,
                      platform::WriteFailure* why = nullptr);

// Largest and smallest page side the PDF library accepts, in points. A page
// outside them is scaled to fit, keeping the image's aspect ratio.
constexpr float kMaxPdfPageSide = 14400.0f;
constexpr float kMinPdfPageSide = 3.0f;
