#pragma once
// Barcode and QR-code reading on captured images through zbar.
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

// Two entries per code, in the order zbar reports them: the symbol type name
// as zbar gives it ("QR-Code", "EAN-13", "CODE-128", ...), then the decoded
// data, cut at its first zero byte. QR data is UTF-8 text: in the encoding an
// ECI marker names (ISO 8859, Shift-JIS, UTF-8), else UTF-8 when the bytes
// are valid UTF-8, Shift-JIS for Kanji-mode data, GB18030 when valid, and
// Latin-1 for any other bytes.
using BarcodeList = std::vector<std::string>;

// The background size and offset the capture saver reads with.
constexpr int kBarcodeBackgroundSize = 131;
constexpr int kBarcodeOffset = 15;

// Empties results, then reads the codes of image. A black-and-white image
// (bilevel true) is scanned as it is; any other is first made black and white
// against its own smoothed background, so uneven lighting does not hide codes.
// False when the image has no pixels, is too small to estimate a background
// from, or zbar could not be set up; the list is then empty.
bool ReadBarcodes(BarcodeList& results, int backgroundSize, int offset, bool bilevel, const cv::Mat& image);

// Scans image (grey or BGR) with zbar's default symbologies and appends what
// it finds. A QR code whose bytes could be Kanji-mode Shift-JIS takes a second
// scan. 0 after a scan (also for an image without pixels), 1 when zbar could
// not be set up.
int ScanBarcodes(const cv::Mat& image, BarcodeList& results);
