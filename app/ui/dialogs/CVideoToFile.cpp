/*
 * Takes one recording from the start button to the end of the dialog. Start chooses by
 * settings.VDO_FORMAT between the engine (3) and the camera controller (other values); a timer
 * then shows the elapsed time and watches for a recording that ended by itself. The stop button,
 * Esc, the close box and the timer all lead to OnBnClickedStop. m_recording says that a recording
 * runs, m_started that one got going, which decides the result code, and m_olderFile with
 * m_keptFile decides what is told at the end.
 */
#include "app/ui/dialogs/CVideoToFile.h"

#include <sys/stat.h>

#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "app/RecordingBitRate.h"
#include "app/ui/controls/Label.h"
#include "app/ui/dialogs/RecordingTexts.h"
#include "app/ui/dialogs/RecordSetting.h"
#include "imaging/ui/DialogLayout.h"
#include "platform/Clock.h"
#include "platform/Notifier.h"
#include "platform/TextCodec.h"

namespace {

// The desktop's sound settings on their input-devices page.
const char* const kAudioSettingsProgram = "pavucontrol";
const char* const kAudioSettingsInputTab = "--tab=4";
constexpr int kStatusFontPoints = 8;

} // namespace

// Device and inode show a file replaced under the same name, size and write time one rewritten in
// place. Two default states are equal too, so no file before and no file now counts as unchanged.
bool CCVideoToFile::FileState::operator==(const FileState& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

// Which file a name leads to, and whether it was written since.
CCVideoToFile::FileState CCVideoToFile::FileAt(const std::wstring& path)
{
    struct stat st {};
    // A stat that fails for whatever reason gives the all-zero state, which is read as no file.
    if (::stat(platform::WideToUtf8(path).c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Builds the controls with simplified Chinese texts. What the creator sets afterwards, such as
// previewRect and outputPath, must not be read here; OnInitDialog and the click handlers do that.
CCVideoToFile::CCVideoToFile(QWidget* parent, int width, int height, int language, const std::string& engineFolder)
    : QDialog(parent),
      m_prompt(QStringLiteral("请单击开始录像按钮")),
      m_elapsedPrefix(QStringLiteral("视频录制中，录制时长：")),
      m_stopCaption(QStringLiteral("停止录像")),
      m_language(language),
      m_width(width),
      m_height(height),
      m_engine(engineFolder)
{
    setWindowTitle(QStringLiteral("视频录制"));
    setFixedSize(DialogSize(360, 75));
    m_status = new CLabel(SS_LEFT, this);
    m_status->setObjectName(QStringLiteral("static%1").arg(IDC_STATUS));
    m_status->setGeometry(DialogRect(10, 10, 340, 30));
    m_status->SetText(QStringLiteral("Static"));
    m_start = CreateDialogButton(this, "开始录像", QRect(10, 52, 62, 16));
    m_start->setObjectName(QStringLiteral("button%1").arg(IDC_START));
    m_start->setDefault(true);
    m_stop = CreateDialogButton(this, "取消", QRect(78, 52, 62, 16));
    m_stop->setObjectName(QStringLiteral("button%1").arg(IDC_STOP));
    m_audioDevices = CreateDialogButton(this, "管理音频设备", QRect(146, 52, 110, 16));
    m_audioDevices->setObjectName(QStringLiteral("button%1").arg(IDC_AUDIO_DEVICES));
    m_recordSettings = CreateDialogButton(this, "设置录制参数", QRect(262, 52, 88, 16));
    m_recordSettings->setObjectName(QStringLiteral("button%1").arg(IDC_RECORD_SETTINGS));
    connect(m_start, &QPushButton::clicked, this, &CCVideoToFile::OnBnClickedStart);
    connect(m_stop, &QPushButton::clicked, this, &CCVideoToFile::OnBnClickedStop);
    connect(m_audioDevices, &QPushButton::clicked, this, &CCVideoToFile::OnBnClickedAudioDevices);
    connect(m_recordSettings, &QPushButton::clicked, this, &CCVideoToFile::OnBnClickedRecordSettings);
    connect(&m_timer, &QTimer::timeout, this, &CCVideoToFile::OnTimer);
    launchProgram = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

CCVideoToFile::~CCVideoToFile() = default;  // the engine stops what runs and unloads

int CCVideoToFile::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// The prompt, the elapsed prefix and the stop caption are only stored here and shown later by
// OnInitDialog, OnTimer and RecordingStarted. The stop button gets its cancel caption, so call
// this before a recording starts.
void CCVideoToFile::SetLanguageTexts(int language)
{
    const RecordingTexts& t = RecordingTextsFor(language);
    setWindowTitle(t.caption);
    m_start->setText(t.start);
    m_audioDevices->setText(t.audioDevices);
    m_recordSettings->setText(t.recordSettings);
    m_stop->setText(t.cancel);
    m_prompt = t.prompt;
    m_elapsedPrefix = t.elapsedPrefix;
    m_stopCaption = t.stopCaption;
}

bool CCVideoToFile::OnInitDialog()
{
    SetLanguageTexts(m_language);
    m_status->SetText(m_prompt).SetFontSize(kStatusFontPoints).SetFontBold(true);
    // findExecutable searches the PATH; without the program there the button stays disabled.
    m_audioDevices->setEnabled(
        !QStandardPaths::findExecutable(QString::fromLatin1(kAudioSettingsProgram)).isEmpty());
    const int w = previewRect.right - previewRect.left;
    const int h = previewRect.bottom - previewRect.top;
    // Centred across the preview, at its lower edge: a preview from x 100 to 900 and a dialog 540
    // wide give x = 100 + (800 - 540) / 2 = 230. A previewRect left at zeros leaves the placement
    // to Qt.
    if (w > 0 || h > 0)
        move(previewRect.left + (w - width()) / 2, previewRect.bottom - height());
    update();
    return true;
}

void CCVideoToFile::Tell(const QString& text, const std::wstring& kept)
{
    // Texts about the sound device name no file.
    QString shown = text;
    // The two-argument arg fills both places in one go, so a "%2" inside the first file name is
    // not taken for a placeholder.
    if (text.contains(QLatin1String("%2")))
        shown = text.arg(QString::fromStdWString(outputPath), QString::fromStdWString(kept));
    else if (text.contains(QLatin1String("%1")))
        shown = text.arg(QString::fromStdWString(outputPath));
    platform::ShowMessage(shown.toStdWString(), RecordingTextsFor(m_language).errorCaption.toStdWString(),
                          MB_OK | MB_ICONERROR);
}

void CCVideoToFile::OnBnClickedStart()
{
    // The member is a weak reference; this lock keeps the controller alive until the method
    // returns.
    const std::shared_ptr<ICameraController> controller = camera.lock();
    if (!controller || outputPath.empty())
        return;
    const RecordingTexts& t = RecordingTextsFor(m_language);
    // A size the settings leave open is the camera's own; the quality step
    // becomes the bits per second this size and rate need.
    int width = m_width, height = m_height;
    // One open side is enough to ask the camera for both, so a given width is not combined with a
    // height from elsewhere.
    if (width < 1 || height < 1)
        controller->GetCurrentResolution(&width, &height);
    const int bitRate = RecordingBitRate(settings.BitRate, width, height, settings.fps);
    // A recording that fails leaves an older file of its name as it was.
    m_olderFile = FileAt(outputPath);
    // Until a stop finds the recording under another name, RecordedPath gives outputPath.
    m_keptFile.clear();
    if (settings.VDO_FORMAT == 3) {
        // A setting never chosen is what the recording settings show for it.
        std::wstring audio = settings.Audio;
        if (audio.empty()) {
            const QStringList offered = OfferedAudioInputs(&m_engine);
            if (!offered.isEmpty())
                audio = offered.front().toStdWString();
        }
        if (audio.empty()) {
            platform::ShowMessage(t.noAudioInput.toStdWString(), t.errorCaption.toStdWString(), MB_OK);
            return;
        }
        QString encoder = QString::fromStdWString(settings.Decoder);
        if (encoder.isEmpty()) {
            const QStringList offered = OfferedEncoders(&m_engine);
            if (!offered.isEmpty())
                encoder = offered.front();
        }
        if (encoder.isEmpty()) {
            platform::ShowMessage(t.noEncoder.toStdWString(), t.errorCaption.toStdWString(), MB_OK);
            return;
        }
        const std::string codec = encoder.toStdString();
        // Device and encoder have to be handed over before Start, which takes neither as an
        // argument.
        if (m_engine.SetAudioDevice)
            m_engine.SetAudioDevice(audio.c_str());
        if (m_engine.SetVideoCodec)
            m_engine.SetVideoCodec(codec.c_str());
        const int result = m_engine.Start(camera, outputPath, settings.fps, bitRate, width, height);
        // The engine shows nothing itself: every failed start is told here.
        switch (result) {
        case 0: break;
        case 1: Tell(t.audioOpenFailed); return;
        case -1: Tell(t.audioLibraryMissing); return;
        case -3: Tell(t.engineMissing); return;
        default: Tell(t.mp4StartFailed); return;
        }
        m_recording = true;
        StartClock();
        // The recording gets going; the window keeps painting but takes no input.
        m_settling = true;
        // Disabling the window keeps clicks out, but timer ticks still arrive. m_settling covers
        // those: EndedByItself answers false and OnBnClickedStop returns at once. With the dialog
        // as its context object, the single shot does not run after the dialog is gone.
        setEnabled(false);
        QTimer::singleShot(kMp4Settle, this, [this] {
            m_settling = false;
            setEnabled(true);
            RecordingStarted();
        });
        return;
    }
    // A failed start leaves the dialog open with the start button enabled, so the user can try
    // again.
    if (FAILED(controller->StartRecord(outputPath, width, height, settings.fps, bitRate))) {
        Tell(t.startFailed);
        return;
    }
    m_recording = true;
    StartClock();
    RecordingStarted();
}

void CCVideoToFile::StartClock()
{
    // A steady clock, so setting the system time during a recording does not change the time
    // shown.
    m_startTick = platform::GetClock().Steady();
    m_timer.start(kTimerPeriod);
}

// m_started is not cleared again, so the dialog ends as Accepted even when the stop later reports
// a failure.
void CCVideoToFile::RecordingStarted()
{
    m_start->setEnabled(false);
    m_stop->setText(m_stopCaption);
    m_started = true;
}

// Asked at each timer tick. For the engine, an encode state other than 1 counts as ended; for the
// camera, a failure text that is not empty does. If the controller is gone or the engine has no
// state function, the answer is false.
bool CCVideoToFile::EndedByItself() const
{
    if (!m_recording || m_settling)
        return false;
    if (settings.VDO_FORMAT == 3)
        return m_engine.GetEncodeState && m_engine.GetEncodeState() != 1;
    const std::shared_ptr<ICameraController> controller = camera.lock();
    return controller && !controller->RecordFailure().empty();
}

void CCVideoToFile::OnTimer()
{
    // A recording that could not go on (its disk full) is ended and told.
    if (EndedByItself()) {
        OnBnClickedStop();
        return;
    }
    // Measured from the start tick rather than by counting ticks, so late ticks add no error:
    // 12340 ms is shown as 12.3.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(platform::GetClock().Steady() -
                                                                               m_startTick);
    const double seconds = static_cast<double>(elapsed.count()) / 1000.0;
    m_status->SetText(m_elapsedPrefix + QString::number(seconds, 'f', 1));
}

void CCVideoToFile::OnBnClickedStop()
{
    // Covers Esc and the close box as well, since reject comes through here.
    if (m_settling)
        return;
    // The engine's stop serves events while it waits: no tick may stop again.
    m_timer.stop();
    bool failed = false;
    if (settings.VDO_FORMAT == 3 && m_recording) {
        // After 0 or -2 the engine's recording is over and m_recording is cleared. The camera
        // block below then leaves the engine's kept file and failure alone.
        const int result = m_engine.Stop();
        failed = result == -2;
        if (result == 0 || failed) {
            m_recording = false;
            m_keptFile = m_engine.KeptFile(outputPath);
        }
    }
    if (const std::shared_ptr<ICameraController> controller = camera.lock()) {
        // StopRecord is called even when nothing records; its E_FAIL counts only if a recording
        // was running, so a plain cancel shows no error.
        const bool asf = m_recording;
        const bool recordFailed = asf && !controller->RecordFailure().empty();
        if (controller->StopRecord() == E_FAIL && asf)
            failed = true;
        failed = failed || recordFailed;
        if (asf)
            m_keptFile = controller->RecordKeptFile();
        m_recording = false;
    }
    const RecordingTexts& t = RecordingTextsFor(m_language);
    if (failed && !m_keptFile.empty()) {
        Tell(t.stoppedKeptBeside, m_keptFile);
    } else if (failed) {
        // The name holds something of this recording only if a file is there and differs from the
        // one at the start. An old file still unchanged gives stoppedNothingKept; no file at the
        // start and one now gives stoppedNoRoom.
        const FileState file = FileAt(outputPath);
        Tell(file.inode != 0 && !(file == m_olderFile) ? t.stoppedNoRoom : t.stoppedNothingKept);
    } else if (!m_keptFile.empty()) {
        // The name holds another file than at the start: another writer took it.
        Tell(FileAt(outputPath) == m_olderFile ? t.keptBeside : t.keptBesideAnother, m_keptFile);
    }
    // Comes last, after the boxes, so that the dialog is still open while they are shown.
    done(m_started ? QDialog::Accepted : QDialog::Rejected);
}

// The base version is not called: the stop ends the dialog through done, or does nothing while the
// recording settles.
void CCVideoToFile::reject()
{
    OnBnClickedStop();
}

void CCVideoToFile::OnBnClickedAudioDevices()
{
    launchProgram(QString::fromLatin1(kAudioSettingsProgram), {QString::fromLatin1(kAudioSettingsInputTab)});
}

void CCVideoToFile::OnBnClickedRecordSettings()
{
    // The sub-dialog edits a copy, so anything but IDOK leaves settings as they were.
    CRecordSetting dialog(&m_engine, this, m_language);
    dialog.settings = settings;
    if (dialog.DoModal() == IDOK)
        settings = dialog.settings;
}
