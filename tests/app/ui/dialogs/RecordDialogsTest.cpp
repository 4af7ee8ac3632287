// The recording dialog and the recording settings on a fake engine library
// and a fake camera; modal runs are driven by timers.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/ui/controls/Label.h"
#include "app/ui/dialogs/CVideoToFile.h"
#include "app/ui/dialogs/RecordSetting.h"
#include "app/ui/FakeCameras.h"
#include "platform/Clock.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

namespace fakes {
namespace {

// Opens the fake engine library and looks up its control functions by name. dlopen gives one
// loaded copy per file, so what is set here also holds for a recorder that loads the library from
// the same folder. The pointers are valid until the destructor closes the handle.
struct FakeEngineControls {
    FakeEngineControls()
    {
        handle = dlopen(FAKE_ENCODRA_FOLDER "/libEncodra.so", RTLD_NOW);
        log = reinterpret_cast<const char* (*)()>(dlsym(handle, "FakeEncodra_Log"));
        reset = reinterpret_cast<void (*)(int, const char*, const wchar_t*)>(dlsym(handle, "FakeEncodra_Reset"));
        setEnd = reinterpret_cast<void (*)(int, int)>(dlsym(handle, "FakeEncodra_SetEnd"));
        params = reinterpret_cast<void (*)(int*)>(dlsym(handle, "FakeEncodra_Params"));
        setKept = reinterpret_cast<void (*)(int)>(dlsym(handle, "FakeEncodra_SetKept"));
        // Each test thus begins with a start that succeeds, two encoders and three audio inputs.
        // Both lists are deliberately unsorted, which the sorting test relies on.
        reset(0, "libx264|h264_nvenc", L"mic B|Line in|alpha");
    }
    ~FakeEngineControls() { dlclose(handle); }
    void* handle;
    const char* (*log)();
    // Takes the result of the engine's start, then the encoder names and the audio input names,
    // each list parted by "|". It also empties the log, so a test that compares the whole log
    // calls it first.
    void (*reset)(int, const char*, const wchar_t*);
    void (*setEnd)(int state, int stopResult);
    // Fills an array of five ints that the caller provides. The tests read the width at index 1,
    // the height at 2 and the bit rate at 3.
    void (*params)(int* fpsWidthHeightBitRateAudio);
    // With 1 the recording is kept as "rec (1).mp4" beside the file of its name; with 0 nothing is
    // kept beside it.
    void (*setKept)(int n);
};

// Finds a button by its object name, "button" and the number, and gives null if there is none. In
// the recording dialog 1 starts, 2 stops or cancels, 1154 opens the audio settings and 1155 the
// recording settings.
QPushButton* Button(QWidget* dialog, int id)
{
    return dialog->findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

// Keeps the order of the list, so a comparison checks the sorting as well as the entries.
QStringList Items(QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// Qt's warnings while a test installs NoteQtMessage.
std::vector<QString> g_qtMessages;
// A Qt message handler is a plain function pointer and can carry no state, hence the global list
// it adds to.
void NoteQtMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_qtMessages.push_back(text);
}

// Sends the key straight to the widget and returns after it was handled, so no keyboard focus is
// needed and the effect can be checked on the next line.
void PressEscape(QWidget* w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// Shares one fake camera, one fake engine and one recording notifier between the cases of a test.
// Loops over cases must therefore clear or set again whatever an earlier case left in them.
class RecordDialogsTest : public ::testing::Test {
protected:
    RecordDialogsTest() : controller(std::make_shared<FakeController>(0, &scripts, &calls)) {}

    // Builds a dialog that can start at once: size, input, encoder, path and camera are all given,
    // and a test takes away or changes what it is about. Format 3 is MP4 and goes to the engine
    // library, 0 goes to the camera. Languages are 0 for simplified Chinese, 1 for traditional
    // Chinese and 2 for English. The path ends in .mp4 for either format.
    std::unique_ptr<CCVideoToFile> Dialog(int format, int language = 0)
    {
        auto d = std::make_unique<CCVideoToFile>(nullptr, 640, 480, language, FAKE_ENCODRA_FOLDER);
        d->settings.VDO_FORMAT = format;
        d->settings.Audio = L"Line in";
        d->settings.Decoder = L"libx264";
        d->outputPath = folder.path().wstring() + L"/rec.mp4";
        d->camera = controller;
        return d;
    }

    FakeEngineControls engine;
    // The controller is given the addresses of scripts and calls, so both are declared before it
    // and destroyed after it.
    std::map<std::wstring, CameraScript> scripts;
    std::vector<std::string> calls;
    std::shared_ptr<FakeController> controller;
    // Collects the boxes in shown instead of putting them up, so a start that fails does not block
    // the test.
    testsupport::RecordingNotifier notifier;
    testsupport::TempDir folder;
};

// With both missing, just the box about the audio input appears, so the input is checked before
// the encoder. The empty log shows that the engine was not asked to record.
TEST_F(RecordDialogsTest, Mp4NeedsAnAudioInputFirstThenAnEncoder)
{
    struct Case {
        const char* name;
        std::wstring audio, decoder, box;
    };
    const Case cases[] = {
        {"neither", L"", L"", L"未指定音频输入设备！"},
        {"no audio input", L"", L"libx264", L"未指定音频输入设备！"},
        {"no encoder", L"Line in", L"", L"未指定编码器！"},
    };
    for (const Case& c : cases) {
        auto d = Dialog(3);
        d->settings.Audio = c.audio;
        d->settings.Decoder = c.decoder;
        notifier.shown.clear();
        // The engine has to offer nothing here: with entries in its lists, an empty setting would
        // be filled from them and the recording would start.
        engine.reset(0, "", L"");
        d->OnBnClickedStart();
        ASSERT_EQ(notifier.shown.size(), 1u) << c.name;
        EXPECT_EQ(notifier.shown[0].text, c.box) << c.name;
        EXPECT_EQ(notifier.shown[0].caption, L"错误") << c.name;
        EXPECT_EQ(std::string(engine.log()), "") << c.name;
        EXPECT_FALSE(d->Recording()) << c.name;
    }
}

// A setting never chosen (a new set-up) is what the recording settings show
// for it: the start records with those, and says nothing.
TEST_F(RecordDialogsTest, ASettingNeverChosenIsTheOneTheSettingsShow)
{
    struct Case {
        const char* name;
        std::wstring audio, decoder;
    };
    const Case cases[] = {
        {"fresh settings", L"", L""},
        {"no audio input chosen", L"", L"libx264"},
        {"no encoder chosen", L"Line in", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Dialog(3);
        d->settings.Audio = c.audio;
        d->settings.Decoder = c.decoder;
        notifier.shown.clear();
        // The engine names "mic B" and "libx264" first, while "default" and "h264_nvenc" are
        // expected. Simply taking the engine's first entry would fail the test.
        engine.reset(0, "libx264|h264_nvenc", L"mic B|default|Line in");
        // What the settings dialog shows for them, unchanged.
        CRecordSetting shown(&d->Engine());
        // The settings dialog gets a copy and is set up without being run, so d's own settings
        // stay empty where nothing was chosen.
        shown.settings = d->settings;
        shown.OnInitDialog();
        const std::string audio = shown.AudioList()->currentText().toStdString();
        const std::string encoder = shown.EncoderList()->currentText().toStdString();
        EXPECT_EQ(audio, c.audio.empty() ? "default" : "Line in");
        EXPECT_EQ(encoder, c.decoder.empty() ? "h264_nvenc" : "libx264");

        d->OnBnClickedStart();
        EXPECT_EQ(notifier.shown.size(), 0u);
        ASSERT_TRUE(d->Recording());
        const std::string log = engine.log();
        // The newline is part of the search, so a longer name that merely begins the same does not
        // match.
        EXPECT_NE(log.find("SetAudioDevice " + audio + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("SetVideoCodec " + encoder + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("StartEncode "), std::string::npos) << log;
        EXPECT_EQ(d->settings.Audio, c.audio) << "still never chosen";
        EXPECT_EQ(d->settings.Decoder, c.decoder);
    }
}

// Runs each way a start can fail and expects exactly one box, in the dialog's language, and a
// dialog from which the user can try again: not recording, not settling and with the start button
// enabled.
TEST_F(RecordDialogsTest, EveryFailedStartIsToldInTheLanguageAndTheDialogStaysReady)
{
    struct Case {
        const char* name;
        int format;
        int result;          // the engine's start, or the camera's
        bool engine;         // the engine library is there
        int language;
        std::wstring box;    // %1: the file
    };
    const Case cases[] = {
        {"no audio input opens", 3, 1, true, 0, L"打开录音设备失败，请检查！\r\n视频录制失败！"},
        {"no sound, or no file", 3, -2, true, 0,
         L"录音设备采集失败，或无法创建录像文件，请检查！\r\n视频录制失败！\r\n%1"},
        {"no audio library", 3, -1, true, 2,
         L"The audio library libSonalink.so is missing, so MP4 cannot be recorded.\r\nThe recording failed!"},
        {"no engine", 3, 0, false, 1, L"找不到錄影元件 libEncodra.so，無法錄製 MP4。\r\n視訊錄製失敗！"},
        {"the camera refuses", 0, E_FAIL, true, 2,
         L"The recording could not be started, please check the camera and the folder!\r\n%1"},
    };
    const std::wstring captions[] = {L"错误", L"錯誤", L"Error"};
    g_qtMessages.clear();
    // Qt warns through this handler when QString::arg finds no place marker left in a text. Two of
    // the MP4 texts and the one for the missing engine have no %1, so filling in the path
    // regardless would show up here.
    const QtMessageHandler previous = qInstallMessageHandler(NoteQtMessage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's result belongs to whichever part records: for MP4 the camera succeeds and the
        // engine gets the result below, for format 0 it is the other way round.
        scripts[L""].startRecord = c.format == 3 ? S_OK : c.result;
        std::unique_ptr<CCVideoToFile> d;
        if (c.engine) {
            d = Dialog(c.format, c.language);
        } else {
            // The temporary folder holds no engine library, which makes the engine missing. The
            // rest is set as Dialog() does it.
            d = std::make_unique<CCVideoToFile>(nullptr, 640, 480, c.language, folder.str());
            d->settings.VDO_FORMAT = c.format;
            d->settings.Audio = L"Line in";
            d->settings.Decoder = L"libx264";
            d->outputPath = folder.path().wstring() + L"/rec.mp4";
            d->camera = controller;
        }
        d->OnInitDialog();
        engine.reset(c.format == 3 ? c.result : 0, "", L"");
        notifier.shown.clear();
        d->OnBnClickedStart();
        ASSERT_EQ(notifier.shown.size(), 1u);
        std::wstring box = c.box;
        // Not every text names the file, so the marker is replaced only where it is found.
        if (const size_t at = box.find(L"%1"); at != std::wstring::npos)
            box.replace(at, 2, d->outputPath);
        EXPECT_EQ(notifier.shown[0].text, box);
        EXPECT_EQ(notifier.shown[0].caption, captions[c.language]);
        EXPECT_FALSE(d->Recording());
        EXPECT_TRUE(Button(d.get(), 1)->isEnabled());
        EXPECT_FALSE(d->Settling());
    }
    // The handler applies to the whole process, so the previous one is put back before other tests
    // run.
    qInstallMessageHandler(previous);
    // A text that names no file is shown as it is.
    for (const QString& message : g_qtMessages)
        EXPECT_FALSE(message.contains(QStringLiteral("QString::arg"))) << message.toStdString();
}

// The settings may name no size for a camera (none known yet): the camera's
// own size is recorded, as MP4 does.
TEST_F(RecordDialogsTest, WithoutASizeTheCamerasOwnIsRecorded)
{
    scripts[L""].width = 1280;
    scripts[L""].height = 720;
    // A width of 0 and a height of -1 both count as no size; the 1280 x 720 set for the camera has
    // to take their place.
    auto d = std::make_unique<CCVideoToFile>(nullptr, 0, -1, 0, FAKE_ENCODRA_FOLDER);
    d->settings.VDO_FORMAT = 0;
    d->settings.fps = 15;
    d->settings.BitRate = 115200;
    d->outputPath = folder.path().wstring() + L"/rec.asf";
    d->camera = controller;
    d->OnBnClickedStart();
    EXPECT_TRUE(d->Recording());
    // The bit rate follows the size that is really recorded: 1280 x 720 has three times the pixels
    // of 640 x 480 and the rate is 15 in both, so 115200 becomes 345600.
    EXPECT_EQ(controller->calls.back(), "StartRecord " + folder.str() + "/rec.asf 1280x720 15 345600");
    d->OnBnClickedStop();
}

// A quality step is the rate for 640 x 480 at 15 frames a second: both
// engines get it scaled by the pixels a second they record.
TEST_F(RecordDialogsTest, TheQualityStepIsScaledToThePixelsASecondRecorded)
{
    struct Case {
        const char* name;
        int format, width, height, fps, step, bitRate;
    };
    // The factor is width x height x fps over 640 x 480 x 15. For 1080p30 it is 62208000 / 4608000
    // = 13.5, so 115200 gives 1555200. At 12 fps it is 0.8, so 57600 gives 46080. MP4 with no rate
    // counts as 20 fps: 57600 x 20 / 15 = 76800. A step of 0 stays 0.
    const Case cases[] = {
        {"MP4 at the steps' own size and rate", 3, 640, 480, 15, 115200, 115200},
        {"MP4 1080p30 at the default", 3, 1920, 1080, 30, 115200, 1555200},
        {"MP4 1080p30 at the best", 3, 1920, 1080, 30, 172800, 2332800},
        {"MP4 without a rate, at 20", 3, 640, 480, 0, 57600, 76800},
        {"ASF 1080p15 at the lowest", 0, 1920, 1080, 15, 57600, 388800},
        {"ASF at 12 fps", 0, 640, 480, 12, 57600, 46080},
        {"ASF without a rate: the encoder's own", 0, 640, 480, 15, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = std::make_unique<CCVideoToFile>(nullptr, c.width, c.height, 0, FAKE_ENCODRA_FOLDER);
        d->settings.VDO_FORMAT = c.format;
        d->settings.Audio = L"Line in";
        d->settings.Decoder = L"libx264";
        d->settings.fps = c.fps;
        d->settings.BitRate = c.step;
        d->outputPath = folder.path().wstring() + L"/rec.mp4";
        d->camera = controller;
        engine.reset(0, "", L"");
        controller->calls.clear();
        d->OnBnClickedStart();
        ASSERT_TRUE(d->Recording());
        // The engine reports its numbers through params, while the camera's are read from the text
        // of its last call. The calls were cleared above, so that text comes from this case.
        if (c.format == 3) {
            int params[5] = {};
            engine.params(params);
            EXPECT_EQ(params[1], c.width);
            EXPECT_EQ(params[2], c.height);
            EXPECT_EQ(params[3], c.bitRate);
        } else {
            ASSERT_FALSE(controller->calls.empty());
            EXPECT_EQ(controller->calls.back(), "StartRecord " + folder.str() + "/rec.mp4 " + std::to_string(c.width) +
                                                    "x" + std::to_string(c.height) + " " + std::to_string(c.fps) +
                                                    " " + std::to_string(c.bitRate));
        }
        d.reset();  // stops what runs
    }
}

// A recording that cannot go on (its disk full) ends the dialog at the next
// tick of its clock and says what was kept: an older file of the name that
// is still there is not what was recorded; a part kept beside it is named
// with it. A recording that could not take an older file's name says both,
// and says so when another writer's file took the name meanwhile.
TEST_F(RecordDialogsTest, ARecordingThatCouldNotGoOnEndsTheDialogAndIsTold)
{
    struct Case {
        const char* name;
        int format;
        bool older;     // a file had the name before the start
        bool fileKept;  // the recording leaves a file of the name
        bool beside;    // the recording is kept beside the older file
        bool failed;    // it could not be written whole
        bool another;   // another writer put a file of its own under the name meanwhile
        std::wstring box;  // %1: the file, %2: where it was kept
    };
    const std::wstring kept =
        L"The recording stopped: its file could not be written any further (the disk is full or the file too "
        L"large).\r\nWhat was recorded is saved:\r\n%1";
    const std::wstring nothing =
        L"The recording stopped: its file could not be written (the disk is full or the file too large); "
        L"nothing was saved.\r\n%1";
    const std::wstring keptBeside =
        L"The recording stopped: its file could not be written any further (the disk is full or the file too "
        L"large).\r\nThe older file stays as it was:\r\n%1\r\nWhat was recorded is saved as:\r\n%2";
    const std::wstring renamed = L"The recording could not take the name of the older file, which stays as it "
                                 L"was:\r\n%1\r\nThe recording is saved as:\r\n%2";
    const std::wstring another = L"While this recording ran, another program wrote or replaced the file of its "
                                 L"name, which stays as it is:\r\n%1\r\nThis recording is saved as:\r\n%2";
    // A case with beside set is expected to name "rec (1).mp4"; the others name just the file
    // itself. Of two that keep their part, failed decides whether the box speaks of a recording
    // that stopped or of a name that could not be taken.
    const Case cases[] = {
        {"MP4, part kept", 3, false, true, false, true, false, kept},
        {"MP4 over an older file, nothing kept", 3, true, false, false, true, false, nothing},
        {"MP4 over an older file, written over in place", 3, true, true, false, true, false, kept},
        {"MP4 over an older file, part kept beside it", 3, true, false, true, true, false, keptBeside},
        {"MP4 over an older file, its name not taken", 3, true, false, true, false, false, renamed},
        {"MP4, another file took its name", 3, false, false, true, false, true, another},
        {"MP4 over an older file, another took its name", 3, true, false, true, false, true, another},
        {"ASF, nothing kept", 0, false, false, false, true, false, nothing},
        {"ASF over an older file, part kept beside it", 0, true, false, true, true, false, keptBeside},
        {"ASF over an older file, its name not taken", 0, true, false, true, false, false, renamed},
        {"ASF over an older file, another took its name", 0, true, false, true, false, true, another},
    };
    const std::string file = folder.str() + "/rec.mp4";
    const std::wstring part = folder.path().wstring() + L"/rec (1).mp4";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Dialog(c.format, 2);
        // The file left by the previous case would count as an older file, so it goes before each
        // case.
        std::filesystem::remove(file);
        if (c.older)
            std::ofstream(file) << "older";
        const bool asf = c.format != 3;
        scripts[L""].recordFailure = asf && c.failed ? "cannot write the file: File too large" : "";
        // The dialog calls the camera's StopRecord after an MP4 recording too. The error code
        // given here for MP4 must not lead to a box of its own, as exactly one is expected below.
        scripts[L""].stopRecord = !asf ? E_POINTER : c.failed ? E_FAIL : S_OK;
        scripts[L""].recordKeptFile = asf && c.beside ? part : L"";
        engine.reset(0, "", L"");
        CCVideoToFile* dialog = d.get();
        notifier.shown.clear();
        // Runs inside the event loop of DoModal, which blocks this function. Capturing the case by
        // reference works because DoModal returns before the loop moves on.
        QTimer::singleShot(0, dialog, [&] {
            dialog->OnBnClickedStart();
            // Written after the start, so it stands for what the recording left and not for the
            // older file.
            if (c.fileKept)
                std::ofstream(file) << "part";
            if (c.another) {
                // Written under another name and renamed, so the name leads to a different file.
                // Writing to the old one would keep the same file with new contents, which is the
                // case of fileKept.
                std::ofstream(file + ".other") << "another writer's";
                std::filesystem::rename(file + ".other", file);
            }
            if (!asf) {
                // It ends by itself once started, or is stopped.
                engine.setEnd(c.failed ? -2 : 1, c.failed ? -2 : 0);
                engine.setKept(c.beside ? 1 : 0);
            }
            // A failed recording has to end the dialog without help. One that runs well is stopped
            // here, 300 ms after the time in which the dialog is still settling.
            if (!c.failed)
                QTimer::singleShot(CCVideoToFile::kMp4Settle + std::chrono::milliseconds(300), dialog,
                                   [dialog] { dialog->OnBnClickedStop(); });
        });
        // The result is IDOK even where nothing was saved: a recording had been started, and the
        // box tells how it went.
        EXPECT_EQ(d->DoModal(), IDOK);
        ASSERT_EQ(notifier.shown.size(), 1u);
        std::wstring box = c.box;
        box.replace(box.find(L"%1"), 2, d->outputPath);
        // Only the texts for a recording kept beside the file have a %2. In the others find would
        // give npos and replace would throw.
        if (c.beside)
            box.replace(box.find(L"%2"), 2, part);
        EXPECT_EQ(notifier.shown[0].text, box);
        EXPECT_EQ(d->RecordedPath(), c.beside ? part : d->outputPath) << "the tile shows the recording";
        EXPECT_FALSE(d->Recording());
        scripts[L""].recordFailure.clear();
        scripts[L""].recordKeptFile.clear();
        scripts[L""].stopRecord = S_OK;
    }
}

// Presses Escape twice, once right after the start and once after the settling time. The first
// must do nothing; the second stops the recording and ends the dialog with IDOK instead of
// IDCANCEL.
TEST_F(RecordDialogsTest, EscapeDuringAnMp4RecordingStopsItWithIdok)
{
    auto d = Dialog(3);
    CCVideoToFile* dialog = d.get();
    engine.reset(0, "", L"");
    std::string logAfterSettle;
    bool settledInput = true;
    QTimer::singleShot(0, dialog, [&] {
        dialog->OnBnClickedStart();
        settledInput = dialog->isEnabled();
        PressEscape(dialog);  // ignored while the recording gets going
        QTimer::singleShot(CCVideoToFile::kMp4Settle + std::chrono::milliseconds(300), dialog, [&] {
            // Copied before the second Escape. A StopEncode caused by the first one would already
            // be in this copy and fail the comparison below.
            logAfterSettle = engine.log();
            PressEscape(dialog);
        });
    });
    EXPECT_EQ(d->DoModal(), IDOK);
    EXPECT_FALSE(settledInput);
    const std::string path = folder.str() + "/rec.mp4";
    EXPECT_EQ(logAfterSettle, "SetAudioDevice Line in\nSetVideoCodec libx264\nInitEncodeParams\nStartEncode " +
                                  path + "\n");
    EXPECT_EQ(std::string(engine.log()), logAfterSettle + "StopEncode\n");
    EXPECT_FALSE(d->Recording());
    // The camera is told to stop as well, though the engine did the recording.
    EXPECT_EQ(controller->calls.back(), "StopRecord");
}

// Follows a whole recording in format 0: the start locks button 1 and turns button 2 into the stop
// button, whose click ends DoModal with IDOK. The camera gets both calls and the engine's log
// stays empty.
TEST_F(RecordDialogsTest, OtherFormatsRecordThroughTheCamera)
{
    auto d = Dialog(0);
    d->settings.fps = 12;
    d->settings.BitRate = 57600;
    CCVideoToFile* dialog = d.get();
    QTimer::singleShot(0, dialog, [&] {
        dialog->OnBnClickedStart();
        EXPECT_FALSE(Button(dialog, 1)->isEnabled());
        EXPECT_EQ(Button(dialog, 2)->text(), QStringLiteral("停止录像"));
        Button(dialog, 2)->click();
    });
    EXPECT_EQ(d->DoModal(), IDOK);
    const std::string path = folder.str() + "/rec.mp4";
    EXPECT_EQ(controller->calls,
              (std::vector<std::string>{"StartRecord " + path + " 640x480 12 46080", "StopRecord"}));
    EXPECT_EQ(std::string(engine.log()), "");
}

TEST_F(RecordDialogsTest, NothingStartsWithoutCameraOrPath)
{
    // The camera refuses in every case, but only the third gets as far as asking it. The number of
    // calls tells a refusal by the camera from a start that was given up earlier.
    scripts[L""].startRecord = E_FAIL;
    struct Case {
        const char* name;
        bool camera, path;
    };
    for (const Case& c : {Case{"no camera", false, true}, Case{"no path", true, false},
                          Case{"the camera refuses", true, true}}) {
        auto d = Dialog(0);
        if (!c.camera)
            d->camera.reset();
        if (!c.path)
            d->outputPath.clear();
        controller->calls.clear();
        d->OnBnClickedStart();
        EXPECT_FALSE(d->Recording()) << c.name;
        EXPECT_TRUE(Button(d.get(), 1)->isEnabled()) << c.name;
        EXPECT_EQ(controller->calls.size(), c.camera && c.path ? 1u : 0u) << c.name;
    }
}

// Button 2 cancels as long as nothing was recorded. This is the counterpart of the test above,
// where the same button gives IDOK after a start.
TEST_F(RecordDialogsTest, CancelWithoutARecordingGivesIdcancel)
{
    auto d = Dialog(3);
    CCVideoToFile* dialog = d.get();
    QTimer::singleShot(0, dialog, [dialog] { Button(dialog, 2)->click(); });
    EXPECT_EQ(d->DoModal(), IDCANCEL);
    EXPECT_EQ(std::string(engine.log()), "");
}

TEST_F(RecordDialogsTest, TheLabelCountsSecondsInTheLanguage)
{
    platform::FixedClock clock({});
    // Time stands still until Advance moves it, so the label's text can be compared exactly.
    platform::SetClock(&clock);
    struct Case {
        int format;
        int language;
        QString prompt, label, settingsButton;
    };
    // MP4 counts from Start, as its file does, while the recording gets going.
    const Case cases[] = {
        {0, 0, QStringLiteral("请单击开始录像按钮"), QStringLiteral("视频录制中，录制时长：3.0"),
         QStringLiteral("设置录制参数")},
        {0, 1, QStringLiteral("請按一下“開始錄影”按鈕"), QStringLiteral("錄影中,錄製時長為3.0"),
         QStringLiteral("設定錄製參數")},
        {0, 2, QStringLiteral("Please click \"Start\" button to start video recording"),
         QStringLiteral("Video is being recorded 3.0"), QStringLiteral("Recording settings")},
        {3, 0, QStringLiteral("请单击开始录像按钮"), QStringLiteral("视频录制中，录制时长：3.0"),
         QStringLiteral("设置录制参数")},
    };
    for (const Case& c : cases) {
        engine.reset(0, "", L"");
        auto d = Dialog(c.format, c.language);
        d->OnInitDialog();
        auto* label = d->findChild<CLabel*>(QStringLiteral("static1086"));
        EXPECT_EQ(label->text(), c.prompt);
        d->OnBnClickedStart();
        // Only an MP4 recording has a settling time. Its label must count through it all the same,
        // as the last case checks.
        EXPECT_EQ(d->Settling(), c.format == 3);
        // 3049 ms shows as 3.0, since the label has one decimal and the remaining 49 ms do not
        // reach the next tenth.
        clock.Advance(std::chrono::milliseconds(3049));
        // No event loop runs in this test, so the tick is called by hand.
        d->OnTimer();
        EXPECT_EQ(label->text(), c.label);
        EXPECT_EQ(Button(d.get(), 1155)->text(), c.settingsButton);
    }
    // The clock is a local variable, so the pointer to it has to be withdrawn before the test
    // returns.
    platform::SetClock(nullptr);
}

// In English nothing of either recording dialog stays Chinese, and in the
// Chinese languages nothing is English but the encoder names and numbers.
TEST_F(RecordDialogsTest, EveryTextSpeaksTheLanguage)
{
    // Gathers the window title and the texts of buttons and labels at any depth. The entries of
    // the lists are left out, so encoder and device names do not disturb the check.
    const auto texts = [](QWidget* dialog) {
        QStringList all{dialog->windowTitle()};
        for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            all << b->text();
        for (const QLabel* l : dialog->findChildren<QLabel*>())
            all << l->text();
        return all;
    };
    // One Han character is enough. Full-width punctuation does not count as Han, so it proves
    // nothing either way.
    const auto hasHan = [](const QString& text) {
        for (const QChar ch : text)
            if (ch.script() == QChar::Script_Han)
                return true;
        return false;
    };
    for (int language : {0, 1, 2}) {
        SCOPED_TRACE(language);
        auto d = Dialog(3, language);
        d->OnInitDialog();
        // Declared before the settings dialog that points to it, so it is destroyed after it.
        CRecordEngine bound(FAKE_ENCODRA_FOLDER);
        CRecordSetting s(&bound, nullptr, language);
        s.OnInitDialog();
        // LUMICOR_SCREENSHOT_DIR keeps a picture of each, to look at the layout.
        if (const char* folder = std::getenv("LUMICOR_SCREENSHOT_DIR")) {
            // Each arg fills the lowest marker left: the folder here, then the dialog's name and
            // the language, as in "recording-dialog-2.png".
            const QString name = QStringLiteral("%1/%2-%3.png").arg(QString::fromLocal8Bit(folder));
            d->grab().save(name.arg(QStringLiteral("recording-dialog")).arg(language));
            s.grab().save(name.arg(QStringLiteral("recording-settings")).arg(language));
        }
        for (QWidget* dialog : {static_cast<QWidget*>(d.get()), static_cast<QWidget*>(&s)})
            for (const QString& text : texts(dialog)) {
                // An empty text and the placeholder "Static" belong to no language.
                if (text.isEmpty() || text == QStringLiteral("Static"))
                    continue;
                // Checks both directions at once: languages 0 and 1 must have a Han character in
                // each text, language 2 must have none.
                EXPECT_EQ(hasHan(text), language != 2) << text.toStdString();
            }
    }
}

TEST_F(RecordDialogsTest, ItSitsAtTheBottomOfThePreview)
{
    auto d = Dialog(0);
    // Given as left, top, right and bottom, so the preview is 800 wide and ends at y = 650. A
    // dialog 400 wide would be centred at x = 100 + 200 = 300, with its lower edge on the
    // preview's.
    d->previewRect = {100, 50, 900, 650};
    d->OnInitDialog();
    EXPECT_EQ(d->pos(), QPoint(100 + (800 - d->width()) / 2, 650 - d->height()));
}

TEST_F(RecordDialogsTest, AudioSettingsOpenOnTheirInputPageWhenInstalled)
{
    const std::string bin = folder.str() + "/bin";
    std::filesystem::create_directories(bin);
    // The search path holds just this empty folder, so a pavucontrol installed on the machine
    // running the test is not found. The guard must stay alive until the end of the test.
    testsupport::EnvGuard path("PATH", bin.c_str());
    {
        auto d = Dialog(3);
        d->OnInitDialog();
        EXPECT_FALSE(Button(d.get(), 1154)->isEnabled());
    }
    std::ofstream(bin + "/pavucontrol") << "#!/bin/sh\n";
    // A file written by ofstream is not executable, and a search for programs passes over such
    // files.
    std::filesystem::permissions(bin + "/pavucontrol", std::filesystem::perms::owner_all);
    auto d = Dialog(3);
    d->OnInitDialog();
    EXPECT_TRUE(Button(d.get(), 1154)->isEnabled());
    QStringList launched;
    // Stands in for the real launch: it notes the program and its arguments and reports success,
    // so no process is started.
    d->launchProgram = [&](const QString& program, const QStringList& arguments) {
        launched << program << arguments;
        return true;
    };
    Button(d.get(), 1154)->click();
    EXPECT_EQ(launched, (QStringList{QStringLiteral("pavucontrol"), QStringLiteral("--tab=4")}));
}

// Checks the lists, the defaults and a settings dialog without an engine. The encoders and inputs
// are those set by the fixture, where they are in a different order.
TEST_F(RecordDialogsTest, SettingsOfferTheEncodersTheEngineOpensSorted)
{
    CRecordEngine bound(FAKE_ENCODRA_FOLDER);
    CRecordSetting s(&bound);
    s.settings.VDO_FORMAT = 3;
    s.OnInitDialog();
    EXPECT_EQ(Items(s.EncoderList()), (QStringList{QStringLiteral("h264_nvenc"), QStringLiteral("libx264")}));
    // The order ignores case: by character code "Line in" would come before "alpha".
    EXPECT_EQ(Items(s.AudioList()),
              (QStringList{QStringLiteral("alpha"), QStringLiteral("Line in"), QStringLiteral("mic B")}));
    EXPECT_FALSE(s.EncoderList()->isEditable());
    // Moves away from the default first; otherwise the button would have nothing to change and the
    // check would prove nothing.
    s.EncoderList()->setCurrentIndex(1);
    s.OnBnClickedDefaults();
    EXPECT_EQ(s.EncoderList()->currentText(), QStringLiteral("h264_nvenc"));
    EXPECT_EQ(s.AudioList()->currentText(), QStringLiteral("alpha"));
    EXPECT_EQ(s.QualityList()->currentText(), QStringLiteral("115200"));
    EXPECT_EQ(s.FrameRateEdit()->text(), QStringLiteral("15"));

    // Without an engine there is nothing to ask for names, and both lists stay empty.
    CRecordSetting none(nullptr);
    none.settings.VDO_FORMAT = 3;
    none.OnInitDialog();
    EXPECT_EQ(none.EncoderList()->count(), 0);
    EXPECT_EQ(none.AudioList()->count(), 0);
}

TEST_F(RecordDialogsTest, SettingsSelectAndStoreWhatTheRecordNames)
{
    CRecordEngine bound(FAKE_ENCODRA_FOLDER);
    struct Case {
        const char* name;
        int format;
        int bitRate;
        QString quality;  // selected; empty: none
        std::wstring decoder, audio;  // after OK
        bool listsEnabled;
    };
    // A rate that is not in the list selects nothing, and OK must then keep 99999 instead of
    // storing an empty choice. For format 0 both lists are disabled, and the stored names must
    // survive although no list offers them.
    const Case cases[] = {
        {"MP4, known entries", 3, 172800, QStringLiteral("172800"), L"libx264", L"Line in", true},
        {"an unknown bit rate is kept", 3, 99999, QString(), L"libx264", L"Line in", true},
        {"ASF keeps encoder and input", 0, 115200, QStringLiteral("115200"), L"old codec", L"old input", false},
    };
    for (const Case& c : cases) {
        CRecordSetting s(&bound);
        s.settings.VDO_FORMAT = c.format;
        s.settings.fps = 25;
        s.settings.BitRate = c.bitRate;
        s.settings.Decoder = c.format == 3 ? L"libx264" : L"old codec";
        s.settings.Audio = c.format == 3 ? L"Line in" : L"old input";
        s.OnInitDialog();
        EXPECT_EQ(s.QualityList()->currentText(), c.quality) << c.name;
        EXPECT_EQ(s.EncoderList()->isEnabled(), c.listsEnabled) << c.name;
        EXPECT_EQ(s.AudioList()->isEnabled(), c.listsEnabled) << c.name;
        EXPECT_EQ(s.FrameRateEdit()->text(), QStringLiteral("25")) << c.name;
        // The defaults are applied on purpose, to show that they do not touch the encoder and
        // input of this format. Frame rate and quality are then put back, so the checks after OK
        // hold for all cases.
        if (c.format != 3) {
            s.OnBnClickedDefaults();
            s.FrameRateEdit()->setText(QStringLiteral("25"));
            s.QualityList()->setCurrentIndex(s.QualityList()->findText(c.quality));
        }
        s.OnBnClickedOk();
        EXPECT_EQ(s.result(), QDialog::Accepted) << c.name;
        EXPECT_EQ(s.settings.BitRate, c.bitRate) << c.name;
        EXPECT_EQ(s.settings.Decoder, c.decoder) << c.name;
        EXPECT_EQ(s.settings.Audio, c.audio) << c.name;
        EXPECT_EQ(s.settings.fps, 25) << c.name;
    }
}

// Tries the limits on both sides, 0 and 31 refused and 1 and 30 taken, and a text that is no
// number. A refused value gives one box, does not accept the dialog and leaves the stored rate at
// 15.
TEST_F(RecordDialogsTest, SettingsTakeFrameRatesFrom1To30)
{
    CRecordEngine bound(FAKE_ENCODRA_FOLDER);
    struct Case {
        const char* text;
        bool taken;
    };
    for (const Case& c : {Case{"31", false}, Case{"0", false}, Case{"x", false}, Case{"30", true}, Case{"1", true}}) {
        CRecordSetting s(&bound);
        s.settings.VDO_FORMAT = 3;
        s.OnInitDialog();
        // Starts from a known result, so Accepted can only come from the OK below.
        s.setResult(QDialog::Rejected);
        notifier.shown.clear();
        s.FrameRateEdit()->setText(QString::fromLatin1(c.text));
        s.OnBnClickedOk();
        EXPECT_EQ(s.result() == QDialog::Accepted, c.taken) << c.text;
        EXPECT_EQ(notifier.shown.size(), c.taken ? 0u : 1u) << c.text;
        if (c.taken)
            EXPECT_EQ(s.settings.fps, std::stoi(c.text));
        else
            EXPECT_EQ(s.settings.fps, 15) << c.text;
    }
    // The refusal speaks the dialog's language.
    const wchar_t* const refusals[3] = {L"请输入一个 1 到 30 之间的整数。", L"請輸入一個 1 到 30 之間的整數。",
                                        L"Enter an integer between 1 and 30."};
    for (int language : {0, 1, 2}) {
        CRecordSetting s(&bound, nullptr, language);
        s.OnInitDialog();
        notifier.shown.clear();
        s.FrameRateEdit()->setText(QStringLiteral("31"));
        s.OnBnClickedOk();
        ASSERT_EQ(notifier.shown.size(), 1u) << language;
        EXPECT_EQ(notifier.shown[0].text, refusals[language]) << language;
    }
}

TEST_F(RecordDialogsTest, RecordingSettingsComeBackOnlyAfterOk)
{
    auto d = Dialog(3);
    CCVideoToFile* dialog = d.get();
    d->settings.fps = 15;
    // Rejecting comes first, while the rate is still 15. After an accepted 7 the second outcome
    // could not be told from the first.
    for (bool ok : {false, true}) {
        // Queued before the settings open, because OnBnClickedRecordSettings returns only when
        // they are closed. The timer fires in their event loop, where they are the active modal
        // widget.
        QTimer::singleShot(0, dialog, [ok] {
            auto* s = qobject_cast<CRecordSetting*>(QApplication::activeModalWidget());
            ASSERT_TRUE(s);
            s->FrameRateEdit()->setText(QStringLiteral("7"));
            if (ok)
                s->OnBnClickedOk();
            else
                s->reject();
        });
        d->OnBnClickedRecordSettings();
        EXPECT_EQ(d->settings.fps, ok ? 7 : 15);
    }
}

} // namespace
} // namespace fakes
