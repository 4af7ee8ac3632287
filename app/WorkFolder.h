#pragma once
// The working folder: files the program names without a folder (the shutter
// sound, the print log, temporary pictures) live in the process's current
// directory, which start-up makes "Brenholt Software/" under the common
// application-data folder.
#include <string>

// Makes the working folder when it is missing and makes it the current
// directory. Returns its path, ending in "/"; empty when it cannot be made
// or entered, with the current directory as it was.
std::wstring CreateWorkFolder();
