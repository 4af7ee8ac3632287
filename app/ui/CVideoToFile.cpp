/*
 * Runs the modal recording dialog: it starts a recording, shows the elapsed time and ends the
 * recording when it closes. Format 3 goes through the dialog's own MP4 engine, other formats
 * through the camera controller's StartRecord. Both ways meet in RecordingStarted, which starts
 * the clock and turns the cancel button into a stop button. The caller fills in camera,
 * outputPath, settings and previewRect before DoModal, because placing and starting read them.
 */
#include "app/ui/CVideoToFile.h"

#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "app/ui/Label.h"
#include "app/ui/RecordSetting.h"
#include "imaging/ui/DialogLayout.h"
#include "platform/Clock.h"
#include "platform/Notifier.h"

namespace {

// The desktop's sound settings on their input-devices page.
const char* const kAudioSettingsProgram = "pavucontrol";
const char* const kAudioSettingsInputTab = "--tab=4";
constexpr int kStatusFontPoints = 8;

} // namespace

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
    // The object names carry the control ids, so findChild can reach a control by its id.
    m_status->setObjectName(QStringLiteral("static%1").arg(IDC_STATUS));
    m_status->setGeometry(DialogRect(10, 10, 340, 30));
    m_status->SetText(QStringLiteral("Static"));
    m_start = CreateDialogButton(this, "开始录像", QRect(10, 52, 62, 16));
    m_start->setObjectName(QStringLiteral("button%1").arg(IDC_START));
    m_start->setDefault(true);
    // One button for both jobs: it cancels before a recording and stops one afterwards, through
    // the same handler.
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
    // Held as a replaceable function. A detached process neither blocks the dialog nor ends with
    // it.
    launchProgram = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

CCVideoToFile::~CCVideoToFile() = default;  // the engine stops what runs and unloads

// Prepares texts and position before exec shows the window, then translates Qt's result into IDOK
// or IDCANCEL.
int CCVideoToFile::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Handles 1 (Traditional Chinese) and 2 (English); another value keeps the Simplified Chinese
// texts the constructor set.
void CCVideoToFile::SetLanguageTexts(int language)
{
    if (language == 1) {
        setWindowTitle(QStringLiteral("錄影"));
        m_start->setText(QStringLiteral("開始錄影"));
        m_audioDevices->setText(QStringLiteral("管理音訊裝置"));
        m_stop->setText(QStringLiteral("取消"));
        m_prompt = QStringLiteral("請按一下“開始錄影”按鈕");
        m_elapsedPrefix = QStringLiteral("錄影中,錄製時長為");
        m_stopCaption = QStringLiteral("停止");
    } else if (language == 2) {
        setWindowTitle(QStringLiteral("Video recording"));
        m_start->setText(QStringLiteral("Start"));
        m_audioDevices->setText(QStringLiteral("Manage audio devices"));
        m_stop->setText(QStringLiteral("Cancel"));
        m_prompt = QStringLiteral("Please click \"Start\" button to start video recording");
        m_elapsedPrefix = QStringLiteral("Video is being recorded ");
        m_stopCaption = QStringLiteral("Stop");
    }
}

bool CCVideoToFile::OnInitDialog()
{
    // Must come first, since the next line shows the m_prompt chosen here.
    SetLanguageTexts(m_language);
    m_status->SetText(m_prompt).SetFontSize(kStatusFontPoints).SetFontBold(true);
    // Without the sound settings program on the search path the button would have nothing to open,
    // so it is greyed out.
    m_audioDevices->setEnabled(
        !QStandardPaths::findExecutable(QString::fromLatin1(kAudioSettingsProgram)).isEmpty());
    const int w = previewRect.right - previewRect.left;
    const int h = previewRect.bottom - previewRect.top;
    // Centred across the preview and resting on its lower edge: with a preview from 100 to 900 and
    // a dialog 540 wide, the left edge is 100 + (800 - 540) / 2 = 230.
    if (w > 0 || h > 0)
        move(previewRect.left + (w - width()) / 2, previewRect.bottom - height());
    update();
    return true;
}

void CCVideoToFile::OnBnClickedStart()
{
    const std::shared_ptr<ICameraController> controller = camera.lock();
    if (!controller || outputPath.empty())
        return;
    // The MP4 way needs an audio device and an encoder; both are checked before the engine is
    // touched, and the dialog stays open for another try.
    if (settings.VDO_FORMAT == 3) {
        if (settings.Audio.empty()) {
            platform::ShowMessage(L"未指定音频输入设备！", L"错误", MB_OK);
            return;
        }
        if (settings.Decoder.empty()) {
            platform::ShowMessage(L"未指定编码器！", L"错误", MB_OK);
            return;
        }
        const std::string codec = QString::fromStdWString(settings.Decoder).toStdString();
        // Both choices are handed over before Start. The pointers are tested because an unbound
        // engine has neither entry and a bound one may lack SetVideoCodec.
        if (m_engine.SetAudioDevice)
            m_engine.SetAudioDevice(settings.Audio.c_str());
        if (m_engine.SetVideoCodec)
            m_engine.SetVideoCodec(codec.c_str());
        const int result = m_engine.Start(camera, outputPath, settings.fps, settings.BitRate, m_width, m_height);
        // The engine shows nothing itself: its two audio failures are told here.
        if (result == 1)
            platform::ShowMessage(L"打开录音设备失败，请检查！\r\n视频录制失败！", L"", MB_OK);
        else if (result == -2)
            platform::ShowMessage(L"录音设备采集失败，请检查！\r\n视频录制失败！", L"", MB_OK);
        // On failure no flag has been set and no timer runs, so the dialog is as it was before the
        // click.
        if (result != 0)
            return;
        m_recording = true;
        // The recording gets going; the window keeps painting but takes no input.
        m_settling = true;
        setEnabled(false);
        // With this as context object, the timer's function is not run once the dialog is
        // destroyed.
        QTimer::singleShot(kMp4Settle, this, [this] {
            m_settling = false;
            setEnabled(true);
            RecordingStarted();
        });
        return;
    }
    if (FAILED(controller->StartRecord(outputPath, m_width, m_height, settings.fps, settings.BitRate)))
        return;
    m_recording = true;
    RecordingStarted();
}

void CCVideoToFile::RecordingStarted()
{
    m_timer.start(kTimerPeriod);
    m_start->setEnabled(false);
    m_stop->setText(m_stopCaption);
    // The shown time counts from here, so for MP4 it leaves out the settling time.
    m_startTick = platform::GetClock().Steady();
    m_started = true;
}

// Works from the steady clock instead of counting ticks, so late ticks add no error: 12345 ms is
// shown as 12.3.
void CCVideoToFile::OnTimer()
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(platform::GetClock().Steady() -
                                                                               m_startTick);
    const double seconds = static_cast<double>(elapsed.count()) / 1000.0;
    m_status->SetText(m_elapsedPrefix + QString::number(seconds, 'f', 1));
}

void CCVideoToFile::OnBnClickedStop()
{
    if (m_settling)
        return;
    // The order of the tests matters: the engine is stopped only for an MP4 recording that was
    // started, and m_recording falls only when it reports 0.
    if (settings.VDO_FORMAT == 3 && m_recording && m_engine.Stop() == 0)
        m_recording = false;
    if (const std::shared_ptr<ICameraController> controller = camera.lock())
        controller->StopRecord();
    m_timer.stop();
    // Accepted once a recording has started, which DoModal reports as IDOK; a plain cancel gives
    // IDCANCEL.
    done(m_started ? QDialog::Accepted : QDialog::Rejected);
}

// Qt sends Escape and the window's close button here, so these too stop a recording before the
// dialog goes.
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
    // The settings dialog edits a copy, taken back only on IDOK, and borrows the engine, which
    // outlives this local object.
    CRecordSetting dialog(&m_engine, this);
    dialog.settings = settings;
    if (dialog.DoModal() == IDOK)
        settings = dialog.settings;
}
