#pragma once
// The program's notifier (platform/Notifier.h): a QMessageBox with the
// buttons and icon of the MB_* flags, modal to the active window. Called off
// the GUI thread, it shows the box there and waits for the answer.
#include <QPointer>
#include <QWidget>

#include "platform/Notifier.h"

class MessageBoxNotifier : public platform::Notifier {
public:
    int Show(const std::wstring& text, const std::wstring& caption, unsigned flags) override;
    // A box given no caption shows this window's title (the main window's),
    // not the program file's name.
    void SetMainWindow(QWidget* window) { m_mainWindow = window; }

private:
    QPointer<QWidget> m_mainWindow;
};
