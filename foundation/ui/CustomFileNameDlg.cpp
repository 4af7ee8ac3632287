/*
 * Asks for a file name in a modal dialog and hands it back once it is accepted. AskFreeName
 * creates the dialog, gives it the folder and extension, runs it and reads the name; both values
 * must be set before exec, because the overwrite check builds its paths from them. The constructor
 * builds the controls and then has OnInitDialog put in the texts of the language. OnOK stores the
 * typed text in m_fileName and closes the dialog only when the name passes its checks; otherwise
 * the user goes on editing.
 */
#include "foundation/ui/CustomFileNameDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Notifier.h"

namespace {

// Characters a Windows file name cannot hold.
constexpr const wchar_t* kInvalidChars = L"\\/:*?<>|";

// The label and the two buttons by language.
const char* const kControlTexts[3][3] = {
    {"文件名:", "确定", "取消"},
    {"檔案名:", "確定", "取消"},
    {"File name:", "OK", "Cancel"},
};

} // namespace

// The initialisers hold the simplified Chinese messages, so OnInitDialog replaces them only for
// languages 1 and 2.
CCustomFileNameDlg::CCustomFileNameDlg(int language, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint),
      m_language(language),
      m_invalidCharsText(L"文件名中不能包含下列任何字符:\n/ \\ : * ? < > |"),
      m_emptyNameText(L"文件名不能为空！"),
      m_fileExistsText(L"当前文件已存在，是否覆盖？")
{
    m_label = new QLabel(QStringLiteral("文件名:"), this);
    m_label->setObjectName(QStringLiteral("label1162"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit1090"));
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("button1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("button2"));
    // With auto-default on, Cancel would take the Enter key over from OK whenever it has the
    // focus.
    m_cancel->setAutoDefault(false);

    auto* nameRow = new QHBoxLayout;
    nameRow->addStretch(1);
    nameRow->addWidget(m_label);
    nameRow->addWidget(m_edit, 2);
    nameRow->addStretch(1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_ok);
    buttonRow->addSpacing(32);
    buttonRow->addWidget(m_cancel);
    buttonRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addLayout(buttonRow);
    setMinimumSize(369, 117);

    connect(m_ok, &QPushButton::clicked, this, &CCustomFileNameDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come after the controls are made, since it writes to the label and buttons and
    // focuses the edit.
    OnInitDialog();
}

void CCustomFileNameDlg::OnInitDialog()
{
    switch (m_language) {
    case 1:
        m_invalidCharsText = L"檔案名中不能包含下列任何字元:\n/ \\ : * ? < > |";
        m_emptyNameText = L"檔案名不能為空!";
        // Yes overwrites, so the question asks whether to overwrite.
        m_fileExistsText = L"當前文件已存在，是否覆蓋？";
        break;
    case 2:
        m_invalidCharsText = L"File name contains unsupported characters, such as \n/ \\ : * ? < > |";
        m_emptyNameText = L"File name is empty.";
        m_fileExistsText = L"File exists, overwrite it ?";
        break;
    default:
        break;
    }
    // Keeps the index inside the table: language 7 shows row 0, in step with the messages left at
    // their initial texts.
    const int shown = m_language == 1 || m_language == 2 ? m_language : 0;
    m_label->setText(QString::fromUtf8(kControlTexts[shown][0]));
    m_ok->setText(QString::fromUtf8(kControlTexts[shown][1]));
    m_cancel->setText(QString::fromUtf8(kControlTexts[shown][2]));
    m_edit->setFocus();
}

void CCustomFileNameDlg::SetFolder(const std::wstring& folder)
{
    m_folder = folder;
}

void CCustomFileNameDlg::SetExtension(const std::wstring& extension)
{
    m_extension = extension;
}

std::wstring CCustomFileNameDlg::GetFileName() const
{
    return m_fileName;
}

// With folder "D/", name "a" and extension "jpg" this tests "D/a.jpg" and then "D/a_00.jpg"; an
// empty extension adds no dot.
bool CCustomFileNameDlg::TargetExists() const
{
    const std::wstring dotted = m_extension.empty() ? std::wstring() : L"." + m_extension;
    for (const std::wstring& name : {m_fileName + dotted, m_fileName + L"_00" + dotted}) {
        std::wstring full = m_folder + L"/" + name;
        // A folder ending in '/' gives no doubled separator.
        for (size_t pos; (pos = full.find(L"//")) != std::wstring::npos;)
            full.erase(pos, 1);
        if (PathExists(full))
            return true;
    }
    return false;
}

void CCustomFileNameDlg::OnOK()
{
    // Stored before the checks because TargetExists reads m_fileName.
    m_fileName = m_edit->text().toStdWString();
    if (m_fileName.find_first_of(kInvalidChars) != std::wstring::npos) {
        platform::ShowMessage(m_invalidCharsText, L"", MB_OK | MB_ICONERROR);
        m_fileName.clear();
        m_edit->clear();
        return;
    }
    if (m_fileName.empty()) {
        platform::ShowMessage(m_emptyNameText, L"", MB_OK | MB_ICONERROR);
        return;
    }
    // The question appears only when a file is there; any answer but Yes keeps the dialog open
    // with the typed text still in the edit.
    if (TargetExists() && platform::ShowMessage(m_fileExistsText, L"", MB_YESNO) != IDYES)
        return;
    accept();
}

bool AskFreeName(const FreeNameRequest& request, std::wstring& name)
{
    CCustomFileNameDlg dlg(request.language);
    dlg.SetFolder(request.folder);
    dlg.SetExtension(request.extension);
    // After a cancel, name keeps what the caller passed in.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.GetFileName();
    return true;
}

void InstallFreeNameDialog()
{
    SetFreeNamePrompt(&AskFreeName);
}
