#pragma once
// Status integers shared across the program; 0 is success everywhere.

namespace status {

constexpr int kOk = 0;

// Text conversion.
constexpr int kBufferTooSmall = -5;
constexpr int kNoMemory = -12;
constexpr int kBadCodePage = -25999;

// File helpers.
constexpr int kPathTooLong = -3000;
constexpr int kFolderNotCreated = -2999;
constexpr int kFileNotOpened = -2996;
constexpr int kNothingReadOrWritten = -2995;
constexpr int kFileMissing = -2991;

// Image writers.
constexpr int kEmptyImage = -9993;
constexpr int kUnsupportedType = -9994;
constexpr int kTiffPageNotWritten = -9995;
constexpr int kTiffFileNotCreated = -9996;
constexpr int kWriterFailed = -9997;

// Capture saver.
constexpr int kBarcodeNameRefused = -1;
constexpr int kJpegToMemoryFailed = -9987;
constexpr int kScramblerFailed = -10998;

} // namespace status
