/*
 * Opens files and web links through the desktop and reports files that could not be opened.
 * GetFileOpener yields the installed opener or the built-in DesktopOpener, which starts the
 * launcher as a separate process. Its outcome arrives later through signals, so failures known at
 * once and late ones both go through ReportOpenFailure and the callback in g_report.
 */
#include "imaging/ui/FileOpener.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

DesktopOpener g_desktop;
FileOpener* g_opener = nullptr;  // UI thread only
std::function<void(const std::wstring&)> g_report;

} // namespace

DesktopOpener::DesktopOpener(QString launcher) : m_launcher(std::move(launcher)) {}

bool DesktopOpener::Open(const std::wstring& path)
{
    if (path.empty())
        return false;
    const QString file = QString::fromStdWString(path);
    const QString program = QStandardPaths::findExecutable(m_launcher);
    if (program.isEmpty()) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
            return true;
        ReportOpenFailure(path);
        return false;
    }
    // The launcher may wait for the program it starts: it ends on its own,
    // watched without blocking anyone.
    auto* launcher = new QProcess(QCoreApplication::instance());
    launcher->setProgram(program);
    launcher->setArguments({file});
    launcher->setStandardOutputFile(QProcess::nullDevice());
    launcher->setStandardErrorFile(QProcess::nullDevice());
    // The process object belongs to the application and deletes itself after its end, so Open need
    // not keep it.
    QObject::connect(launcher, &QProcess::finished, launcher, [launcher, path](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            ReportOpenFailure(path);
        launcher->deleteLater();
    });
    // A process that never starts emits no finished signal, so it is reported and deleted here.
    // Other errors return early: a crash also emits finished, and handling both would report
    // twice.
    QObject::connect(launcher, &QProcess::errorOccurred, launcher, [launcher, path](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        ReportOpenFailure(path);
        launcher->deleteLater();
    });
    // Both handlers are connected before the start so that an early failure is not missed. The
    // true below means only that the launch was requested.
    launcher->start();
    return true;
}

bool IsWebLink(const std::wstring& url)
{
    const QUrl link(QString::fromStdWString(url), QUrl::StrictMode);
    return link.isValid() && (link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https")) &&
           !link.host().isEmpty();
}

bool FileOpener::OpenLink(const std::wstring& url)
{
    // Strict parsing, as in IsWebLink, makes sure the link opened is the one that was checked.
    return IsWebLink(url) && QDesktopServices::openUrl(QUrl(QString::fromStdWString(url), QUrl::StrictMode));
}

FileOpener& GetFileOpener()
{
    return g_opener ? *g_opener : g_desktop;
}

void SetFileOpener(FileOpener* opener)
{
    g_opener = opener;
}

void SetOpenFailureReport(std::function<void(const std::wstring& path)> report)
{
    g_report = std::move(report);
}

void ReportOpenFailure(const std::wstring& path)
{
    if (g_report)
        g_report(path);
    else
        std::fprintf(stderr, "No program opens %s\n", QString::fromStdWString(path).toLocal8Bit().constData());
}
