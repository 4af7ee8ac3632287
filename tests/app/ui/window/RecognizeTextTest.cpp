// The text-recognition command on a fake document camera, with a dialog that
// records what it was given and ends as the test says, without a worker.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QTimer>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/ui/MainWindowFixture.h"
#include "foundation/StringAndFilePro.h"
#include "GlyphRender.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/ui/OCRProgressDlg.h"
#include "tests/imaging/DeskScene.h"
#include "tests/imaging/ui/UiTestSupport.h"
#include "tests/ocr/RecognitionLogLines.h"
#include "tests/ocr/ZipEntry.h"

namespace fakes {
namespace {

struct Handed {
    int made = 0;
    int mode = -1;
    cv::Mat image;
    std::string resultPath;
};

// Ends in the state the test chose; nothing is recognised.
class ScriptedOcrDialog : public COCRProgressDlg {
public:
    ScriptedOcrDialog(QWidget* parent, int language, int mode, Handed& handed, int endState)
        : COCRProgressDlg(parent, language, mode), m_handed(handed), m_endState(endState)
    {
        ++handed.made;
        handed.mode = mode;
    }
    int exec() override
    {
        if (whileOpen)
            whileOpen();
        m_handed.image = GetImage().clone();
        m_handed.resultPath = GetResultPath();
        m_state = m_endState;
        return m_endState == OCR_STATE_RECOGNIZED ? Accepted : Rejected;
    }

    // Runs while the dialog is open.
    std::function<void()> whileOpen;

private:
    Handed& m_handed;
    int m_endState;
};

// The program's own dialog with the tests' template, pressing OK at its
// final report as a user would; it keeps the path it wrote.
class FinishingOcrDialog : public COCRProgressDlg {
public:
    FinishingOcrDialog(QWidget* parent, int language, int mode, std::string& written)
        : COCRProgressDlg(parent, language, mode), m_written(written)
    {
        SetTemplatePath(LUMICOR_OCR_TEST_TEMPLATE);
    }
    int exec() override
    {
        QObject probe;
        QObject::connect(
            this, &COCRProgressDlg::RecognizeProgress, &probe,
            [this](int wParam, int) {
                if (wParam == OCR_REPORT_FINAL)
                    accept();
            },
            Qt::QueuedConnection);
        QTimer::singleShot(120000, &probe, [this] {
            ADD_FAILURE() << "the dialog did not end";
            close();
        });
        const int result = COCRProgressDlg::exec();
        m_written = GetResultPath();
        return result;
    }

private:
    std::string& m_written;
};

// A grey desk with white documents of the given sizes side by side.
cv::Mat DeskWith(std::initializer_list<cv::Size> documents)
{
    cv::Mat desk(900, 1600, CV_8UC3, cv::Scalar(70, 70, 70));
    int x = 60;
    for (const cv::Size& d : documents) {
        cv::rectangle(desk, cv::Rect(x, 100, d.width, d.height), cv::Scalar(235, 235, 235), cv::FILLED);
        x += d.width + 80;
    }
    return desk;
}

class RecognizeTextTest : public MainWindowTest {
protected:
    void Window(const cv::Mat& frame, int endState, const std::string& ini = "")
    {
        WriteIni("[IMAGE]\nXDPI=200\nYDPI=200\n" + ini);
        DocumentCamera();
        PortraitCamera();
        AdditionalCamera();
        factory->scripts[kDocVid].frame = frame;
        makeOcrDialog = [this, endState](QWidget* parent, int language, int mode) {
            auto dialog = std::make_unique<ScriptedOcrDialog>(parent, language, mode, handed, endState);
            dialog->whileOpen = whileOpen;
            return std::unique_ptr<COCRProgressDlg>(std::move(dialog));
        };
        ASSERT_TRUE(Start());
    }
    Handed handed;
    std::function<void()> whileOpen;
};

TEST_F(RecognizeTextTest, ModesWithoutTheDocumentCameraDoNothing)
{
    Window(DeskWith({{500, 600}}), OCR_STATE_RECOGNIZED);
    for (int mode : {1, 2, 5}) {
        dlg->settings.DeviceMode = mode;
        const int index = dlg->settings.INDEX;
        dlg->OnBnClickedOcr();
        EXPECT_EQ(handed.made, 0) << mode;
        EXPECT_EQ(dlg->settings.INDEX, index) << mode;
    }
}

TEST_F(RecognizeTextTest, TheLargestDocumentGoesToTheDialogAndTheCounterRises)
{
    // Automatic trim with several documents on: the job still looks for one.
    Window(DeskWith({{300, 400}, {500, 600}}), OCR_STATE_FAILED);
    dlg->settings.DeviceMode = 0;
    dlg->settings.CUTPAGETYPE = 1;
    dlg->settings.ISMUTICUTPAGE = true;
    const int index = dlg->settings.INDEX;
    const unsigned counter = dlg->counter;
    dlg->OnBnClickedOcr();
    ASSERT_EQ(handed.made, 1);
    EXPECT_EQ(handed.mode, 0);
    ASSERT_EQ(handed.image.type(), CV_8UC3);
    // The larger one, cut out: about 500 x 600.
    EXPECT_NEAR(handed.image.cols, 500, 25);
    EXPECT_NEAR(handed.image.rows, 600, 25);
    EXPECT_EQ(handed.resultPath.substr(handed.resultPath.size() - 4), ".doc");
    EXPECT_EQ(dlg->settings.INDEX, index + 1) << "a stopped recognition counts too";
    EXPECT_EQ(dlg->counter, counter + 1);
}

TEST_F(RecognizeTextTest, AutomaticTrimHandsOnTheFramesOwnPixelsRoundATiltedPage)
{
    // A page turned 8 degrees on a grey desk, drawn without smoothing: the
    // frame holds two greys only, and so does any plain crop of it, while a
    // cut turned upright mixes them along the page's edges.
    const cv::Scalar desk(70, 70, 70), paper(235, 235, 235);
    cv::Mat frame(900, 1600, CV_8UC3, desk);
    const cv::RotatedRect page(cv::Point2f(800, 450), cv::Size2f(500, 640), 8);
    cv::Point2f corners[4];
    page.points(corners);
    std::vector<cv::Point> outline;
    for (const cv::Point2f& c : corners)
        outline.emplace_back(cvRound(c.x), cvRound(c.y));
    cv::fillConvexPoly(frame, outline, paper, cv::LINE_8);
    const int paperPixels = cv::countNonZero(frame.reshape(1) == 235) / 3;
    Window(frame, OCR_STATE_FAILED);
    dlg->settings.DeviceMode = 0;
    dlg->settings.CUTPAGETYPE = 1;
    dlg->OnBnClickedOcr();
    ASSERT_EQ(handed.made, 1);
    const cv::Mat& got = handed.image;
    ASSERT_EQ(got.type(), CV_8UC3);
    cv::Mat grey;
    cv::extractChannel(got, grey, 0);
    EXPECT_EQ(cv::countNonZero((grey != 70) & (grey != 235)), 0) << "pixels as the camera gave them";
    EXPECT_EQ(cv::countNonZero(grey == 235), paperPixels) << "the whole page";
    // Desk all round it, and not much more than the page's box.
    for (const cv::Mat& edge : {grey.row(0), grey.row(grey.rows - 1), grey.col(0), grey.col(grey.cols - 1)})
        EXPECT_EQ(cv::countNonZero(edge != 70), 0);
    const cv::Rect box = cv::boundingRect(outline);
    EXPECT_LE(got.cols, box.width + 40);
    EXPECT_LE(got.rows, box.height + 40);
}

TEST_F(RecognizeTextTest, APageFillingTheViewIsReadWholeWhenTheCutWouldLeaveItsTextOutside)
{
    // A photographed page filling the camera's view, a thin band of desk
    // along two of its edges, which the document detector takes for a page
    // of its own.
    const cv::Mat frame = cv::imread(std::string(LUMICOR_APP_FIXTURES) + "/page-filling-the-view.jpg");
    ASSERT_FALSE(frame.empty());
    Window(frame, OCR_STATE_RECOGNIZED);
    dlg->settings.DeviceMode = 0;
    dlg->settings.CUTPAGETYPE = 1;
    dlg->OnBnClickedOcr();
    ASSERT_EQ(handed.made, 1);
    EXPECT_EQ(handed.image.size(), frame.size());
}

TEST_F(RecognizeTextTest, EnglishRecognitionTakesAGreyPictureInMode1)
{
    Window(DeskWith({{500, 600}}), OCR_STATE_RECOGNIZED, "[OTHER]\nENGOCR=TRUE\n");
    dlg->settings.ENGOCR = 1;
    dlg->settings.DeviceMode = 3;
    dlg->OnBnClickedOcr();
    ASSERT_EQ(handed.made, 1);
    EXPECT_EQ(handed.mode, 1);
    EXPECT_EQ(handed.image.type(), CV_8UC1);
}

TEST_F(RecognizeTextTest, NoPictureNoDialogNoCount)
{
    Window(cv::Mat(), OCR_STATE_RECOGNIZED);
    dlg->settings.DeviceMode = 0;
    const int index = dlg->settings.INDEX;
    dlg->OnBnClickedOcr();
    EXPECT_EQ(handed.made, 0);
    EXPECT_EQ(dlg->settings.INDEX, index);
}

TEST_F(RecognizeTextTest, TheLiveViewKeepsRunningBehindTheDialog)
{
    Window(DeskWith({{500, 600}}), OCR_STATE_RECOGNIZED);
    FakeController* doc = Fake(dlg->docCamera);
    doc->calls.clear();
    bool live = false;
    whileOpen = [&] { live = doc->running && doc->shown; };
    dlg->OnBnClickedOcr();
    ASSERT_EQ(handed.made, 1);
    EXPECT_TRUE(live);
    for (const std::string& call : doc->calls)
        EXPECT_TRUE(call != "Stop" && call != "Hide") << call;
}

// The punctuation marks of a UTF-8 text, in order.
std::u32string Marks(const std::string& utf8)
{
    std::u32string marks;
    for (const char32_t c : glyphs::Utf8ToUtf32(utf8))
        if (c == U'，' || c == U'。' || c == U'、' || c == U'；' || c == U'：')
            marks += c;
    return marks;
}

TEST_F(RecognizeTextTest, AFullHdFrameOfACleanPageKeepsItsCommasAndFullStops)
{
    // The full template's classes (its marks and their Latin look-alikes)
    // from the face the page is printed in.
    if (!std::filesystem::exists(LUMICOR_OCR_FULL_CHECK_TEMPLATE))
        GTEST_SKIP() << "the full check template was not built";
    glyphs::Font song;
    std::string error;
    ASSERT_TRUE(song.Open(LUMICOR_FONT_SONG, 0, error)) << error;
    const std::string text = "春天来了，山上的花都开了。我们在学校里学习。\n"
                             "老师说，读书要认真，写字要清楚。\n"
                             "他每天早上七点起床，八点到公司工作。";
    glyphs::Layout layout;
    layout.pixelSize = 40;
    const cv::Mat page = glyphs::RenderText(song, glyphs::Utf8ToUtf32(text), layout);
    ASSERT_FALSE(page.empty());
    ASSERT_LE(page.cols, 1920);
    // The page fills the middle of a white 1920 x 1080 frame, which reaches
    // the program as the camera sends it: a JPEG.
    cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar::all(255));
    cv::cvtColor(page, frame(cv::Rect((1920 - page.cols) / 2, (1080 - page.rows) / 2, page.cols, page.rows)),
                 cv::COLOR_GRAY2BGR);
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", frame, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90}));
    Window(cv::imdecode(jpeg, cv::IMREAD_COLOR), OCR_STATE_RECOGNIZED);
    dlg->settings.DeviceMode = 0;
    dlg->OnBnClickedOcr();
    ASSERT_EQ(handed.made, 1);

    // Read as the dialog's worker reads what it was handed.
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_FULL_CHECK_TEMPLATE));
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(handed.image.clone(), nullptr, false, gbk));
    std::string utf8(gbk.size() * 2 + 4, '\0');
    CStringAndFilePro::GBK2UTF8(gbk.c_str(), utf8.data(), int(utf8.size()));
    utf8 = utf8.c_str();
    EXPECT_EQ(Marks(utf8), Marks(text)) << utf8;
}

TEST_F(RecognizeTextTest, ASidewaysViewIsWrittenUpright)
{
    if (!std::filesystem::exists(LUMICOR_OCR_TEST_TEMPLATE))
        GTEST_SKIP() << "the tests' template was not built";
    glyphs::Font song;
    std::string error;
    ASSERT_TRUE(song.Open(LUMICOR_FONT_SONG, 0, error)) << error;
    glyphs::Layout layout;
    layout.pixelSize = 40;
    layout.paper = 235;
    layout.ink = 25;
    const cv::Mat page = glyphs::RenderText(song, U"春天来了，山上的花都开了。\n我们在学校里学习语文。", layout);
    ASSERT_FALSE(page.empty());
    // The page in the middle of a white full-HD view, upright or turned a
    // quarter clockwise as it lies under the camera.
    const auto view = [](const cv::Mat& print) {
        cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar::all(240));
        cv::cvtColor(print, frame(cv::Rect((1920 - print.cols) / 2, (1080 - print.rows) / 2, print.cols, print.rows)),
                     cv::COLOR_GRAY2BGR);
        return frame;
    };
    cv::Mat sideways;
    cv::rotate(page, sideways, cv::ROTATE_90_CLOCKWISE);

    // What the recogniser reads on the upright view: two lines.
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(view(page), nullptr, false, gbk));
    std::string upright(gbk.size() * 2 + 4, '\0');
    CStringAndFilePro::GBK2UTF8(gbk.c_str(), upright.data(), int(upright.size()));
    upright = upright.c_str();
    const size_t lineBreak = upright.find("\r\n");
    ASSERT_NE(lineBreak, std::string::npos) << upright;

    ocrtest::RecognitionLogLines log;
    uitest::RecordingOpener opener;
    std::string written;
    WriteIni("[IMAGE]\nXDPI=200\nYDPI=200\n");
    DocumentCamera();
    PortraitCamera();
    AdditionalCamera();
    factory->scripts[kDocVid].frame = view(sideways);
    makeOcrDialog = [&written](QWidget* parent, int language, int mode) {
        return std::unique_ptr<COCRProgressDlg>(std::make_unique<FinishingOcrDialog>(parent, language, mode, written));
    };
    ASSERT_TRUE(Start());
    dlg->settings.DeviceMode = 0;
    dlg->OnBnClickedOcr();

    ASSERT_EQ(written.substr(written.size() - 5), ".docx") << written;
    const std::string xml = ocrtest::ReadZipEntry(written, "word/document.xml");
    EXPECT_NE(xml.find(">" + upright.substr(0, lineBreak) + "</w:t>"), std::string::npos) << xml;
    EXPECT_NE(xml.find(">" + upright.substr(lineBreak + 2) + "</w:t>"), std::string::npos) << xml;
    const std::string logged = log.All();
    EXPECT_NE(logged.find("upright: page turned 90 degrees"), std::string::npos) << logged;
}

} // namespace
} // namespace fakes
