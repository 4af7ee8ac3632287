/*
 * Prints through CPrintJob into PDF files, then judges the outcome from the rendered page, the
 * lines in log.log and the recorded notices. The job is handed neither the print dialog nor the
 * notifier, so those objects must be alive before it prints. PrintSetup supplies a picture, the
 * dialog and a fresh working folder, which is where the log is looked for. The last test instead
 * inspects a real Qt print dialog for its file entry.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrinter>

#include "UiTestSupport.h"
#include "imaging/ui/PrintDialog.h"
#include "imaging/ui/PrintJob.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

using testsupport::ReadFileBytes;
using testsupport::RecordingNotifier;
using testsupport::TempDir;
using uitest::Wide;
using uitest::CurrentDir;
using uitest::PdfPrintDialog;

namespace {

// Each search resumes one character after the previous match, so overlapping matches would count
// too: "aa" occurs twice in "aaa".
int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A picture to print and a PDF printer, in a fresh working folder.
struct PrintSetup {
    PrintSetup(const char* name, QSize size, QColor colour)
        : cwd(dir.str()), picture(dir.file(name)), dialog(dir.file("out.pdf"))
    {
        uitest::WriteSolidPicture(picture, size.width(), size.height(), colour);
    }
    // Members are built in this order, whatever the initialiser list says. The folder must come
    // first because the other three use its path, and it is destroyed last.
    TempDir dir;
    CurrentDir cwd;
    std::string picture;
    PdfPrintDialog dialog;
};

} // namespace

TEST(PrintJob, PlacesThePictureAtItsOwnSizeOrFitted)
{
    struct Case {
        const char* what;
        QSize picture;
        int printType, deviceMode, dpi;
        QSizeF inches;  // expected size on paper; empty: fitted to the page width
    };
    // Own size is pixels divided by dpi: 2400 / 300 = 8 inches, and 480 / 96 = 5 inches for the -1
    // case. The last two rows also carry 300 dpi, yet must be fitted.
    const Case cases[] = {
        {"300 dpi original size", {2400, 1800}, 0, 0, 300, {8.0, 6.0}},
        {"dpi -1 prints at 96", {480, 240}, 0, 0, -1, {5.0, 2.5}},
        {"print type 1 fits", {2400, 1800}, 1, 0, 300, {}},
        {"display mode 3 fits", {1800, 2400}, 0, 3, 300, {}},
    };
    for (const Case& c : cases) {
        PrintSetup setup("pic.png", c.picture, QColor(40, 40, 160));
        CPrintJob job(2);
        job.m_Settings.PrintType = c.printType;
        job.m_Settings.DeviceMode = c.deviceMode;
        job.m_Settings.XDPI = job.m_Settings.YDPI = c.dpi;
        ASSERT_TRUE(job.PrintImageFile(Wide(setup.picture))) << c.what;

        // At 50 dots per inch, 8 inches become 400 pixels, so the tolerance of 2 pixels below is
        // 0.04 inch.
        const double dpi = 50;
        const QImage page = uitest::RenderPdfPage(setup.dialog.file, 0, dpi);
        ASSERT_FALSE(page.isNull()) << c.what;
        const QRect ink = uitest::InkBox(page);
        EXPECT_EQ(ink.topLeft(), QPoint(0, 0)) << c.what;
        QSizeF expected = c.inches * dpi;
        // A default QSizeF is -1 by -1 and counts as empty, so the negative product above is
        // replaced here. The smaller of the two ratios keeps both sides on the page.
        if (c.inches.isEmpty()) {
            const double s = std::min(double(page.width()) / c.picture.width(), double(page.height()) / c.picture.height());
            expected = QSizeF(c.picture) * s;
        }
        EXPECT_NEAR(ink.width(), expected.width(), 2) << c.what;
        EXPECT_NEAR(ink.height(), expected.height(), 2) << c.what;
    }
}

TEST(PrintJob, EachCopyIsOneLoggedDocument)
{
    PrintSetup setup("pic.jpg", {240, 180}, Qt::darkGreen);
    const TempDir& dir = setup.dir;
    const std::string& picture = setup.picture;
    PdfPrintDialog& dialog = setup.dialog;
    dialog.copies = 3;

    CPrintJob job(0);
    ASSERT_TRUE(job.PrintImageFile(Wide(picture)));
    // One page despite three copies: the copies are separate documents sent to the same file, not
    // three pages of one document.
    EXPECT_EQ(uitest::PdfPageCount(dialog.file), 1);
    const std::string log = ReadFileBytes(dir.file("log.log"));
    EXPECT_EQ(Occurrences(log, "开始打印任务状态：1\n"), 3) << log;
    EXPECT_EQ(Occurrences(log, "打印任务结束\n"), 3) << log;
    EXPECT_EQ(Occurrences(log, "Print模块pPpPicture:H=180,W=240\n"), 3) << log;
    EXPECT_EQ(Occurrences(log, "打印任务中断"), 0) << log;

    // A printer that cannot start a document: every copy is aborted and the job fails.
    testsupport::WriteFileBytes(dir.file("blocker"), "x");
    // "blocker" is a plain file, so no file can be created beneath it and the document cannot
    // start.
    dialog.file = dir.file("blocker") + "/out.pdf";
    dialog.copies = 2;
    CPrintJob failing(0);
    EXPECT_FALSE(failing.PrintImageFile(Wide(picture)));
    const std::string failedLog = ReadFileBytes(dir.file("log.log"));
    // Two start lines with status 0 show that the second copy is still tried after the first has
    // failed.
    EXPECT_EQ(Occurrences(failedLog, "开始打印任务状态：0\n"), 2) << failedLog;
    EXPECT_EQ(Occurrences(failedLog, "打印任务中断\n"), 2) << failedLog;
    // The new job's log starts afresh.
    EXPECT_EQ(Occurrences(failedLog, "打印任务结束"), 0) << failedLog;
}

TEST(PrintJob, NoPrinterOrNoPictureIsReportedAndNothingPrints)
{
    PrintSetup setup("pic.png", {20, 20}, Qt::black);
    const TempDir& dir = setup.dir;
    const std::string& picture = setup.picture;
    PdfPrintDialog& dialog = setup.dialog;
    RecordingNotifier notifier;

    dialog.accept = false;
    CPrintJob job(2);
    EXPECT_FALSE(job.PrintImageFile(Wide(picture)));
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].text, L"Print failure");
    EXPECT_EQ(notifier.shown[0].caption, L"");
    EXPECT_EQ(notifier.shown[0].flags, MB_ICONERROR);
    // No log exists yet, so a job refused at the printer choice must not create one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("log.log")));

    // A picture that cannot be read: no printer is asked for.
    dialog.accept = true;
    // The first job already ran the dialog, so the counter has to restart for the check below to
    // mean anything.
    dialog.runs = 0;
    testsupport::WriteFileBytes(dir.file("broken.jpg"), "not a picture");
    CPrintJob broken(1);
    EXPECT_FALSE(broken.PrintImageFile(Wide(dir.file("broken.jpg"))));
    EXPECT_EQ(dialog.runs, 0);
    // The notifier keeps the first job's notice, so the second failure is entry 1.
    ASSERT_EQ(notifier.shown.size(), 2u);
    EXPECT_EQ(notifier.shown[1].flags, MB_ICONERROR);
    EXPECT_FALSE(std::filesystem::exists(dialog.file));

    // Language texts of the print failure.
    EXPECT_EQ(CPrintJob(0).m_TextPrintFailure, L"打印失败");
    EXPECT_EQ(CPrintJob(1).m_TextPrintFailure, L"列印失敗");
    EXPECT_EQ(CPrintJob(3).m_TextPrintFailure, L"");
}

TEST(SystemPrintDialog, OffersAFileOnlyWhenAskedTo)
{
    for (PrintTargets targets : {PrintTargets::PrintersAndFile, PrintTargets::PrintersOnly}) {
        QPrinter printer;
        QPrintDialog dialog(&printer);
        SetUpSystemPrintDialog(dialog, printer, targets);
        dialog.show();
        // The combo box is found by its object name inside Qt's own dialog. The assertion stops
        // the test before a null pointer is used.
        const auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
        ASSERT_TRUE(printers);
        // Looking the text up in Qt's translation context keeps the comparison valid when the
        // dialog is translated.
        const QString file = QCoreApplication::translate("QPrintDialog", "Print to File (PDF)");
        // findText gives -1 for a missing entry, so this one comparison demands the entry for one
        // target and its absence for the other.
        EXPECT_EQ(printers->findText(file) >= 0, targets == PrintTargets::PrintersAndFile);
        EXPECT_FALSE(dialog.testOption(QAbstractPrintDialog::PrintSelection));
        dialog.hide();
    }
}
