#pragma once
// The working set of one capture-and-save command: a private copy of the
// settings, the barcode messages in the interface language, the watermark to
// stamp and the barcode texts kept for naming merged or multi-page files.
// Built on the stack by the command, passed by pointer, never copied.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SettingsRecord.h"
#include "imaging/cleanup/Watermark.h"

class CCaptureJob {
public:
    // language: 0 simplified Chinese, 1 traditional Chinese, 2 English; any
    // other value leaves the three message texts empty.
    explicit CCaptureJob(int language);
    ~CCaptureJob() = default;
    CCaptureJob(const CCaptureJob&) = delete;
    CCaptureJob& operator=(const CCaptureJob&) = delete;

    // Sets the three message texts for the language; any other value sets nothing.
    void SetMessageTexts(int language);

    // Empties the block's text, then, for a non-null text, takes the text and
    // the four values when the position is 0..4, the transparency 0..100 and
    // the size at least 1. A null text gives true with nothing to stamp;
    // values out of range give false with nothing to stamp.
    bool PrepareWatermark(const wchar_t* text, int transparency, int position, int size, std::uint32_t colour);

    // Barcode data usable as file names, appended by the saver in the
    // multi-page and merge modes; a merged file is named after the first.
    std::vector<std::string> KeptBarcodes;
    std::wstring SpecialCharsText;   // a barcode cannot serve as a file name
    std::wstring SavedInText;        // first words of "barcode text saved in ..."
    std::wstring NotRecognizedText;  // no barcode found
    // Every setting the pipelines and the saver read; the builder assigns its
    // record here before any processing.
    SettingsRecord Settings;
    ::WaterMarkBlock WaterMarkBlock;
};
