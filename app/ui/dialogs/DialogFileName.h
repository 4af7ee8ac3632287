#pragma once
// The small modal dialog in which the user edits the list of file-name
// prefixes as one line, the prefixes separated by '|'. OK stores the text as
// typed into PRECHOOSE of the settings record it was handed and saves a copy
// of that record to its settings file; an invalid list is refused with a
// message box (through platform::ShowMessage) and the dialog stays open.
// Cancel changes nothing.
#include <string>
#include <vector>

#include <QDialog>

#include "foundation/SettingsRecord.h"

class QLineEdit;

class CDialogFileName : public QDialog {
    Q_OBJECT
public:
    // settings: the main window's record, read for the list to edit and
    // written on OK; it must outlive the dialog. language: 0 simplified
    // Chinese, 1 traditional Chinese, 2 English (other values as 0), for the
    // error message only.
    CDialogFileName(SettingsRecord& settings, int language, QWidget* parent = nullptr);

    // After OK: the prefixes in order, then "...".
    const std::vector<std::wstring>& Prefixes() const { return m_prefixes; }

    // Splits a '|'-separated list into its prefixes. False for an empty
    // text, an empty prefix (a leading, trailing or doubled '|') and a
    // prefix holding a character a file name cannot hold (\ / : * ? < >, a
    // control character or NUL). Nothing is trimmed.
    static bool ParsePrefixList(const std::wstring& text, std::vector<std::wstring>& prefixes);

public slots:
    void OnBnClickedOk();

private:
    SettingsRecord& m_settings;
    int m_language;
    std::vector<std::wstring> m_prefixes;
    QLineEdit* m_edit;
};
