#pragma once
// The small modal dialog in which the user types the name of the next
// capture. It refuses names with characters Windows file names cannot hold
// (the files travel between systems), refuses an empty name and asks before
// an existing file would be overwritten. Message boxes go through
// platform::ShowMessage, so tests can answer them.
#include <QDialog>

#include <string>

#include "foundation/CaptureNames.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CCustomFileNameDlg : public QDialog {
    Q_OBJECT
public:
    // language: 0 simplified Chinese, 1 traditional Chinese, 2 English (any
    // other value as 0); only the message boxes follow it.
    explicit CCustomFileNameDlg(int language, QWidget* parent = nullptr);

    // The folder and the extension (no dot) of the file that will be saved.
    void SetFolder(const std::wstring& folder);
    void SetExtension(const std::wstring& extension);
    // The name as typed, without folder and extension.
    std::wstring GetFileName() const;

public slots:
    void OnOK();

private:
    void OnInitDialog();
    // Whether saving under the typed name would replace a file: the name with
    // the extension, and the first of the numbered names of a capture of
    // several pictures ("_00").
    bool TargetExists() const;

    int m_language;
    std::wstring m_fileName;
    std::wstring m_folder;
    std::wstring m_extension;
    std::wstring m_invalidCharsText;
    std::wstring m_emptyNameText;
    std::wstring m_fileExistsText;
    QLabel* m_label;
    QLineEdit* m_edit;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Runs the dialog modally for MakeCaptureFileName: true with the typed name on OK.
bool AskFreeName(const FreeNameRequest& request, std::wstring& name);
// Makes MakeCaptureFileName ask through this dialog; the program calls it at start-up.
void InstallFreeNameDialog();
