/*
 * Turns a message request with MB_* flags into a modal Qt box and its answer into an ID* code.
 * Show runs ShowBox directly on the GUI thread; from another thread it queues the call there and
 * blocks until the user has answered.
 */
#include "app/ui/dialogs/MessageBoxNotifier.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "app/GuiThreadDelete.h"

namespace {

int ShowBox(const std::wstring& text, const std::wstring& caption, unsigned flags, const QWidget* mainWindow)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption.empty() && mainWindow ? mainWindow->windowTitle() : QString::fromStdWString(caption));
    box.setText(QString::fromStdWString(text));
    // The two low hex digits are read separately: MB_OK | MB_ICONERROR is 0x10, so this digit
    // picks the critical icon and the lower one, 0, falls to the single OK button. Higher flag
    // bits have no effect.
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

} // namespace

int MessageBoxNotifier::Show(const std::wstring& text, const std::wstring& caption, unsigned flags)
{
    // This test must come first, since a blocking queued call made from the GUI thread itself
    // would deadlock.
    if (guithread::OnGuiThread())
        return ShowBox(text, caption, flags, m_mainWindow);
    // Stands as the answer if the call cannot be delivered. Capturing locals by reference works
    // because this thread waits until the lambda has finished.
    int answer = IDCANCEL;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { answer = ShowBox(text, caption, flags, m_mainWindow); },
        Qt::BlockingQueuedConnection);
    return answer;
}
