#pragma once
// Names and folders of captures, and the watermark text of a capture. Paths
// use '/'; names come back without an extension, which the saver appends.
#include <functional>
#include <string>

#include "foundation/SettingsRecord.h"

// Asks the user for the name of the next capture (naming type 2): shown with
// the record's language, the capture folder and the extension of the file to
// be saved. Returns true with the typed name (no folder, no extension) when
// the user confirms.
struct FreeNameRequest {
    int language = 0;
    std::wstring folder;
    std::wstring extension;
};
using FreeNamePrompt = std::function<bool(const FreeNameRequest& request, std::wstring& name)>;

// Installs the prompt (the program installs its dialog at start-up); an empty
// function restores the default, which answers Cancel.
void SetFreeNamePrompt(FreeNamePrompt prompt);

// The full path of the next capture without extension, or an empty text when
// the user cancels the typed name or the naming type is unknown. Creates
// CurrentFolder when it is missing. Does not raise INDEX. Without an
// extension the prompt of type 2 is given the extension the saver will write.
std::wstring MakeCaptureFileName(const SettingsRecord& settings, const wchar_t* extension = nullptr);

// Upper-case extension without dot for IMG_FORMAT (and COLOR for format 0);
// empty for an unknown format.
std::wstring FormatExtension(const SettingsRecord& settings);

// The extension, without dot and with its exact letters, that the capture
// saver appends for the record's IMG_FORMAT and COLOR (an unknown format saves
// as format 0). File-name checks must use these letters: file names are
// case-sensitive.
std::wstring SavedImageExtension(const SettingsRecord& settings);

// A temporary page name in CurrentFolder: "Tmp", the local date and time with
// milliseconds, and a sequence number; never the name of an existing file in
// that folder, and never the same twice in one run. Creates CurrentFolder
// when it is missing.
std::wstring MakeTempPageName(const SettingsRecord& settings);

// Fills WaterMarkTime, WaterMarkDateText, a new WaterMarkCode and the
// composed WaterMarkText from DateMark, WaterMarkPreview, Custom with
// WaterMarkName, and Verification.
void PrepareWaterMarkText(SettingsRecord& settings);

// The default storage folder, created when needed: "Pagewright" in the
// pictures folder, else in the common application-data folder (else that
// folder itself), else beside the program; empty when none can be made.
std::wstring GetDefaultImageFolder();

// Creates every missing folder above the last '/' of the path; a path without
// '/' needs nothing. True when that folder exists afterwards. Never changes
// the current directory.
bool CreateParentFolder(const std::wstring& path);

// Whether a file or folder of that name exists; one final '/' or '\' is
// ignored.
bool PathExists(const std::wstring& path);

// Creates the folder and every missing level above it; true when it exists
// afterwards.
bool CreateFolderTree(const std::wstring& path);
