/*
 * Lets the user edit a '|'-separated prefix list as one line and accepts it only once the whole
 * line parses. The constructor builds the controls and loads the stored text. The OK handler runs
 * the text through ParsePrefixList, which cuts it at each bar and has FitsFileName check every
 * piece. Only after that does it change the shared settings record, write the settings out and
 * close the dialog.
 */
#include "app/ui/dialogs/DialogFileName.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/MainTexts.h"
#include "foundation/SettingsFile.h"
#include "imaging/ui/DialogLayout.h"
#include "platform/Notifier.h"

namespace {

// Characters a file name cannot hold; '|' separates the prefixes.
constexpr std::wstring_view kForbidden = L"\\/:*?<>";

// The hint's width in dialog units, as in the template.
constexpr int kHintWidth = 50;

// Caption and hint by language.
const char* const kEditTexts[3][2] = {
    {"编辑", "    文件名前缀之间用 '|' 字符分割。"},
    {"編輯", "    檔案名首碼之間用 '|' 字元分隔。"},
    {"Edit", "Separate the file name prefixes with '|'."},
};

// An empty string passes here because there is no character to reject, so ParsePrefixList tests
// for emptiness itself.
bool FitsFileName(const std::wstring& prefix)
{
    for (wchar_t c : prefix) {
        if (c < 0x20 || c == 0x7F || kForbidden.find(c) != std::wstring_view::npos)
            return false;
    }
    return true;
}

} // namespace

CDialogFileName::CDialogFileName(SettingsRecord& settings, int language, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_language(language)
{
    // m_language is kept as given, so each use maps values other than 1 and 2 to index 0 to stay
    // within the three-row tables.
    const int shown = m_language == 1 || m_language == 2 ? m_language : 0;
    setWindowTitle(QString::fromUtf8(kEditTexts[shown][0]));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit1159"));
    m_edit->setMinimumWidth(DialogUnitsX(106));
    auto* hint = new QLabel(QString::fromUtf8(kEditTexts[shown][1]), this);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->setFixedWidth(DialogUnitsX(kHintWidth));
    QPushButton* ok = CreateDialogButton(this, "", QRect(0, 0, 50, 14));
    ok->setText(QString::fromWCharArray(kOkTexts[shown]));
    ok->setObjectName(QStringLiteral("button1"));
    ok->setDefault(true);
    QPushButton* cancel = CreateDialogButton(this, "", QRect(0, 0, 50, 14));
    cancel->setText(QString::fromWCharArray(kCancelTexts[shown]));
    cancel->setObjectName(QStringLiteral("button2"));
    // The layout decides the final geometry, so the width set at creation is turned into a minimum
    // to keep the buttons from shrinking to their text.
    for (QPushButton* button : {ok, cancel})
        button->setMinimumWidth(button->width());
    // The edit and the hint side by side, the buttons under each; the hint
    // takes the lines its language needs.
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_edit, 0, 0, Qt::AlignTop);
    grid->addWidget(hint, 0, 1);
    grid->addWidget(ok, 1, 0, Qt::AlignLeft);
    grid->addWidget(cancel, 1, 1, Qt::AlignLeft);
    // The window takes the layout's preferred size and the user cannot resize it, so it grows with
    // a hint that wraps onto more lines.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, &CDialogFileName::OnBnClickedOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_edit->setText(QString::fromStdWString(m_settings.PRECHOOSE));
    m_edit->setFocus();
}

bool CDialogFileName::ParsePrefixList(const std::wstring& text, std::vector<std::wstring>& prefixes)
{
    prefixes.clear();
    size_t start = 0;
    for (;;) {
        // For "A|B" the first pass finds the bar at 1 and takes "A", and the second starts at 2,
        // finds no bar and takes "B". For "A|" the second pass starts at the text's end, where
        // substr is still valid and gives an empty piece, so the list is refused.
        const size_t bar = text.find(L'|', start);
        std::wstring prefix = text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start);
        if (prefix.empty() || !FitsFileName(prefix))
            return false;
        // On a later failure the pieces accepted so far stay in the output, so callers should use
        // it only after true.
        prefixes.push_back(std::move(prefix));
        if (bar == std::wstring::npos)
            return true;
        start = bar + 1;
    }
}

void CDialogFileName::OnBnClickedOk()
{
    const std::wstring typed = m_edit->text().toStdWString();
    if (!ParsePrefixList(typed, m_prefixes)) {
        static const wchar_t* const kIllegal[] = {L"文件名前缀格式不正确！", L"檔案名首碼格式不正確！",
                                                  L"Illegal file name prefix"};
        platform::ShowMessage(kIllegal[m_language == 1 || m_language == 2 ? m_language : 0], L"",
                              MB_OK | MB_ICONERROR);
        return;
    }
    // The extra entry goes only into the list given to the caller; the stored text stays as typed,
    // so it does not pile up over repeated edits.
    m_prefixes.push_back(L"...");
    m_settings.PRECHOOSE = typed;
    // Saving from a copy keeps any change SaveSettings makes to its argument out of the shared
    // record.
    SettingsRecord saved = m_settings;
    SaveSettings(saved);
    accept();
}
