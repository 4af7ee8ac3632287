#pragma once
// The settings file "Sys.ini": every key, its default when missing or empty,
// how it is read and how it is written.
#include <string>

#include "foundation/SettingsRecord.h"

// Where the program keeps "Sys.ini": the user's application-data folder.
std::wstring DefaultSettingsFilePath();

// Creates the file empty (and its folder) when it does not exist, and then
// stores the path in the record's IniPath. False, with IniPath unchanged,
// when the file cannot be made.
bool EnsureSettingsFile(const std::wstring& path, SettingsRecord& settings);

// Reads every key from the record's IniPath into the record (defaults for
// missing and empty values, range checks), then saves the record so that the
// file holds every key. Always true.
bool LoadSettings(SettingsRecord& settings);

// Writes every key of the record to its IniPath in one atomic save; a failed
// save leaves the old file as it was. Reduces ROTATION modulo 360 in place.
// True when the last group of keys was written and the file was saved.
bool SaveSettings(SettingsRecord& settings);

// One value of an INI file: empty when missing, at most 259 characters.
std::wstring ReadIniString(const std::wstring& path, const std::wstring& section, const std::wstring& key);
// Writes one value, keeping the rest of the file.
bool WriteIniString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value);
// True, with the path copied into found, when a file or folder exists there.
bool CheckFileExists(const std::wstring& path, std::wstring& found);
