// The orientation thread and its result handler on fake cameras: the turn
// table, a thread that ends by itself and is joined, a stop before the
// settings are written, and a printed page that settles upright.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <opencv2/imgproc.hpp>

#include "app/ui/MainWindowFixture.h"
#include "app/ui/settings/AdvancedSettingDialog.h"
#include "app/ui/settings/SystemInfoDialog.h"
#include "GlyphRender.h"

namespace fakes {
namespace {

// Counts the orientation results the window receives, by kind.
class ResultCounter : public QObject {
public:
    // As an event filter it sees a message before the window does. Qt removes the filter when this
    // object is destroyed, so a counter on the stack may go before the window.
    explicit ResultCounter(QObject* window) { window->installEventFilter(this); }
    int ended = 0;     // (0, 0)
    int detected = 0;  // (1, angle)

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // A wParam of 0 counts as an end and any other value as a detection; events that are not
        // platform messages are passed over.
        if (const platform::MessageEvent* m = platform::AsMessage(e); m && m->message == WM_ORIENTATION_RESULT)
            ++(m->wParam == 0 ? ended : detected);
        // False hands the event on. True would swallow it, and the window would neither turn the
        // camera nor learn that its thread ended.
        return false;
    }
};

// Runs the event loop until done() or the bound; done()'s last answer.
template <class F>
bool Until(F done, int boundMs = 20000)
{
    QElapsedTimer t;
    t.start();
    // Results reach the window as posted events, so waiting without running the loop would never
    // see them. done() is asked before each pass and once more at the end, so it must bear
    // repeated calls, and a condition met in the last pass still counts.
    while (!done() && t.elapsed() < boundMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
    return done();
}

class OrientationTest : public MainWindowTest {
protected:
    std::string MissingTemplate() const { return root.str() + "/none.tpl"; }
    void SettlesUpright(const cv::Mat& page);
    const glyphs::Font& Song()
    {
        // The font is opened at first use and kept for the rest of the test. A failed open is
        // reported but does not stop the test, and the next call tries again.
        if (!m_songOpen) {
            std::string error;
            m_songOpen = m_song.Open(LUMICOR_FONT_SONG, 0, error);
            EXPECT_TRUE(m_songOpen) << error;
        }
        return m_song;
    }
    static std::u32string TestTexts()
    {
        // Binary mode keeps the bytes as they are for the UTF-8 conversion. A file that cannot be
        // opened yields an empty text, not an error.
        std::ifstream in(std::string(LUMICOR_OCR_FIXTURES) + "/ocr-texts.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return glyphs::Utf8ToUtf32(text.str());
    }

private:
    glyphs::Font m_song;
    bool m_songOpen = false;
};

TEST_F(OrientationTest, ResultsTurnTheDocumentCameraBack)
{
    DocumentCamera();
    ASSERT_TRUE(Start());
    struct Case {
        const char* name;
        int before;
        WPARAM wParam;
        LPARAM lParam;
        int after;
        bool turns;
    };
    // The new rotation is the old one minus the detected angle, brought into 0 to 359: 90 - 270 =
    // -180, which becomes 180. Results whose wParam is not 1 leave the rotation alone, whatever
    // angle they carry.
    const Case cases[] = {
        {"text at 90 on an upright view", 0, 1, 90, 270, true},
        {"text at 270 on a view at 90", 90, 1, 270, 180, true},
        {"upright text still turns the camera", 180, 1, 0, 180, true},
        {"a half turn", 270, 1, 180, 90, true},
        {"the thread's end changes nothing", 90, 0, 0, 90, false},
        {"an unknown kind changes nothing", 90, 2, 90, 90, false},
    };
    for (const Case& c : cases) {
        dlg->docRotation = c.before;
        FakeController* fake = Fake(dlg->docCamera);
        // Earlier rows and the start have left calls in the log; without clearing it the exact
        // comparison below would fail.
        fake->calls.clear();
        platform::PostMessage(dlg.get(), WM_ORIENTATION_RESULT, c.wParam, c.lParam);
        // Delivers the posted message at once, so the handler has run before the rotation is
        // compared.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(dlg->docRotation, c.after) << c.name;
        // The watermark (off here) is placed again in the turned picture.
        const std::vector<std::string> turned{"SetRotation " + std::to_string(c.after), "RemoveWaterMark"};
        EXPECT_EQ(fake->calls, c.turns ? turned : std::vector<std::string>{}) << c.name;
    }
}

TEST_F(OrientationTest, AMissingTemplateEndsTheThreadOnceAndALaterStartWorks)
{
    orientationTemplate = MissingTemplate();
    DocumentCamera();
    ASSERT_TRUE(Start());
    ResultCounter results(dlg.get());
    // The second run shows that the first thread was fully put away. The counter carries over, so
    // one end per run gives 1 and then 2.
    for (int run = 1; run <= 2; ++run) {
        dlg->StartOrientationThread();
        EXPECT_TRUE(dlg->OrientationThreadRunning());
        EXPECT_TRUE(Until([&] { return !dlg->OrientationThreadRunning(); })) << "run " << run;
        EXPECT_EQ(results.ended, run);
        EXPECT_EQ(results.detected, 0);
    }
}

TEST_F(OrientationTest, ADroppedControllerEndsTheThread)
{
    if (!std::filesystem::exists(LUMICOR_OCR_TEST_TEMPLATE))
        GTEST_SKIP() << "the tests' template was not built";
    orientationTemplate = LUMICOR_OCR_TEST_TEMPLATE;
    DocumentCamera();
    ASSERT_TRUE(Start());
    ResultCounter results(dlg.get());
    // The frame hook adds to this while the test's thread polls it, hence the atomic.
    std::atomic<int> frames{0};
    Fake(dlg->docCamera)->onGetFrame = [&] { ++frames; };
    dlg->StartOrientationThread();
    // Waits for a first frame so that the controller is dropped while the thread is at work, not
    // before it has begun.
    ASSERT_TRUE(Until([&] { return frames.load() > 0; }));
    dlg->DeleteController(dlg->docCamera);
    EXPECT_TRUE(Until([&] { return !dlg->OrientationThreadRunning(); }));
    EXPECT_EQ(results.ended, 1);
    // A stale end message leaves a newer thread running.
    dlg->docCamera = factory->MakeController(0);
    dlg->StartOrientationThread();
    platform::PostMessage(dlg.get(), WM_ORIENTATION_RESULT, 0, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(dlg->OrientationThreadRunning());
    // No events are processed between this call and the check, so the stop has to finish by itself
    // and cannot rely on an end message.
    dlg->StopOrientationThread();
    EXPECT_FALSE(dlg->OrientationThreadRunning());
}

TEST_F(OrientationTest, SwitchedOffInTheSettingsTheThreadEndsBeforeTheFileIsWritten)
{
    if (!std::filesystem::exists(LUMICOR_OCR_TEST_TEMPLATE))
        GTEST_SKIP() << "the tests' template was not built";
    orientationTemplate = LUMICOR_OCR_TEST_TEMPLATE;
    // DOCCHECK=TRUE makes Start() launch the orientation thread, so this test does not start it by
    // hand.
    WriteIni("[IMAGE]\nDOCCHECK=TRUE\nXDPI=200\nYDPI=200\n");
    DocumentCamera();
    settingsPages.makeVideoDevice = [] {
        auto device = std::make_unique<FakeVideoDevice>();
        device->lists[0] = {{64, 48}};
        return std::unique_ptr<IVideoDevice>(std::move(device));
    };
    ASSERT_TRUE(Start());
    ASSERT_TRUE(dlg->OrientationThreadRunning());
    std::atomic<int> frames{0};
    std::atomic<bool> sawFileWritten{false};
    const std::string ini = IniPath();
    // Taken after Start(), so anything written while starting does not count as the save under
    // test.
    const auto writtenAt = std::filesystem::last_write_time(ini);
    Fake(dlg->docCamera)->onGetFrame = [&] {
        ++frames;
        std::error_code ec;
        // A frame grabbed after the file's time has changed means the thread outlived the write.
        // If the time cannot be read, the call returns the smallest time value, which counts as a
        // change too.
        if (std::filesystem::last_write_time(ini, ec) != writtenAt)
            sawFileWritten = true;
    };
    ASSERT_TRUE(Until([&] { return frames.load() > 0; }));
    // ShowSystemSettings() blocks in a modal loop, so the clicks are queued beforehand. The zero
    // timer fires inside that loop, when the sheet is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<CSystemInfoDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(sheet);
        sheet->AdvancedPage()
            ->findChild<QAbstractButton*>(QStringLiteral("button%1").arg(CAdvancedSettingDialog::IDC_ORIENTATION))
            ->setChecked(false);
        sheet->OnBnClickedOk();
        // If OK leaves the sheet open, reject() ends the modal loop, so the test fails instead of
        // hanging.
        if (sheet->result() != QDialog::Accepted) {
            ADD_FAILURE() << "the sheet refused OK";
            sheet->reject();
        }
    });
    dlg->ShowSystemSettings();
    EXPECT_EQ(dlg->settings.DOCCHECK, 0);
    EXPECT_FALSE(dlg->OrientationThreadRunning());
    EXPECT_NE(Ini().find("DOCCHECK=FALSE"), std::string::npos);
    EXPECT_FALSE(sawFileWritten.load());
}

// The document camera shows the page turned a quarter clockwise: the
// thread reads it and the window turns the camera back to 270, where it
// stays while the thread keeps reading.
void OrientationTest::SettlesUpright(const cv::Mat& page)
{
    cv::Mat turned, frame;
    cv::rotate(page, turned, cv::ROTATE_90_CLOCKWISE);
    // The conversion takes a single-channel picture, so page must be grey; the camera script gets
    // three channels.
    cv::cvtColor(turned, frame, cv::COLOR_GRAY2BGR);

    orientationTemplate = LUMICOR_OCR_TEST_TEMPLATE;
    WriteIni("[IMAGE]\nDOCCHECK=TRUE\n");
    DocumentCamera();
    factory->scripts[kDocVid].frame = frame;
    // The picture has to follow the camera's rotation here. With a fixed picture every reading
    // would be 90 and the window would go on turning: 270, 180, 90, 0.
    factory->scripts[kDocVid].turnsFrame = true;
    ResultCounter* results = nullptr;
    // The window is made ahead of Start() so that the counter is in place before the thread that
    // Start() launches can post a result.
    Make();
    results = new ResultCounter(dlg.get());
    // Gives the counter to the window, which deletes it even when an ASSERT leaves this function
    // early.
    results->setParent(dlg.get());
    ASSERT_TRUE(Start());
    ASSERT_TRUE(dlg->OrientationThreadRunning());
    // The page reads as 90 and the view starts at 0, so one turn back gives 0 - 90, that is 270.
    ASSERT_TRUE(Until([&] { return dlg->docRotation == 270; }, 60000))
        << "rotation " << dlg->docRotation << " after " << results->detected << " results";
    // Read upright twice more: the rotation stays.
    const int seen = results->detected;
    ASSERT_TRUE(Until([&] { return results->detected >= seen + 2; }, 60000));
    EXPECT_EQ(dlg->docRotation, 270);
    EXPECT_EQ(Fake(dlg->docCamera)->rotation, 270);
    dlg->StopOrientationThread();
}

TEST_F(OrientationTest, APageTurnedAQuarterSettlesUpright)
{
    if (!std::filesystem::exists(LUMICOR_OCR_TEST_TEMPLATE))
        GTEST_SKIP() << "the tests' template was not built";
    glyphs::Layout layout;
    layout.pixelSize = 40;
    layout.width = 1000;
    layout.paper = 230;
    layout.ink = 30;
    // An ASSERT that fails in SettlesUpright() returns from that function alone, so it stays the
    // last step of the test.
    SettlesUpright(glyphs::RenderText(Song(), TestTexts(), layout));
}

// Print of 22 px, whose character boxes stay under the detector's smallest
// box until the page is scaled, in a camera's blur, light and noise.
TEST_F(OrientationTest, ACameraPageOfSmallPrintSettlesUpright)
{
    if (!std::filesystem::exists(LUMICOR_OCR_TEST_TEMPLATE))
        GTEST_SKIP() << "the tests' template was not built";
    SettlesUpright(glyphs::CameraLikePage(Song(), TestTexts(), 22));
}

} // namespace
} // namespace fakes
