#pragma once
// The main window's vocabulary in its three languages (0 simplified
// Chinese, 1 traditional Chinese, 2 English): the texts its message boxes
// show, the captions of its labelled controls and the tooltips of its small
// picture buttons. The large buttons' captions are drawn into their pictures
// (app/BitmapIds.h). Applying the texts to the window is app/ui/window/LanguageTexts.h.
#include <array>
#include <string>

#include "platform/WriteFailure.h"

// The message table, one text per role; empty until LoadMessageTexts ran.
struct MessageTexts {
    std::wstring noCamera;            // no camera runs
    std::wstring noMatchingCamera;    // no camera found
    std::wstring workingFolder;       // the working folder cannot be made
    std::wstring cameraBusy;
    std::wstring barcodeName;         // no barcode fit for a file name
    std::wstring makingTiff;
    std::wstring makingPdf;
    std::wstring portraitBusy;        // no command shows it
    std::wstring twoDevices;          // no command shows it
    std::wstring merging;
    std::wstring documentResolution;  // the document camera refused the size
    std::wstring portraitResolution;  // the portrait camera refused the size
    std::wstring oneDevice;           // recording takes one camera only
    std::wstring pulledOut;
    std::wstring singlePdf;           // merging refused with single-page PDF
    std::wstring saveFailed;
    // Why a save failed, appended to saveFailed by SaveFailedText.
    std::wstring failedBecause;       // %1 the failure, %2 its cause
    std::wstring diskFull;
    std::wstring fileTooLarge;
    std::wstring folderNotWritable;
    std::wstring tooTall;             // %1 the format, %2 its most rows
    std::wstring tooWide;             // %1 the format, %2 its most columns
    std::wstring errorCaption;        // the caption of a start-up error box
    std::wstring calibrationFailed;   // the DPI calibration found no card
    std::wstring noPropertyPages;     // the shown camera has no page of its controls
    std::wstring openFailed;          // no program opens a file: %1 its name, %2 its folder
    std::wstring noPrinter;           // copy-print found no printer it could print on
};

// Fills every role in the language; any other value leaves texts as they are.
void LoadMessageTexts(int language, MessageTexts& texts);

// saveFailed with the cause after it ("保存图像失败！磁盘已满。"): the cause's
// own text, or the system's words for any other errno; saveFailed alone when
// the cause is unknown.
std::wstring SaveFailedText(const MessageTexts& texts, const platform::WriteFailure& why);

// A control's text in each language.
struct ControlText {
    int control;
    std::array<const wchar_t*, 3> text;
};

// Captions of the group boxes, labels, radio buttons and check boxes.
extern const std::array<ControlText, 21> kCaptionTexts;
// Tooltips of the five symbol buttons.
extern const std::array<ControlText, 5> kTooltipTexts;

// The OK and Cancel buttons of the window's small dialogs (prefix list,
// extra information), by language.
extern const std::array<const wchar_t*, 3> kOkTexts;
extern const std::array<const wchar_t*, 3> kCancelTexts;

// The copyright line's label, which takes the branding's line in language 0.
constexpr int IDC_COPYRIGHT = 1166;
