// The OCR dialog run as the recognition command runs it: exec() on a
// rendered page with the tests' template, the files it leaves, what it opens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "GlyphRender.h"
#include "foundation/StringAndFilePro.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/ui/OCRProgressDlg.h"
#include "support/TempDir.h"
#include "tests/imaging/ui/UiTestSupport.h"
#include "tests/ocr/ZipEntry.h"

namespace fs = std::filesystem;

namespace {

// Two lines of print in the face the tests' template was trained on.
cv::Mat TwoLinePage()
{
    glyphs::Font song;
    std::string error;
    if (!song.Open(LUMICOR_FONT_SONG, 0, error))
        return {};
    glyphs::Layout layout;
    layout.pixelSize = 40;
    layout.paper = 235;
    layout.ink = 25;
    return glyphs::RenderText(song, U"春天来了，山上的花都开了。\n我们在学校里学习语文。", layout);
}

int ThreadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The thread count once it is down to expected, or after a second. A joined
// thread can still be listed for a moment: join returns when the thread has
// ended, the kernel removes its entry a little later.
int ThreadCountSettledTo(int expected)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int n = ThreadCount();
    while (n > expected && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = ThreadCount();
    }
    return n;
}

std::string Utf8(const std::string& gbk)
{
    std::string out(gbk.size() * 2 + 4, '\0');
    CStringAndFilePro::GBK2UTF8(gbk.c_str(), out.data(), int(out.size()));
    return out.c_str();
}

class OCRProgressDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(LUMICOR_OCR_TEST_TEMPLATE))
            GTEST_SKIP() << "the tests' template was not built";
        page = TwoLinePage();
        ASSERT_FALSE(page.empty());
    }

    // Runs the dialog to its end. onReport sees each report after the dialog
    // has handled it; by default the final report presses OK.
    void Run(COCRProgressDlg& dialog, std::function<void(int, int)> onReport = {})
    {
        if (!onReport)
            onReport = [&](int wParam, int) {
                if (wParam == OCR_REPORT_FINAL)
                    dialog.accept();
            };
        QObject probe;  // its own receiver: the dialog's draining leaves it alone
        QObject::connect(&dialog, &COCRProgressDlg::RecognizeProgress, &probe, onReport, Qt::QueuedConnection);
        // A hung worker fails the test instead of the run.
        QTimer::singleShot(120000, &probe, [&] {
            ADD_FAILURE() << "the dialog did not end";
            dialog.close();
        });
        dialog.exec();
    }

    void Prepare(COCRProgressDlg& dialog, const std::string& resultPath)
    {
        dialog.SetTemplatePath(LUMICOR_OCR_TEST_TEMPLATE);
        dialog.SetImage(page);
        dialog.SetResultPath(resultPath);
    }

    // What the recogniser itself reads on the page, UTF-8.
    std::string Expected()
    {
        CDocOCR ocr;
        EXPECT_TRUE(ocr.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
        std::string gbk;
        EXPECT_TRUE(ocr.Recognize(page.clone(), nullptr, false, gbk));
        return Utf8(gbk);
    }

    cv::Mat page;
    testsupport::TempDir dir;
    uitest::RecordingOpener opener;
};

} // namespace

TEST_F(OCRProgressDlgTest, WritesTheDocumentAndOpensItOnce)
{
    const std::string expected = Expected();
    ASSERT_NE(expected.find("\r\n"), std::string::npos) << "the page reads as two lines";
    COCRProgressDlg dialog(nullptr, 0, 1);
    Prepare(dialog, dir.file("page.doc"));
    Run(dialog);
    EXPECT_EQ(dialog.State(), OCR_STATE_RECOGNIZED);
    EXPECT_EQ(dialog.GetResultPath(), dir.file("page.docx"));
    const std::string xml = ocrtest::ReadZipEntry(dir.file("page.docx"), "word/document.xml");
    const size_t lineBreak = expected.find("\r\n");
    EXPECT_NE(xml.find(">" + expected.substr(0, lineBreak) + "</w:t>"), std::string::npos) << xml;
    EXPECT_NE(xml.find(">" + expected.substr(lineBreak + 2) + "</w:t>"), std::string::npos) << xml;
    EXPECT_EQ(opener.opened, std::vector<std::wstring>{fs::path(dir.file("page.docx")).wstring()});
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("OCR 完成"));
    EXPECT_FALSE(fs::exists(dir.file("page.txt")));

    // A report that comes after the end opens nothing.
    emit dialog.RecognizeProgress(OCR_REPORT_FINAL, OCR_REPORT_DONE);
    QCoreApplication::processEvents();
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(OCRProgressDlgTest, FallsBackToATextFileWithTheBytesUnchanged)
{
    const std::string expected = Expected();
    fs::create_directory(dir.file("page.docx"));  // the document cannot take this name
    COCRProgressDlg dialog(nullptr, 2, 0);
    Prepare(dialog, dir.file("page.doc"));
    Run(dialog);
    EXPECT_EQ(dialog.State(), OCR_STATE_RECOGNIZED);
    EXPECT_EQ(dialog.GetResultPath(), dir.file("page.txt"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("page.txt")), expected);
    EXPECT_EQ(opener.opened, std::vector<std::wstring>{fs::path(dir.file("page.txt")).wstring()});
    EXPECT_TRUE(dialog.StatusText().startsWith(QStringLiteral("OCR is completed")));
    EXPECT_TRUE(dialog.StatusText().contains(QStringLiteral("page.txt"))) << dialog.StatusText().toStdString();
}

TEST_F(OCRProgressDlgTest, NeitherDocumentNorTextFileWritable)
{
    testsupport::WriteFileBytes(dir.file("blocker"), "a file where the folder should be");
    COCRProgressDlg dialog(nullptr, 0, 0);
    Prepare(dialog, dir.file("blocker/page.doc"));
    Run(dialog);
    EXPECT_EQ(dialog.State(), OCR_STATE_FAILED);
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("OCR 失败或者被停止"));
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("blocker")), "a file where the folder should be");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(OCRProgressDlgTest, EarlyFailuresShowTheirTextAndDeleteThePreparedPath)
{
    struct Case {
        const char* name;
        bool image;
        const char* templatePath;
        QString status;
    };
    const Case cases[] = {
        {"missing template", true, "/nonexistent/OCR_RLDA_LN_Gra.tpl", QStringLiteral("OCR 库文件丢失")},
        {"empty image", false, LUMICOR_OCR_TEST_TEMPLATE, QStringLiteral("没有采集到图像")},
    };
    for (const Case& c : cases) {
        testsupport::WriteFileBytes(dir.file("page.doc"), "prepared");
        COCRProgressDlg dialog(nullptr, 0, 0);
        Prepare(dialog, dir.file("page.doc"));
        dialog.SetTemplatePath(c.templatePath);
        if (!c.image)
            dialog.SetImage(cv::Mat());
        Run(dialog);
        EXPECT_EQ(dialog.StatusText(), c.status) << c.name;
        EXPECT_FALSE(fs::exists(dir.file("page.doc"))) << c.name;
        EXPECT_TRUE(opener.opened.empty()) << c.name;
    }
}

TEST_F(OCRProgressDlgTest, StopAfterTheFirstReportJoinsTheWorkerAndLeavesNoFile)
{
    {
        COCRProgressDlg warmUp(nullptr, 0, 0);  // threads Qt starts once
        Prepare(warmUp, dir.file("warm.doc"));
        Run(warmUp);
    }
    fs::remove(dir.file("warm.docx"));
    opener.opened.clear();
    const int threads = ThreadCount();
    COCRProgressDlg dialog(nullptr, 0, 0);
    Prepare(dialog, dir.file("page.doc"));
    int reports = 0;
    Run(dialog, [&](int wParam, int) {
        if (wParam != OCR_REPORT_FINAL && ++reports == 1)
            dialog.OnStopRecognize();
    });
    EXPECT_EQ(ThreadCountSettledTo(threads), threads);
    EXPECT_EQ(dialog.State(), OCR_STATE_FAILED);
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("OCR 失败或者被停止"));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(OCRProgressDlgTest, CloseWhileTheDocumentIsWrittenKeepsIt)
{
    COCRProgressDlg dialog(nullptr, 0, 0);
    Prepare(dialog, dir.file("page.doc"));
    Run(dialog, [&](int wParam, int) {
        // The worker's own 100 comes after the success is recorded.
        if (wParam == 100 && dialog.State() == OCR_STATE_RECOGNIZED)
            dialog.close();
    });
    EXPECT_EQ(dialog.State(), OCR_STATE_RECOGNIZED);
    EXPECT_TRUE(fs::is_regular_file(dir.file("page.docx")));
    EXPECT_EQ(dialog.GetResultPath(), dir.file("page.docx"));
}

TEST_F(OCRProgressDlgTest, TraditionalChineseOffersNoRecognition)
{
    const int threads = ThreadCount();
    COCRProgressDlg dialog(nullptr, 1, 0);
    Prepare(dialog, dir.file("page.doc"));
    int threadsWhileShown = -1;
    QString status;
    QTimer::singleShot(0, &dialog, [&] {
        threadsWhileShown = ThreadCount();
        status = dialog.StatusText();
        dialog.OnStopRecognize();
    });
    dialog.exec();
    EXPECT_EQ(status, QStringLiteral("目前版本不支持文本識別功能"));
    EXPECT_EQ(threadsWhileShown, threads);
    EXPECT_EQ(dialog.State(), OCR_STATE_FAILED);
}

// The dialog carries the main window's title in every language, as the
// message boxes do: without one, the title bar shows the program's file name.
TEST_F(OCRProgressDlgTest, TitledAsTheMainWindowInEveryLanguage)
{
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("NorvaleClearshot (Ver1.0.3.0)"));
    QWidget* preview = new QWidget(&mainWindow);  // a parent inside the window
    for (const int language : {0, 1, 2}) {
        for (QWidget* parent : {&mainWindow, preview}) {
            COCRProgressDlg dialog(parent, language, 0);
            Prepare(dialog, dir.file("page.doc"));
            QString shownTitle;
            QTimer::singleShot(0, &dialog, [&] {
                shownTitle = dialog.windowTitle();
                dialog.close();
            });
            dialog.exec();
            EXPECT_EQ(shownTitle, QStringLiteral("NorvaleClearshot (Ver1.0.3.0)")) << language;
        }
    }
}

// Pictures of the dialog for the documentation, written only when
// LUMICOR_SCREENSHOT_DIR names a folder. On a display with a window manager
// (QT_QPA_PLATFORM=xcb) the frame is taken from the screen, title bar and all.
TEST_F(OCRProgressDlgTest, Screenshots)
{
    const char* folder = std::getenv("LUMICOR_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "LUMICOR_SCREENSHOT_DIR is not set";
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("NorvaleClearshot (Ver1.0.3.0)"));
    const auto save = [&](COCRProgressDlg& dialog, const std::string& name) {
        QCoreApplication::processEvents();
        const QRect frame = dialog.frameGeometry();
        QScreen* screen = dialog.screen();
        const QPixmap shot = screen && frame != dialog.geometry()
                                 ? screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                                 : dialog.grab();
        shot.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    };
    for (const auto& [language, name] : {std::pair{0, "zh"}, std::pair{1, "tw"}, std::pair{2, "en"}}) {
        COCRProgressDlg dialog(&mainWindow, language, 0);
        Prepare(dialog, dir.file(std::string("shot-") + name + ".doc"));
        if (language == 1) {  // no recognition: the dialog says so at once
            QTimer::singleShot(500, &dialog, [&] {
                save(dialog, std::string("ocr-progress-") + name);
                dialog.close();
            });
            dialog.exec();
            continue;
        }
        bool midTaken = false;
        Run(dialog, [&](int wParam, int) {
            if (!midTaken && wParam > 0 && wParam < 100) {
                midTaken = true;
                save(dialog, std::string("ocr-progress-running-") + name);
            }
            if (wParam == OCR_REPORT_FINAL) {
                save(dialog, std::string("ocr-progress-done-") + name);
                dialog.accept();
            }
        });
        EXPECT_TRUE(midTaken);
    }
}
