/*
 * Tests MessageBoxNotifier::Show with real modal message boxes, called from a worker thread and
 * from the GUI thread. AnswerWhenShown has to be set up before Show, which returns only once its
 * box is answered: a timer finds the box, copies what it displays into the caller's variables and
 * clicks a button. The tests then compare the returned ID and the copied text, icon and title.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include "app/ui/dialogs/MessageBoxNotifier.h"

namespace {

// Answers the box that is up with the given button, from the GUI thread.
void AnswerWhenShown(QMessageBox::StandardButton button, QString* text, QMessageBox::Icon* icon,
                     QString* title = nullptr)
{
    auto* poll = new QTimer;
    // The pointers are captured by value, so the variables they point to must live until the box
    // is answered.
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *text = box->text();
            *icon = box->icon();
            if (title)
                *title = box->windowTitle();
            // The box is read before this click, because the click closes it.
            box->button(button)->click();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

TEST(MessageBoxNotifier, WorkerThreadGetsTheBoxOnTheGuiThreadAndItsAnswer)
{
    MessageBoxNotifier notifier;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    AnswerWhenShown(QMessageBox::No, &text, &icon);
    std::atomic<int> answer{0};
    QEventLoop loop;
    // Show blocks the worker, while the box and the polling timer need the GUI thread's events.
    // That thread therefore runs a loop and joins afterwards.
    std::thread worker([&] {
        answer = notifier.Show(L"继续吗？", L"", MB_YESNO | MB_ICONQUESTION);
        // Queued, so that quit runs in the thread the loop belongs to.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_EQ(answer.load(), IDNO);
    EXPECT_EQ(text, QStringLiteral("继续吗？"));
    EXPECT_EQ(icon, QMessageBox::Question);
}

TEST(MessageBoxNotifier, GuiThreadShowsTheBoxItself)
{
    MessageBoxNotifier notifier;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    AnswerWhenShown(QMessageBox::Ok, &text, &icon);
    EXPECT_EQ(notifier.Show(L"Save image failed!", L"", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(icon, QMessageBox::Critical);
}

// A box given no caption shows the main window's title rather than the
// program file's name; a caption given stays.
TEST(MessageBoxNotifier, NoCaptionShowsTheMainWindowsTitle)
{
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("NorvaleClearshot (Ver1.0.3.0)"));
    MessageBoxNotifier notifier;
    notifier.SetMainWindow(&mainWindow);
    const struct {
        const wchar_t* caption;
        QString title;
    } cases[] = {
        {L"", QStringLiteral("NorvaleClearshot (Ver1.0.3.0)")},
        {L"错误", QStringLiteral("错误")},
    };
    for (const auto& c : cases) {
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        AnswerWhenShown(QMessageBox::Ok, &text, &icon, &title);
        EXPECT_EQ(notifier.Show(L"保存图像失败！", c.caption, MB_OK | MB_ICONERROR), IDOK);
        EXPECT_EQ(title, c.title);
    }
}

} // namespace
