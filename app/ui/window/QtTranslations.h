#pragma once
// Qt's own texts (the standard buttons of message boxes, the folder chooser,
// the print dialog) in the interface language.

// 0 simplified Chinese, 1 traditional Chinese, 2 English (Qt's own texts).
// Loads Qt's catalogue of that language from Qt's translations folder
// (Debian's qt6-translations-l10n) in place of the one loaded before; false,
// Qt then speaking English, when it is missing. UI thread, after the
// application object exists.
bool InstallQtTranslations(int language);
