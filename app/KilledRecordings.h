#pragma once
// Recordings a killed run of the program left hidden: a recording written
// beside an older file of its name keeps a hidden temporary name until it
// ends, and one whose process was killed keeps it. The program's start gives
// them visible names in the folders the recordings go to, so the user finds
// them without recording again.
#include <string>
#include <vector>

#include "foundation/SettingsRecord.h"

// The folders recordings go to, from the settings: the captures' folder
// (FOLDPATH), each of its day folders ("YYYYMMDD", as a folder per day was
// or is chosen), and the current one. Each once, with a trailing '/'.
std::vector<std::string> RecordingFolders(const SettingsRecord& settings);

// Gives every recording in those folders that its killed process left
// hidden, and that nobody is writing, a visible name of its own beside the
// file it was to replace (platform::tempsibling::RecoverRecordings): the
// paths it now has, in the order found. Nothing else changes.
std::vector<std::string> RecoverKilledRecordings(const SettingsRecord& settings);
