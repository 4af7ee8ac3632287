#pragma once
// Writing the images of one capture under their names, in the configured
// format, with the barcode naming and the barcode text file.
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "imaging/barcodes/BarcodeReader.h"
#include "platform/WriteFailure.h"

class CCaptureJob;

// Writes images (from the document or picture pipeline) under baseName (a
// full path without extension) and appends the path of every file written to
// names. Several images are numbered "_00", "_01", ... With RECOGNIZE on the
// codes in the images can name the files, go into a barcode text file, or, in
// merge and multi-page mode, be kept in the job's KeptBarcodes.
// A file that exists already is never replaced, except under a name the user
// typed and confirmed (naming type 2): the capture then takes the first free
// name made by adding "_1", "_2", ... to the name.
// 0 when every image was written; -1 when barcode naming is refused (after a
// message box); -9987 / -10998 for the ".zei" encoding and scrambling; the
// codes of SaveImageFile, of the code-page conversion and of the file helpers
// otherwise. Files written before a failure stay, and stay listed. The cause
// of a failure to write, where one is known, goes to *why (when given): a
// full disk, a folder that takes no file, a picture the format cannot hold.
int SaveCapturedImages(CCaptureJob* job, const std::vector<cv::Mat>& images, const std::wstring& baseName,
                       std::vector<std::wstring>& names, platform::WriteFailure* why = nullptr);

// The codes of one captured image as the saver reads them: against the
// image's own background (as it is when bilevel), and once more on a
// black-and-white copy when that finds nothing.
BarcodeList ReadCaptureBarcodes(const cv::Mat& image, bool bilevel);

// Whether a code's text can serve as a file or folder name: not empty, not
// "." or "..", at most 255 bytes, and free of '/', '\', control characters
// and : * ? < > |.
bool IsUsableBarcodeName(const std::string& text);

// The barcode text file: {"Code":[{"<type>":"<data>"},...]} for the (type,
// data) pairs of codes, as JSON with every string escaped, so any data reads
// back as it was. Codes of plain text give exactly those characters. False
// (text untouched) when codes holds no complete pair.
bool BuildBarcodeJson(std::string& text, const BarcodeList& codes);
