/*
 * Handles a chosen line: the dialog line may refill the list, an ordinary one updates the
 * remembered index, and both then compare the selected prefix with current to decide whether the
 * counter restarts.
 */
#include "app/ui/controls/MyComboBox.h"

#include "app/ui/dialogs/DialogFileName.h"

int CMyComboBox::lastPrefixIndex = -1;

CMyComboBox::CMyComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, &CMyComboBox::OnSelEndOk);
}

void CMyComboBox::SetSettings(SettingsRecord* settings)
{
    m_settings = settings;
}

void CMyComboBox::OnSelEndOk()
{
    const int sel = currentIndex();
    if (sel >= 0 && sel == count() - 1) {
        // Goes back to the earlier line before the dialog opens, so a cancel leaves that prefix
        // selected. setCurrentIndex does not emit activated, so this slot is not entered again.
        setCurrentIndex(lastPrefixIndex);
        if (m_settings) {
            CDialogFileName dlg(*m_settings, m_settings->Language, this);
            if (dlg.exec() == QDialog::Accepted) {
                clear();
                items.clear();
                for (const std::wstring& prefix : dlg.Prefixes()) {
                    items.push_back(prefix);
                    addItem(QString::fromStdWString(prefix));
                }
                // A remembered -1 counts as too large, as an unsigned index would.
                if (static_cast<unsigned>(lastPrefixIndex) >= items.size() - 1)
                    lastPrefixIndex = 0;
                // With "A", "B" and "..." in the list a remembered 1 stays, while 2 is the "..."
                // line and has become 0.
                setCurrentIndex(lastPrefixIndex);
            }
        }
    } else {
        lastPrefixIndex = sel;
    }

    const int taken = currentIndex();
    if (taken < 0 || static_cast<size_t>(taken) >= items.size())
        return;
    if (items[taken] != current) {
        current = items[taken];
        emit ResetCounter();
    }
}
