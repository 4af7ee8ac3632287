/*
 * Exercises what the main window does beyond its own controls: the continuous shooting dialog,
 * saving on the way out, the notice to an assistant program, and the image text shared through a
 * memory object and a local socket. Fake local windows take the part of the other programs and
 * count what they receive. DestroyWindow() is the common end: it closes the shooting dialog and
 * saves the settings before the controllers go, and a second call announces nothing again. What
 * arrives through the event loop is awaited with PumpUntil, as the window lives on the test's own
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/ui/dialogs/ContinuousShootDlg.h"
#include "app/ui/MainWindowFixture.h"
#include "platform/LocalMessage.h"
#include "support/EventPump.h"

using namespace std::chrono_literals;
using testsupport::FakeLocalWindow;

namespace fakes {
namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

using testsupport::PumpUntil;

// Null when no dialog is open. The pointer has to be fetched anew after each close, since the next
// opening makes a new dialog.
CContinuousShootDlg* ShootDialog(CLumicorDlg& dlg)
{
    return qobject_cast<CContinuousShootDlg*>(dlg.continuousDlg.data());
}

TEST_F(MainWindowTest, ContinuousShootOpensOneDialogOverThePreview)
{
    DocumentCamera();
    ASSERT_TRUE(Start());
    dlg->show();
    dlg->ButtonControl(CLumicorDlg::IDC_CONTINUOUS)->click();
    CContinuousShootDlg* shoot = ShootDialog(*dlg);
    ASSERT_TRUE(shoot);
    dlg->ButtonControl(CLumicorDlg::IDC_CONTINUOUS)->click();
    EXPECT_EQ(ShootDialog(*dlg), shoot) << "a second press opens no second dialog";
    EXPECT_EQ(dlg->findChildren<CContinuousShootDlg*>().size(), 1);
    EXPECT_EQ(shoot->Mode(), 1) << "the document camera offers smart mode";
    // The dialog holds the controller weakly, so it does not keep it alive when the window deletes
    // it.
    EXPECT_EQ(shoot->camera.lock(), dlg->docCamera);

    const QWidget* preview = dlg->Control(CLumicorDlg::IDC_PREVIEW);
    const QPoint pTopLeft = preview->mapToGlobal(QPoint(0, 0));
    const QRect frame = shoot->frameGeometry();
    // Centred across the preview, with its lower edge on the preview's: an 800 wide preview and a
    // 300 wide frame put the frame 250 in from the left.
    EXPECT_EQ(frame.left(), pTopLeft.x() + (preview->width() - frame.width()) / 2);
    EXPECT_EQ(frame.top(), pTopLeft.y() + preview->height() - frame.height());

    // Stop: the window closes it and a later press opens a new one.
    shoot->OnBnClickedStop();
    ASSERT_TRUE(PumpUntil([&] { return !dlg->continuousDlg; }, 2s));
    dlg->OnBnClickedContinuousShoot();
    EXPECT_TRUE(ShootDialog(*dlg));
}

TEST_F(MainWindowTest, ContinuousShootTakesTheModesCamera)
{
    DocumentCamera();
    PortraitCamera();
    AdditionalCamera();
    ASSERT_TRUE(Start());
    struct Case {
        int mode;
        std::shared_ptr<ICameraController> CLumicorDlg::*camera;
        bool smart;
    };
    const Case cases[] = {
        {0, &CLumicorDlg::docCamera, true},        {3, &CLumicorDlg::docCamera, true},
        {1, &CLumicorDlg::portraitCamera, false},  {5, &CLumicorDlg::portraitCamera, false},
        {2, &CLumicorDlg::additionalCamera, false}, {6, &CLumicorDlg::docCamera, true},
    };
    for (const Case& c : cases) {
        // The mode is set without switching the displays; ShowContinuousShoot() picks the camera
        // from this value. Only the rows with the document camera, modes 0, 3 and 6, expect smart
        // mode to be offered.
        dlg->settings.DeviceMode = c.mode;
        dlg->ShowContinuousShoot();
        CContinuousShootDlg* shoot = ShootDialog(*dlg);
        ASSERT_TRUE(shoot) << c.mode;
        EXPECT_EQ(shoot->camera.lock(), (*dlg).*(c.camera)) << c.mode;
        EXPECT_EQ(shoot->Control(CContinuousShootDlg::IDC_SMART)->isEnabled(), c.smart) << c.mode;
        EXPECT_EQ(shoot->Mode(), c.smart ? 1 : 0) << c.mode;
        // Closed in each round so that the next row gets a dialog made for its own camera.
        dlg->CloseContinuousShoot();
    }
    // No camera of the mode: an empty one, which the dialog reports.
    dlg->DeleteController(dlg->portraitCamera);
    dlg->settings.DeviceMode = 1;
    dlg->ShowContinuousShoot();
    ASSERT_TRUE(ShootDialog(*dlg));
    EXPECT_TRUE(ShootDialog(*dlg)->camera.expired());
}

TEST_F(MainWindowTest, ExitClosesTheShootingDialogBeforeAnyController)
{
    DocumentCamera();
    ASSERT_TRUE(Start());
    dlg->ShowContinuousShoot();
    CContinuousShootDlg* shoot = ShootDialog(*dlg);
    ASSERT_TRUE(shoot);
    std::atomic<int> looks{0};
    Fake(dlg->docCamera)->onGetFrame = [&] { ++looks; };
    // Empties itself when the dialog is deleted. onDestroy looks at it at the moment the
    // controller goes, which turns the order of the two into a value to check.
    QPointer<CContinuousShootDlg> guard(shoot);
    bool dialogGoneFirst = false;
    Fake(dlg->docCamera)->onDestroy = [&] { dialogGoneFirst = guard.isNull(); };
    shoot->OnBnClickedStart();
    // The exit has to meet a thread that is already asking for frames; destroying the window
    // earlier would not test that case.
    ASSERT_TRUE(PumpUntil([&] { return looks.load() > 0; }, 10s));
    dlg->DestroyWindow();
    EXPECT_FALSE(dlg->continuousDlg);
    EXPECT_FALSE(dlg->docCamera);
    EXPECT_TRUE(dialogGoneFirst) << "the dialog and its thread went before the controller";
}

// With no controllers left there is no crop rectangle to ask for: the loaded rectangles are
// written back as they were, and the custom trim setting 2 falls back to 0.
TEST_F(MainWindowTest, ExitWithoutControllersKeepsRectanglesAndDropsCustomTrim)
{
    WriteIni("[POSITION]\nDocument=5,6,700,800\nPortrait=1,1,50,60\n[IMAGE]\nCUTPAGETYPE=2\n");
    DocumentCamera();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(dlg->IsChecked(CLumicorDlg::IDC_CUSTOM_TRIM));
    // The document camera was pulled out.
    dlg->DeleteController(dlg->docCamera);
    dlg->DeleteController(dlg->portraitCamera);
    dlg->DestroyWindow();
    EXPECT_TRUE(Contains(Ini(), "Document=5,6,700,800")) << Ini();
    EXPECT_TRUE(Contains(Ini(), "Portrait=1,1,50,60"));
    EXPECT_TRUE(Contains(Ini(), "CUTPAGETYPE=0"));
}

TEST_F(MainWindowTest, ExitTakesTheCropRectangleOfTheRunningCamera)
{
    WriteIni("[IMAGE]\nCUTPAGETYPE=2\n");
    DocumentCamera();
    ASSERT_TRUE(Start());
    // Set after Start(), so the rectangle is found by asking the camera at exit. The settings
    // written above name no rectangle, so 1,2,3,4 comes from the fake, and with a rectangle
    // present setting 2 stays.
    factory->scripts[kDocVid].selection = true;  // the fake's rectangle is 1,2,3,4
    dlg->DestroyWindow();
    EXPECT_TRUE(Contains(Ini(), "Document=1,2,3,4"));
    EXPECT_TRUE(Contains(Ini(), "CUTPAGETYPE=2"));
}

TEST_F(MainWindowTest, NamingStateAndRotationAreSavedBeforeTheControllersGo)
{
    DocumentCamera();
    ASSERT_TRUE(Start());
    dlg->OnBnClickedRotateRight();
    static_cast<QLineEdit*>(dlg->Control(CLumicorDlg::IDC_COUNTER))->setText("17");
    dlg->ButtonControl(CLumicorDlg::IDC_TIME_NAMING)->click();
    std::string iniWhenCameraWent;
    // Reads the file at the moment the controller is destroyed, so the checks fail if saving comes
    // after it, even though the finished file would look right.
    Fake(dlg->docCamera)->onDestroy = [&] { iniWhenCameraWent = Ini(); };
    dlg->DestroyWindow();
    EXPECT_TRUE(Contains(iniWhenCameraWent, "ROTATION=90")) << iniWhenCameraWent;
    EXPECT_TRUE(Contains(iniWhenCameraWent, "INDEX=17"));
    EXPECT_TRUE(Contains(iniWhenCameraWent, "TypeofImageName=1"));
}

TEST_F(MainWindowTest, AssistantHearsOfTheExitByItsCaption)
{
    struct Case {
        const char* name;
        std::string caption;  // Sys.ini's [ArchivonQt] Caption
        std::optional<std::int64_t> answer;
        int requests;
    };
    const Case cases[] = {
        {"caption names the assistant", "Archivon 2.0", 0, 1},
        {"empty caption names nobody", "", 0, 0},
        {"an assistant that never answers", "Archivon 2.0", std::nullopt, 1},
    };
    // An assistant that answers gets a bound far above any exit, so an exit
    // that waited the bound out shows whatever the machine's speed; a hung
    // one the program's own.
    constexpr auto kLongBound = 20s;
    constexpr auto kBound = 2000ms;
    for (const Case& c : cases) {
        MainWindowScene scene;
        scene.assistantBound = c.answer ? kLongBound : kBound;
        scene.WriteIni("[ArchivonQt]\nCaption=" + c.caption + "\n");
        scene.DocumentCamera();
        // The assistant's window exists in each case, so no request for the empty caption means
        // that nobody was addressed, not that nobody was found.
        FakeLocalWindow assistant(L"Brenholt教学助手 2.0", c.answer);
        ASSERT_TRUE(scene.Start()) << c.name;
        const auto start = std::chrono::steady_clock::now();
        scene.dlg->DestroyWindow();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(assistant.Requests(), c.requests) << c.name;
        if (c.requests)
            EXPECT_EQ(assistant.LastRequest(), platform::EncodeLocalRequest(WM_ASSISTANT_EXIT, 0, 0)) << c.name;
        // A hung assistant holds the exit for the bound, no longer (far
        // longer only as a hang); one that answers does not.
        if (c.answer) {
            EXPECT_LT(took, kLongBound) << c.name;
        } else {
            // The exit must really wait for the hung assistant: at least 1900 ms, with 100 ms
            // allowed for coarse timers, and less than 12 s.
            EXPECT_GE(took, kBound - 100ms) << c.name;
            EXPECT_LT(took, kBound + 10s) << c.name;
        }
        scene.dlg->DestroyWindow();
        EXPECT_EQ(assistant.Requests(), c.requests) << "once: " << c.name;
    }
}

TEST_F(MainWindowTest, ExitRunsOnceHoweverTheLoopEnds)
{
    const char* ways[] = {"exit button", "close box", "Esc"};
    for (int way = 0; way < 3; ++way) {
        MainWindowScene scene;
        scene.WriteIni("[ArchivonQt]\nCaption=Archivon 2.0\n");
        scene.DocumentCamera();
        FakeLocalWindow assistant(L"Brenholt教学助手 2.0", 0);
        scene.Make();
        CLumicorDlg* w = scene.dlg.get();
        // The exit is triggered from inside DoModal's loop, 50 ms after start-up has finished. The
        // window is the timer's context, so the timer is dropped if the window goes first.
        QObject::connect(w, &CLumicorDlg::startupFinished, w, [w, way] {
            QTimer::singleShot(50, w, [w, way] {
                if (way == 0) {
                    w->ButtonControl(CLumicorDlg::IDC_EXIT)->click();
                } else if (way == 1) {
                    w->close();
                } else {
                    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QCoreApplication::sendEvent(w, &esc);
                }
            });
        });
        EXPECT_EQ(scene.dlg->DoModal(), 0) << ways[way];
        EXPECT_FALSE(scene.dlg->docCamera) << ways[way];
        // Deleting the window after its loop has ended must not send a second notice, which the
        // count below would show.
        scene.dlg.reset();
        EXPECT_EQ(assistant.Requests(), 1) << ways[way];
    }
}

// The other program's side of the shared image text: its object, its
// window "Image", and its request through the window's socket.
class SharedImage {
public:
    // An object left by an earlier run would make the first request find one, where the test
    // expects none.
    SharedImage() { ::shm_unlink(kImageMappingName); }
    ~SharedImage() { ::shm_unlink(kImageMappingName); }
    // Unlinks the old name and creates a new object under it; a program that still has the old one
    // open keeps the old memory. The fill is not zero, so a missing NUL or a write beyond the text
    // shows.
    void Make(off_t size, char fill = 'x')
    {
        ::shm_unlink(kImageMappingName);
        const int fd = ::shm_open(kImageMappingName, O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        if (size > 0) {
            std::string bytes(static_cast<size_t>(size), fill);
            ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        }
        ::close(fd);
    }
    // Returns the whole object by its real size, with what follows the NUL, so that callers can
    // see untouched bytes.
    std::string Read() const
    {
        const int fd = ::shm_open(kImageMappingName, O_RDONLY, 0);
        struct stat st {};
        ::fstat(fd, &st);
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        if (!bytes.empty())
            (void)!::pread(fd, bytes.data(), bytes.size(), 0);
        ::close(fd);
        return bytes;
    }
};

// A request through the window's socket, as the other program sends it.
platform::LocalSendResult Ask(const std::wstring& title)
{
    // The window that answers lives on this thread, so events are processed while waiting; a plain
    // send would block the answer it waits for.
    return testsupport::SendWhilePumping(title, WM_SHARE_IMAGE_PATH, 0, 0, 2000ms);
}

TEST_F(MainWindowTest, SharedImageTextGoesIntoTheOtherProgramsObject)
{
    DocumentCamera();
    ASSERT_TRUE(Start());
    const std::wstring title = dlg->windowTitle().toStdWString();
    SharedImage other;
    FakeLocalWindow image(L"Image", 0);
    // Notices are posted, so they may arrive after the request has returned.
    const auto noticesReach = [&](int n) { return PumpUntil([&] { return image.Requests() >= n; }, 2s); };

    // No object: 2, nothing posted; the next request tries again.
    EXPECT_EQ(Ask(title).result, 2);
    EXPECT_EQ(dlg->mappingHandle, -1);

    sharedImageText = L"/home/u/Pagewright/页面0001.jpg";
    other.Make(4096);
    const platform::LocalSendResult r = Ask(title);
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.result, 0);
    const std::string written = "/home/u/Pagewright/页面0001.jpg";
    EXPECT_EQ(other.Read().substr(0, written.size() + 1), written + '\0');
    ASSERT_TRUE(noticesReach(1));
    EXPECT_EQ(image.LastRequest(), platform::EncodeLocalRequest(WM_IMAGE_PATH_READY, 0, 0));
    EXPECT_EQ(dlg->mappingView, nullptr) << "the view goes after each request";

    // A shorter text leaves no tail of the longer one.
    sharedImageText = L"a.jpg";
    EXPECT_EQ(dlg->OnShareImagePath(0, 0), 0);
    EXPECT_EQ(std::string(other.Read().c_str()), "a.jpg");
    ASSERT_TRUE(noticesReach(2));

    // Long texts stop at 255 bytes, at a character boundary.
    sharedImageText = std::wstring(84, L'页') + L"zz";  // 252 bytes, then 2
    EXPECT_EQ(dlg->OnShareImagePath(0, 0), 0);
    EXPECT_EQ(std::strlen(other.Read().c_str()), 254u);
    sharedImageText = std::wstring(85, L'页');  // 255 bytes exactly
    EXPECT_EQ(dlg->OnShareImagePath(0, 0), 0);
    EXPECT_EQ(std::strlen(other.Read().c_str()), 255u);
    // 86 characters make 258 bytes, so the last one is dropped whole and 85 remain, 255 bytes.
    sharedImageText = std::wstring(86, L'页');
    EXPECT_EQ(dlg->OnShareImagePath(0, 0), 0);
    EXPECT_EQ(std::strlen(other.Read().c_str()), 255u);

    // A 10-byte object: 9 bytes of text and the NUL, nothing past its end.
    other.Make(10);
    sharedImageText = L"abcdefghijklmnop";
    EXPECT_EQ(dlg->OnShareImagePath(0, 0), 0);
    EXPECT_EQ(other.Read(), std::string("abcdefghi\0", 10));
    sharedImageText = L"页页页页";  // 12 bytes: three characters fit
    EXPECT_EQ(dlg->OnShareImagePath(0, 0), 0);
    EXPECT_EQ(std::string(other.Read().c_str()), "页页页");

    // The other program makes its object anew: the text goes into the new one.
    ASSERT_TRUE(noticesReach(7));
    // Seven requests have succeeded so far, one through the socket and six direct calls, each with
    // one notice.
    other.Make(64, 'y');
    sharedImageText = L"new.jpg";
    EXPECT_EQ(dlg->OnShareImagePath(0, 0), 0);
    // Seven bytes of text and the NUL; the y after them is the fill, so nothing is written past
    // the NUL.
    EXPECT_EQ(other.Read().substr(0, 9), std::string("new.jpg\0y", 9));
    ASSERT_TRUE(noticesReach(8));

    // Size 0: no view, nothing posted, and the object is looked up again next time.
    other.Make(0);
    EXPECT_EQ(dlg->OnShareImagePath(0, 0), 0);
    EXPECT_EQ(dlg->mappingHandle, -1);
    // The condition never holds, so this only gives a wrongly sent notice 300 ms to arrive before
    // the count.
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(image.Requests(), 8);
    // The object gone: 2 again.
    ::shm_unlink(kImageMappingName);
    EXPECT_EQ(dlg->OnShareImagePath(0, 0), 2);

    // Other messages through the socket are dropped unanswered.
    const platform::LocalSendResult other2 =
        testsupport::SendWhilePumping(title, WM_ASSISTANT_EXIT, 0, 0, 1000ms);
    // windowFound tells a dropped message from a window that was not there.
    EXPECT_TRUE(other2.windowFound);
    EXPECT_FALSE(other2.answered);

    // The socket goes with the window.
    dlg->DestroyWindow();
    EXPECT_FALSE(platform::SendLocalMessage(title, WM_SHARE_IMAGE_PATH, 0, 0, 300ms).windowFound);
}

} // namespace
} // namespace fakes
