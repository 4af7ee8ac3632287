/*
 * Drives CContinuousShootDlg in its two modes and checks what it shows, what it posts to its owner
 * and when its thread ends. Timed mode is stepped by calling OnTimer by hand. Smart mode runs a
 * real thread on a fake camera, so those tests pump events until a condition holds or a time limit
 * passes. Owner records the posted messages: wParam 0 is a shot, 1 means that shooting is over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "app/ui/controls/Label.h"
#include "app/ui/dialogs/ContinuousShootDlg.h"
#include "app/ui/FakeCameras.h"
#include "imaging/DeskScene.h"
#include "platform/Messages.h"
#include "support/EventPump.h"
#include "support/RecordingNotifier.h"

using namespace std::chrono_literals;

namespace {

// The main window's stand-in: records the messages posted to it.
class Owner : public QWidget {
public:
    // Filled only when posted events are delivered, so a test has to pump or flush them before it
    // reads this.
    std::vector<std::pair<WPARAM, LPARAM>> shoots;

protected:
    bool event(QEvent* e) override
    {
        // Every platform message ends here, recorded or not; other events must go on to QWidget.
        if (const platform::MessageEvent* m = platform::AsMessage(e)) {
            if (m->message == WM_CONTINUOUS_SHOOT)
                shoots.emplace_back(m->wParam, m->lParam);
            return true;
        }
        return QWidget::event(e);
    }
};

using testsupport::PumpUntil;

// The condition is never true, so events are handled for the whole time given.
void Pump(std::chrono::milliseconds time)
{
    PumpUntil([] { return false; }, time);
}

// A camera whose frame is a page on the desk, as 4000 x 3000 pictures come.
std::shared_ptr<fakes::FakeController> PageCamera(std::map<std::wstring, fakes::CameraScript>& scripts)
{
    // The scene is drawn at 800 x 600 and enlarged five times, which gives 4000 x 3000.
    cv::Mat small = deskscene::Frame(cv::Size(800, 600), deskscene::RotatedQuad({400, 300}, {320, 420}, -6));
    cv::resize(small, scripts[L""].frame, cv::Size(), 5, 5, cv::INTER_NEAREST);
    // The controller gets the address of the map, so callers declare the map before the
    // controller.
    return std::make_shared<fakes::FakeController>(0, &scripts, nullptr);
}

// The dialog is a child of owner and is deleted with it. notifier comes first, so it outlives
// both. smartUnavailable has to be set before OnInitDialog, which picks the mode: 1 leads to timed
// mode, 0 to smart mode.
struct DialogScene {
    explicit DialogScene(float interval = 2.5f, int language = 0, int smartUnavailable = 1)
        : dlg(new CContinuousShootDlg(&owner, interval, language))
    {
        dlg->smartUnavailable = smartUnavailable;
    }
    testsupport::RecordingNotifier notifier;
    Owner owner;
    CContinuousShootDlg* dlg;  // a child of owner
};

TEST(ContinuousShootDlg, TimedModeShootsEveryIntervalRoundedUpToSeconds)
{
    DialogScene s(2.5f);
    s.dlg->OnInitDialog();
    EXPECT_EQ(s.dlg->Mode(), 0);
    EXPECT_FALSE(s.dlg->Control(CContinuousShootDlg::IDC_SMART)->isEnabled());
    EXPECT_FALSE(s.dlg->Control(CContinuousShootDlg::IDC_PAUSE)->isEnabled());
    EXPECT_EQ(s.dlg->StatusText(), QStringLiteral("请单击开始连拍"));
    s.dlg->OnBnClickedStart();
    EXPECT_EQ(s.dlg->StatusText(), QStringLiteral("2.5秒后拍摄下一张图像"));
    EXPECT_TRUE(s.dlg->Control(CContinuousShootDlg::IDC_PAUSE)->isEnabled());
    EXPECT_FALSE(s.dlg->Control(CContinuousShootDlg::IDC_START)->isEnabled());

    std::vector<int> shotTicks;
    std::vector<QString> shown;
    // One tick is one second. From 2.5 the countdown shows 1.5, then 0.5, and the third tick uses
    // it up: a shot is posted and 2.5 shows again. An interval of 2.5 seconds thus shoots every 3.
    for (int tick = 1; tick <= 9; ++tick) {
        s.dlg->OnTimer(CContinuousShootDlg::kTimerId);
        s.dlg->OnTimer(1);  // another timer changes nothing
        // The shot is posted, not sent, so it is delivered here to be counted for the tick that
        // caused it.
        QCoreApplication::sendPostedEvents(&s.owner);
        if (s.owner.shoots.size() > shotTicks.size())
            shotTicks.push_back(tick);
        shown.push_back(s.dlg->StatusText());
    }
    EXPECT_EQ(shotTicks, (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(shown[0], QStringLiteral("1.5秒后拍摄下一张图像"));
    EXPECT_EQ(shown[1], QStringLiteral("0.5秒后拍摄下一张图像"));
    EXPECT_EQ(shown[2], QStringLiteral("2.5秒后拍摄下一张图像"));
    EXPECT_EQ(s.dlg->ShotCount(), 3);
    EXPECT_EQ(s.dlg->CountText(), QStringLiteral("当前已经拍摄3张图像"));
    for (const auto& shot : s.owner.shoots)
        EXPECT_EQ(shot, std::make_pair(WPARAM(0), LPARAM(0)));

    s.dlg->OnBnClickedPause();
    EXPECT_EQ(s.dlg->StatusText(), QStringLiteral("请单击开始连拍"));
    EXPECT_TRUE(s.dlg->Control(CContinuousShootDlg::IDC_START)->isEnabled());
    EXPECT_EQ(s.dlg->ShotCount(), 3) << "the count stays";
}

TEST(ContinuousShootDlg, IntervalIsCheckedAndQuantised)
{
    {
        DialogScene s(2.57f);
        // The second decimal is cut off; rounding would have given 2.6.
        EXPECT_FLOAT_EQ(s.dlg->Interval(), 2.5f);
    }
    {
        // A value too large for the constructor is brought down to 3600 seconds, or 3,600,000 ms,
        // which fits an int; 1e12 seconds would not.
        DialogScene s(1e12f);
        EXPECT_FLOAT_EQ(s.dlg->Interval(), 3600.0f) << "the countdown is an int of milliseconds";
    }
    struct Case {
        const char* text;
        const wchar_t* message;  // null: accepted
    };
    const Case cases[] = {
        {"0.5", nullptr},
        {"3600", nullptr},
        {" 7.25 ", nullptr},
        // In the dialog's language, simplified Chinese here.
        {"0.4", L"请输入一个 0.5 到 3600 之间的数字。"},
        {"3600.5", L"请输入一个 0.5 到 3600 之间的数字。"},
        {"1e12", L"请输入一个 0.5 到 3600 之间的数字。"},
        {"-3", L"请输入一个 0.5 到 3600 之间的数字。"},
        {"abc", L"请输入一个数字。"},
    };
    // Unlike the constructor, Start does not adjust a typed value that is out of range: it shows
    // one message, stays stopped and keeps the 5.0 in force.
    for (const Case& c : cases) {
        DialogScene s(5.0f);
        s.dlg->OnInitDialog();
        static_cast<QLineEdit*>(s.dlg->Control(CContinuousShootDlg::IDC_INTERVAL))->setText(c.text);
        s.dlg->OnBnClickedStart();
        if (!c.message) {
            EXPECT_TRUE(s.notifier.shown.empty()) << c.text;
            EXPECT_FALSE(s.dlg->Control(CContinuousShootDlg::IDC_START)->isEnabled()) << c.text;
            continue;
        }
        ASSERT_EQ(s.notifier.shown.size(), 1u) << c.text;
        EXPECT_EQ(s.notifier.shown[0].text, c.message) << c.text;
        EXPECT_TRUE(s.dlg->Control(CContinuousShootDlg::IDC_START)->isEnabled()) << "refused: " << c.text;
        EXPECT_FLOAT_EQ(s.dlg->Interval(), 5.0f) << c.text;
    }
}

TEST(ContinuousShootDlg, SmartModeShootsAPageOnTheThirdPassAndAgainAfterPause)
{
    DialogScene s(5.0f, 0, 0);
    std::map<std::wstring, fakes::CameraScript> scripts;
    std::shared_ptr<fakes::FakeController> camera = PageCamera(scripts);
    s.dlg->camera = camera;
    s.dlg->OnInitDialog();
    EXPECT_EQ(s.dlg->Mode(), 1);
    EXPECT_TRUE(static_cast<QRadioButton*>(s.dlg->Control(CContinuousShootDlg::IDC_SMART))->isChecked());

    // The camera shows the same page in both rounds, so the second shot proves that a pause makes
    // the dialog forget the page it has taken.
    for (int round = 0; round < 2; ++round) {
        const size_t before = s.owner.shoots.size();
        const auto start = std::chrono::steady_clock::now();
        s.dlg->OnBnClickedStart();
        EXPECT_TRUE(s.dlg->ThreadRunning());
        EXPECT_EQ(s.dlg->StatusText(), QStringLiteral("检测文档图像"));
        ASSERT_TRUE(PumpUntil([&] { return s.owner.shoots.size() > before; }, 20s)) << round;
        // Three passes of 800 ms: the references of the first two were empty.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 2400ms) << round;
        // A look takes its time on a busy machine: the waits allow for several.
        ASSERT_TRUE(PumpUntil([&] { return s.dlg->StatusText() != QStringLiteral("检测文档图像"); }, 10s));
        // The wait above ends at the first text other than the detecting one, so this is the text
        // that directly follows it.
        EXPECT_EQ(s.dlg->StatusText(), QStringLiteral("检测到新文档，采集图像"));
        EXPECT_EQ(s.dlg->ShotCount(), round + 1);
        ASSERT_TRUE(PumpUntil([&] { return s.dlg->StatusText() == QStringLiteral("当前文档已扫描，请更换文档"); }, 10s));
        EXPECT_EQ(s.owner.shoots.size(), before + 1) << "one shot per page";
        s.dlg->OnBnClickedPause();
        EXPECT_FALSE(s.dlg->ThreadRunning());
    }
}

TEST(ContinuousShootDlg, NoCameraReportsVideoFailure)
{
    // Smart mode is available, but dlg->camera is left unset, so the thread has nothing to read
    // frames from.
    DialogScene s(5.0f, 2, 0);
    s.dlg->OnInitDialog();
    s.dlg->OnBnClickedStart();
    ASSERT_TRUE(PumpUntil([&] { return s.dlg->StatusText() == QStringLiteral("Failed to get video data"); }, 10s));
    EXPECT_TRUE(s.owner.shoots.empty());
}

TEST(ContinuousShootDlg, StopPostsFinishedAfterTheJoin)
{
    DialogScene s(5.0f, 0, 0);
    std::map<std::wstring, fakes::CameraScript> scripts;
    std::shared_ptr<fakes::FakeController> camera = PageCamera(scripts);
    // Raised on the dialog's thread and read on the test's, hence atomic.
    std::atomic<int> looks{0};
    camera->onGetFrame = [&] { ++looks; };
    s.dlg->camera = camera;
    s.dlg->OnInitDialog();
    s.dlg->OnBnClickedStart();
    // Stop is pressed only after a first look, so it has to end a thread that is already at work.
    ASSERT_TRUE(PumpUntil([&] { return looks.load() >= 1; }, 10s));
    s.dlg->OnBnClickedStop();
    EXPECT_FALSE(s.dlg->ThreadRunning());
    const int looked = looks.load();
    // One second is longer than a pass of 800 ms, so a thread still running would look again in
    // this time.
    Pump(1000ms);
    EXPECT_EQ(looks.load(), looked) << "the thread has ended";
    ASSERT_FALSE(s.owner.shoots.empty());
    // Only the last message is checked, as a shot may have been posted before Stop.
    EXPECT_EQ(s.owner.shoots.back(), std::make_pair(WPARAM(1), LPARAM(0)));
}

TEST(ContinuousShootDlg, EscAndTheCloseBoxAreStop)
{
    // Way 0 presses Esc and way 1 closes the window. Start was not clicked in either, so the
    // finishing message comes even when nothing was running.
    for (int way = 0; way < 2; ++way) {
        DialogScene s;
        s.dlg->OnInitDialog();
        s.dlg->show();
        if (way == 0) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(s.dlg, &esc);
        } else {
            s.dlg->close();
        }
        QCoreApplication::sendPostedEvents(&s.owner);
        ASSERT_EQ(s.owner.shoots.size(), 1u) << way;
        EXPECT_EQ(s.owner.shoots[0], std::make_pair(WPARAM(1), LPARAM(0))) << way;
    }
}

TEST(ContinuousShootDlg, ControllerDroppedMidRunIsClean)
{
    DialogScene s(5.0f, 0, 0);
    std::map<std::wstring, fakes::CameraScript> scripts;
    std::shared_ptr<fakes::FakeController> camera = PageCamera(scripts);
    std::atomic<bool> inside{false}, release{false};
    // Keeps the thread inside its frame read until release is set; inside tells the test that it
    // has got there.
    camera->onGetFrame = [&] {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    };
    std::thread::id diedOn;
    camera->diedOn = &diedOn;
    s.dlg->camera = camera;
    s.dlg->OnInitDialog();
    s.dlg->OnBnClickedStart();
    ASSERT_TRUE(PumpUntil([&] { return inside.load(); }, 10s));
    // The reset comes before release, so the thread is still in the read when the test lets go,
    // and its own reference is the last one. The controller ends on that reference.
    camera.reset();  // the device went while the thread reads a frame
    release = true;
    ASSERT_TRUE(PumpUntil([&] { return s.dlg->StatusText() == QStringLiteral("获取视频数据失败"); }, 15s));
    // A default id belongs to no thread, so any other value shows that the controller was
    // destroyed.
    EXPECT_NE(diedOn, std::thread::id()) << "the last holder ended it";
    // Deleted by hand because s is declared first and would go last: the thread must be joined
    // while the flags and diedOn that it uses still exist.
    delete s.dlg;  // joins
}

TEST(ContinuousShootDlg, TextsByLanguage)
{
    struct Case {
        int language;
        const char* title;
        const char* start;
        const char* count;
    };
    const Case cases[] = {
        {0, "连续拍摄", "开始连拍", "当前已经拍摄0张图像"},
        {1, "連續拍攝", "開始連拍", "目前已經拍攝0張圖像"},
        {2, "Continuous capturing", "Start", "Already shot 0 image now"},
    };
    for (const Case& c : cases) {
        DialogScene s(5.0f, c.language, 0);
        s.dlg->OnInitDialog();
        EXPECT_EQ(s.dlg->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(static_cast<QPushButton*>(s.dlg->Control(CContinuousShootDlg::IDC_START))->text(),
                  QString::fromUtf8(c.start));
        EXPECT_EQ(s.dlg->CountText(), QString::fromUtf8(c.count));
        EXPECT_EQ(static_cast<CLabel*>(s.dlg->Control(CContinuousShootDlg::IDC_COUNT_LABEL))->font().bold(), true);
        // Every text fits: the dialog is at least as wide as its widest line wants.
        s.dlg->show();
        // The size is read after show, when the layout has been applied.
        EXPECT_GE(s.dlg->width(), s.dlg->sizeHint().width());
        const QImage shot = s.dlg->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        // Pictures are saved only if the variable is set, and a failed save does not affect the
        // result.
        if (const char* dir = std::getenv("LUMICOR_SCREENSHOT_DIR"))
            shot.save(QString::fromUtf8(dir) + QStringLiteral("/continuous-shoot-lang%1.png").arg(c.language));
    }
}

} // namespace
