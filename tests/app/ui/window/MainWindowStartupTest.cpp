/*
 * Starts the main window under many arrangements and checks what start-up makes of them: the mode
 * and controls it settles on, the message it shows when it has to end the program, and what the
 * settings file holds afterwards. A scene is filled with cameras, scripts and settings first,
 * since Make() or Start() builds the window from it. Failing starts run through DoModal(), which
 * returns by itself; the others look at the live window after start-up. Tables use a fresh scene
 * for each row, so nothing saved by one reaches the next.
 */
#include <algorithm>
#include <filesystem>
#include <functional>

#include <QLabel>
#include <QSlider>

#include "app/KilledRecordings.h"
#include "app/MainTexts.h"
#include "app/ui/controls/MyComboBox.h"
#include "app/ui/MainWindowFixture.h"
#include "support/FakeLocalWindow.h"
#include "platform/TextCodec.h"
#include "support/ToolRun.h"

using testsupport::FakeLocalWindow;

namespace fakes {
namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

int Count(const std::vector<std::string>& log, const std::string& entry)
{
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// Loads the texts from the program's own table, so the tests follow it when a wording changes.
MessageTexts Texts(int language)
{
    MessageTexts t;
    LoadMessageTexts(language, t);
    return t;
}

// Start-ups that end the program: the message shown, and the window closing
// on its own with "Sys.ini" saved on the way out.
TEST_F(MainWindowTest, StartupFailuresShowTheirMessageAndSaveOnTheWayOut)
{
    struct Case {
        const char* name;
        // Runs on the scene before Make(), while cameras, scripts and files can still be changed.
        std::function<void(MainWindowScene&)> arrange;
        std::wstring text;  // empty: no message at all
        std::wstring caption;
        unsigned icon;
    };
    const MessageTexts t = Texts(0);
    const Case cases[] = {
        {"no camera in any slot", [](MainWindowScene&) {}, t.noMatchingCamera, L"错误", 0},
        {"camera server answers 50",
         [](MainWindowScene& f) {
             f.DocumentCamera();
             // A local window under the server's name that answers 50. The scene owns it, so it is
             // still there when start-up asks.
             f.server = std::make_unique<FakeLocalWindow>(L"CorvilServer", 50);
         },
         t.cameraBusy, L"", MB_ICONWARNING},
        {"camera server silent",
         [](MainWindowScene& f) {
             f.DocumentCamera();
             // No answer at all ends like the answer 50: the camera counts as busy.
             f.server = std::make_unique<FakeLocalWindow>(L"CorvilServer", std::nullopt);
         },
         t.cameraBusy, L"", MB_ICONWARNING},
        {"no display mode runs",
         [](MainWindowScene& f) {
             f.DocumentCamera();
             f.factory->scripts[kDocVid].showVideo = {E_FAIL};
         },
         t.noCamera, L"", MB_ICONWARNING},
        {"no data.dat",
         [](MainWindowScene& f) {
             f.DocumentCamera();
             // This start ends without a message, which the empty text below stands for.
             std::filesystem::remove(f.root.path() / "module" / "data.dat");
         },
         L"", L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in its own folders.
        auto f = std::make_unique<MainWindowScene>();
        c.arrange(*f);
        f->Make();
        // Loading wrote the file; removed once start-up ended, it must come back at exit.
        QObject::connect(f->dlg.get(), &CLumicorDlg::startupFinished,
                         [path = f->IniPath()] { std::filesystem::remove(path); });
        EXPECT_EQ(f->dlg->DoModal(), 0);
        // Nobody closes the window here, so DoModal() returning and this flag show that start-up
        // itself asked for the end.
        EXPECT_TRUE(f->dlg->QuitRequested());
        EXPECT_TRUE(std::filesystem::exists(f->IniPath()));
        if (c.text.empty()) {
            EXPECT_TRUE(f->notifier.shown.empty());
        } else {
            ASSERT_EQ(f->notifier.shown.size(), 1u);
            EXPECT_EQ(f->notifier.shown[0].text, c.text);
            EXPECT_EQ(f->notifier.shown[0].caption, c.caption);
            // 0xF0 keeps the icon bits of the message box flags: 0x30 is the warning icon, 0 a box
            // without one.
            EXPECT_EQ(f->notifier.shown[0].flags & 0xF0, c.icon);
        }
    }
}

TEST_F(MainWindowTest, FailedStartupWritesBackNothingItNeverLoaded)
{
    // A start that fails early has not yet carried these values to the controls. Saving the
    // controls' state at exit would then replace them, so they must come out as they went in.
    const std::string ini = "[FILE]\nPREFIX=TXT\nTypeofImageName=2\n[IMAGE]\nINDEX=41\n"
                            "[OTHER]\nROTATION=270\nRECOGNIZE=TRUE\n";
    const struct {
        const char* name;
        std::function<void(MainWindowScene&)> arrange;
    } cases[] = {
        {"camera unplugged", [](MainWindowScene&) {}},
        {"camera server holds the camera",
         [](MainWindowScene& f) {
             f.DocumentCamera();
             f.server = std::make_unique<FakeLocalWindow>(L"CorvilServer", 50);
         }},
        {"no display mode runs",
         [](MainWindowScene& f) {
             f.DocumentCamera();
             f.factory->scripts[kDocVid].showVideo = {E_FAIL};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = std::make_unique<MainWindowScene>();
        f->WriteIni(ini);
        c.arrange(*f);
        f->Make();
        EXPECT_EQ(f->dlg->DoModal(), 0);
        const std::string saved = f->Ini();
        // The newlines around an entry make the whole line match, so INDEX=41 is not found in
        // INDEX=410.
        for (const char* kept : {"\nPREFIX=TXT\n", "\nTypeofImageName=2\n", "\nINDEX=41\n", "\nROTATION=270\n",
                                 "\nRECOGNIZE=TRUE\n"})
            EXPECT_TRUE(Contains(saved, kept)) << kept;
        EXPECT_EQ(f->notifier.shown.size(), 1u) << "the start-up's message alone";
    }
}

TEST_F(MainWindowTest, CameraServerThatAnswers51OrIsAbsentLetsStartupGoOn)
{
    struct Case {
        const char* name;
        std::function<void(MainWindowScene&)> arrange;
    };
    // 50 and silence stop the start, 51 does not. A socket left behind with nobody listening
    // counts as no server, not as one that keeps silent.
    const Case cases[] = {
        {"answers 51", [](MainWindowScene& f) { f.server = std::make_unique<FakeLocalWindow>(L"CorvilServer", 51); }},
        {"absent", [](MainWindowScene&) {}},
        {"stale socket", [](MainWindowScene&) { FakeLocalWindow::MakeStale(L"CorvilServer"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = std::make_unique<MainWindowScene>();
        f->DocumentCamera();
        c.arrange(*f);
        EXPECT_TRUE(f->Start());
        EXPECT_FALSE(f->dlg->QuitRequested());
        EXPECT_TRUE(f->notifier.shown.empty());
        EXPECT_EQ(f->dlg->settings.DeviceMode, 0);
        ASSERT_TRUE(f->dlg->docCamera);
        EXPECT_TRUE(f->Fake(f->dlg->docCamera)->running);
        if (f->server) {
            // One question is enough; start-up must not ask the server again.
            EXPECT_EQ(f->server->Requests(), 1);
        }
    }
}

TEST_F(MainWindowTest, StillPinRefusedIsRetriedWithoutItAndStaysOff)
{
    WriteIni("[IMAGE]\nCHANNELS=true\n[Camera]\nStillCapture=true\n");
    DocumentCamera();
    // Results are handed out call by call: the first display fails, the second succeeds.
    factory->scripts[kDocVid].showVideo = {E_FAIL, S_OK};
    EXPECT_TRUE(Start());
    FakeController* doc = Fake(dlg->docCamera);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Count(doc->calls, "ShowVideo 3C4D still"), 1);
    // Entries are compared whole, so the one ending in still is not counted here. Together the two
    // counts show one attempt with the still pin and one without.
    EXPECT_EQ(Count(doc->calls, "ShowVideo 3C4D"), 1);
    EXPECT_FALSE(dlg->settings.CHANNELS);
    EXPECT_FALSE(dlg->settings.StillCapture);
    EXPECT_EQ(dlg->settings.DeviceMode, 0);
    dlg->DestroyWindow();
    // Switched off in the file too, so the refusal outlasts this run.
    EXPECT_TRUE(Contains(Ini(), "CHANNELS=false"));
}

TEST_F(MainWindowTest, The0AC8CameraThatFailsGets2048x1536MjpgAndKeepsIt)
{
    DocumentCamera();
    // Changes the camera DocumentCamera() has just plugged in, so that call has to come first. The
    // factory lists the device under both ids, while the script goes by the vid alone.
    device->doc.vid = L"0AC8";
    device->doc.pid = L"3421";
    device->doc.model0AC8 = true;
    factory->devices[L"0AC8:3421"] = 1;
    factory->scripts[L"0AC8"].showVideo = {E_FAIL, S_OK};
    EXPECT_TRUE(Start());
    FakeController* doc = Fake(dlg->docCamera);
    ASSERT_TRUE(doc);
    const std::vector<std::string>& calls = doc->calls;
    // The search for the MJPG call begins at the new size, so a SetMJPGMode before it would not
    // pass for the fallback's.
    const auto fallback = std::find(calls.begin(), calls.end(), "SetResolution 2048x1536");
    ASSERT_NE(fallback, calls.end());
    EXPECT_NE(std::find(fallback, calls.end(), "SetMJPGMode 1"), calls.end());
    EXPECT_EQ(dlg->settings.MJPGMODE, 1);
    EXPECT_EQ(dlg->settings.DocCamera.FrameWidth, 2048);
    EXPECT_EQ(dlg->settings.DocCamera.FrameHeight, 1536);
    dlg->DestroyWindow();
    EXPECT_TRUE(Contains(Ini(), "DocCamWidth=2048"));
    EXPECT_TRUE(Contains(Ini(), "DocCamHeight=1536"));
}

TEST_F(MainWindowTest, CameraModuleDocumentCameraIsNamedByItsAddress)
{
    device->doc = {100, L"", L"", L"192.168.1.20", 64, 48, false, false};
    // Without vid and pid the address is the key, for the script as for the controller's ids.
    factory->scripts[L"192.168.1.20"].cameraControls[4] = {1, 100, 1, 50, 3};
    EXPECT_TRUE(Start());
    FakeController* doc = Fake(dlg->docCamera);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->sourceKind, kSourceCameraModule);
    EXPECT_EQ(doc->ids.first, L"192.168.1.20");
    EXPECT_EQ(dlg->settings.DeviceMode, 0);
    // A module camera of the document slot leaves the other slots without controllers.
    EXPECT_FALSE(dlg->portraitCamera);
}

TEST_F(MainWindowTest, ConfiguredSizeIsCappedByTheModel)
{
    struct Case {
        int type;
        int width, height;
        std::string expected;
    };
    // For type 5 the width alone decides. 4608 exceeds 4160, so both sides change, to 4160x3120; a
    // width of exactly 4160 passes, and the height of 3456 is kept although it is above 3120.
    const Case cases[] = {
        {5, 4608, 3456, "SetResolution 4160x3120"},
        {5, 4160, 3456, "SetResolution 4160x3456"},  // the width is within the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto f = std::make_unique<MainWindowScene>();
        f->WriteIni("[IMAGE]\nDocCamWidth=" + std::to_string(c.width) + "\nDocCamHeight=" + std::to_string(c.height) +
                    "\n");
        f->DocumentCamera(c.type);
        // Only the set-up matters: the settle wait of width / 2 ms is not waited for.
        f->Make();
        f->dlg->OnInitDialog();
        EXPECT_EQ(Count(f->Fake(f->dlg->docCamera)->calls, c.expected), 1);
        f->dlg->DestroyWindow();
    }
}

TEST_F(MainWindowTest, WithoutDocumentCameraThePortraitShowsAndExposureIsOff)
{
    WriteIni("[IMAGE]\nCUTPAGETYPE=1\n");
    PortraitCamera();
    EXPECT_TRUE(Start());
    EXPECT_FALSE(dlg->docCamera);
    EXPECT_EQ(dlg->settings.DeviceMode, 1);
    EXPECT_TRUE(Fake(dlg->portraitCamera)->shown);
    EXPECT_FALSE(dlg->Control(CLumicorDlg::IDC_EXPOSURE_SLIDER)->isEnabled());
    EXPECT_FALSE(dlg->Control(CLumicorDlg::IDC_AUTO_EXPOSURE)->isEnabled());
    // The file asks for auto trim, which is not offered in the portrait camera's mode, so start-up
    // sets it to 0.
    EXPECT_EQ(dlg->settings.CUTPAGETYPE, 0);
}

TEST_F(MainWindowTest, OutputModeChecksRotationAndTrimAreRestored)
{
    WriteIni("[IMAGE]\nPDFORTIF=2\nCUTPAGETYPE=1\n[OTHER]\nROTATION=270\n");
    DocumentCamera();
    EXPECT_TRUE(Start());
    EXPECT_TRUE(dlg->IsChecked(CLumicorDlg::IDC_SAVE_PDF));
    EXPECT_FALSE(dlg->IsChecked(CLumicorDlg::IDC_SAVE_TIF));
    FakeController* doc = Fake(dlg->docCamera);
    // One call straight to 270, not three turns of 90; the count by prefix below rules out any
    // other angle on the way.
    EXPECT_EQ(Count(doc->calls, "SetRotation 270"), 1);
    EXPECT_EQ(std::count_if(doc->calls.begin(), doc->calls.end(),
                            [](const std::string& s) { return s.rfind("SetRotation", 0) == 0; }),
              1);
    EXPECT_EQ(dlg->docRotation, 270);
    EXPECT_TRUE(dlg->IsChecked(CLumicorDlg::IDC_AUTO_TRIM));
    EXPECT_TRUE(doc->autoCut);
    dlg->DestroyWindow();
    EXPECT_TRUE(Contains(Ini(), "ROTATION=270"));
}

TEST_F(MainWindowTest, AutomaticExposureAtStartupSelectsItAboveTheRange)
{
    struct Case {
        const char* ini;
        bool sliderEnabled;
        bool autoChecked;
        std::string written;
    };
    // The automatic row writes 0 to the camera, yet the slider and exposureValue stay at -5 in
    // both rows: the manual value survives while automatic exposure is on.
    const Case cases[] = {
        {"[Camera]\nAutoExposure=true\nExposure=-5\n", false, true, "SetCameraControl 4 0"},
        {"[Camera]\nAutoExposure=false\nExposure=-5\n", true, false, "SetCameraControl 4 -5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        auto f = std::make_unique<MainWindowScene>();
        f->WriteIni(c.ini);
        f->DocumentCamera();
        f->Start();
        EXPECT_EQ(f->dlg->Control(CLumicorDlg::IDC_EXPOSURE_SLIDER)->isEnabled(), c.sliderEnabled);
        EXPECT_EQ(f->dlg->IsChecked(CLumicorDlg::IDC_AUTO_EXPOSURE), c.autoChecked);
        EXPECT_EQ(Count(f->Fake(f->dlg->docCamera)->calls, c.written), 1);
        EXPECT_EQ(f->dlg->exposureSlider->value(), -5);
        EXPECT_EQ(f->dlg->exposureSlider->minimum(), -13);
        EXPECT_EQ(f->dlg->exposureValue, -5);
    }
}

TEST_F(MainWindowTest, CameraWithoutExposureRangeLeavesTheControlsOff)
{
    DocumentCamera();
    // With no control ranges scripted, the camera has no exposure limits to give the slider.
    factory->scripts[kDocVid].cameraControls.clear();
    EXPECT_TRUE(Start());
    EXPECT_FALSE(dlg->Control(CLumicorDlg::IDC_EXPOSURE_SLIDER)->isEnabled());
    EXPECT_FALSE(dlg->Control(CLumicorDlg::IDC_AUTO_EXPOSURE)->isEnabled());
}

TEST_F(MainWindowTest, VisibleButEmptyCopyrightIsBlankOnlyInLanguage0)
{
    ASSERT_TRUE(testsupport::ToolBuilt("make_branding"));
    // The position is the language number: CN is 0, CNT 1 and EN 2.
    const std::string words[] = {"CN", "CNT", "EN"};
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(language);
        auto f = std::make_unique<MainWindowScene>();
        f->WriteIni("[Language]\nCurrent=" + words[language] + "\n");
        const std::string file = (f->root.path() / "module" / "data.dat").string();
        std::filesystem::remove(file);
        ASSERT_EQ(testsupport::RunTool("make_branding", "--out '" + file + "'").exitCode, 0);
        f->DocumentCamera();
        f->Start();
        EXPECT_EQ(f->dlg->settings.Language, language);
        auto* line = static_cast<QLabel*>(f->dlg->Control(IDC_COPYRIGHT));
        // isHidden() asks for the label's own state, so it works even if the window is not on
        // screen, where isVisible() would be false.
        EXPECT_FALSE(line->isHidden());
        // An empty branding text is still a text in language 0 and blanks the line; languages 1
        // and 2 keep the template.
        EXPECT_EQ(line->text(),
                  language == 0 ? QString() : QString::fromWCharArray(CLumicorDlg::kCopyrightTemplateText));
    }
}

TEST_F(MainWindowTest, NamingStateComesFromTheSettings)
{
    WriteIni("[FILE]\nTypeofImageName=0\nPREFIX=txt\nPRECHOOSE=IMG|TXT|JPG\n[IMAGE]\nINDEX=41\n");
    DocumentCamera();
    EXPECT_TRUE(Start());
    EXPECT_EQ(dlg->namingType, 0);
    EXPECT_EQ(dlg->counter, 41u);
    EXPECT_TRUE(dlg->IsChecked(CLumicorDlg::IDC_FIXED_PREFIX));
    EXPECT_TRUE(dlg->Control(CLumicorDlg::IDC_COUNTER)->isEnabled());
    // Found without regard to case, as the list box finds it.
    EXPECT_EQ(dlg->prefixCombo->currentIndex(), 1);
    // Three entries from PRECHOOSE and the closing one with the dots.
    EXPECT_EQ(dlg->prefixCombo->count(), 4);
    EXPECT_EQ(dlg->prefixCombo->itemText(3), QStringLiteral("..."));
    // The matched entry is TXT, but the spelling from the file is kept.
    EXPECT_EQ(dlg->prefixCombo->current, L"txt");
}

// Recordings a killed run left hidden in the recording folders (the
// captures' folder and its day folders) are visible after the start, each
// under a free name beside the file it was to replace, and one message in
// the window's language names them all; the next start says nothing.
TEST_F(MainWindowTest, KilledRecordingsAreGivenANameAndToldOnceAtTheStart)
{
    const std::string clips = root.str() + "/clips";
    std::filesystem::create_directories(clips + "/20240102");
    // take.mp4 and take (1).mp4 are both in use, so the killed take has to become take (2).mp4.
    // The part after the ~ in a hidden name is the name it was recorded for.
    testsupport::WriteFileBytes(clips + "/take.mp4", "an older take");
    testsupport::WriteFileBytes(clips + "/take (1).mp4", "someone's");
    testsupport::WriteFileBytes(clips + "/.lmcAAAAAA~take.mp4", "fragments of a killed take");
    // No REC00003.asf stands here, yet the recovered clip is named REC00003 (1).asf: the plain
    // name is not used even when it is free.
    testsupport::WriteFileBytes(clips + "/20240102/.lmcBBBBBB~REC00003.asf", "packets of a killed clip");
    testsupport::WriteFileBytes(clips + "/20240102/.lmcCCCCCC~photo.jpg", "not a recording");
    WriteIni("[FILE]\nFOLDPATH=" + clips + "\n[IMAGE]\nDATEFOLDER=1\n[Language]\nCurrent=EN\n");
    DocumentCamera();
    EXPECT_TRUE(Start());

    // Contents are compared as well as names, since a rename onto an existing file would lose it
    // while the name still looks right.
    EXPECT_EQ(testsupport::ReadFileBytes(clips + "/take (2).mp4"), "fragments of a killed take");
    EXPECT_EQ(testsupport::ReadFileBytes(clips + "/take.mp4"), "an older take");
    EXPECT_EQ(testsupport::ReadFileBytes(clips + "/take (1).mp4"), "someone's");
    EXPECT_EQ(testsupport::ReadFileBytes(clips + "/20240102/REC00003 (1).asf"), "packets of a killed clip");
    EXPECT_FALSE(std::filesystem::exists(clips + "/.lmcAAAAAA~take.mp4"));
    EXPECT_FALSE(std::filesystem::exists(clips + "/20240102/.lmcBBBBBB~REC00003.asf"));
    EXPECT_TRUE(std::filesystem::exists(clips + "/20240102/.lmcCCCCCC~photo.jpg")) << "no recording";

    int told = 0;
    for (const auto& box : notifier.shown) {
        if (box.text.find(L"A recording did not end normally") == std::wstring::npos)
            continue;
        ++told;
        // One box lists both files, the recording folder before its day folder, with full paths
        // divided by line breaks.
        EXPECT_EQ(box.text, L"A recording did not end normally when the program last ran; what was recorded is "
                            L"saved as:\r\n" +
                                platform::Utf8ToWide(clips) + L"/take (2).mp4\r\n" + platform::Utf8ToWide(clips) +
                                L"/20240102/REC00003 (1).asf");
        EXPECT_EQ(box.flags, unsigned{MB_OK | MB_ICONINFORMATION});
    }
    EXPECT_EQ(told, 1);

    // Nothing is left hidden for a later start to tell again.
    EXPECT_TRUE(RecoverKilledRecordings(dlg->GetSettings()).empty());
}

} // namespace
} // namespace fakes
