#pragma once
// The drop-down list of fixed file-name prefixes. Its last line, "...",
// chooses no prefix but opens the prefix-list dialog (CDialogFileName).
// Taking over a prefix other than the current one emits ResetCounter, after
// which the main window restarts the file counter.
#include <string>
#include <vector>

#include <QComboBox>

#include "foundation/SettingsRecord.h"

class CMyComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CMyComboBox(QWidget* parent = nullptr);

    // The main window's settings record, which the prefix-list dialog edits
    // and whose Language its message speaks; not owned. Without one "..."
    // opens nothing.
    void SetSettings(SettingsRecord* settings);

    std::vector<std::wstring> items;  // one per list line, the last "..."; the main window fills both
    std::wstring current;             // the prefix last taken over

    // The list index of the prefix last chosen, for the whole process; -1
    // when the configured prefix is not in the list.
    static int lastPrefixIndex;

public slots:
    // A line was chosen (activated). "..." runs the dialog and, on OK,
    // fills the list anew with the edited prefixes, keeping the remembered
    // index when the list still has it and choosing the first otherwise.
    // Then the chosen line is taken over. With no line selected nothing is
    // taken over.
    void OnSelEndOk();

signals:
    void ResetCounter();

private:
    SettingsRecord* m_settings = nullptr;
};
