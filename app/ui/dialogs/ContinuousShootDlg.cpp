/*
 * Asks the owner for one shot after another through posted messages, in one of two modes. In timed
 * mode (m_mode 0) a timer counts down and posts WM_CONTINUOUS_SHOOT at the end of each interval.
 * In smart mode (1) a worker thread looks at camera frames, posts the same message for a new
 * document and sends its verdicts to the dialog, which shows them. The thread touches no widget,
 * but it holds plain pointers to dialog and owner, so StopThread must join it before the dialog
 * goes. Stopping is a message too, with 1 in place of 0.
 */
#include "app/ui/dialogs/ContinuousShootDlg.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/CameraSeams.h"
#include "app/InspectPass.h"
#include "app/ui/controls/Label.h"
#include "app/ui/settings/DataExchange.h"

namespace {

// The status lines' font.
constexpr int kStatusPoints = 8;

// The dialog's texts in simplified Chinese, traditional Chinese and English;
// %1 stands for the count and the seconds.
struct DialogTexts {
    const char* caption;
    const char* group;
    const char* timed;
    const char* seconds;
    const char* smart;
    const char* start;
    const char* pause;
    const char* stop;
    const char* status[8];  // in the order of CContinuousShootDlg's Texts
};

// The row is the language number, 0 to 2. StatusTexts reads the status strings by position, and
// the last two need their %1 for the number put in later.
const DialogTexts kDialogTexts[3] = {
    {"连续拍摄", "连拍方式", "定时", "秒", "智能连拍", "开始连拍", "暂停连拍", "停止连拍",
     {"检测到新文档，采集图像", "没有检测到新文档", "当前文档已扫描，请更换文档", "检测文档图像", "获取视频数据失败",
      "请单击开始连拍", "当前已经拍摄%1张图像", "%1秒后拍摄下一张图像"}},
    {"連續拍攝", "連拍方式", "定時", "秒", "智慧連拍", "開始連拍", "暫停連拍", "停止連拍",
     {"偵測到新文件，擷取圖像", "沒有偵測到新文件", "目前文件已掃描，請更換文件", "偵測文件圖像", "取得視訊資料失敗",
      "請按一下開始連拍", "目前已經拍攝%1張圖像", "%1秒後拍攝下一張圖像"}},
    {"Continuous capturing", "Continuous mode", "Timing", "Sec", "Intelligent", "Start", "Pause", "Stop",
     {"New doc. has been detected", "No doc.", "Current doc. has been scanned, please change doc.", "Detecting image",
      "Failed to get video data", "Please click \"Start\" to continuous Capturing", "Already shot %1 image now",
      "Capture next pic in %1 seconds"}},
};

} // namespace

CContinuousShootDlg::CContinuousShootDlg(QWidget* owner, float intervalSeconds, int language)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_language(language), m_owner(owner)
{
    // Tenths of a second, within what the edit accepts: the countdown is
    // an int of milliseconds.
    const double clamped = std::clamp(static_cast<double>(intervalSeconds), kMinInterval, kMaxInterval);
    // The cast cuts off and does not round: 2.57 seconds, if within the limits, gives 25 tenths,
    // so an interval of 2.5 and a countdown of 2500 ms.
    const int tenths = static_cast<int>(clamped * 10);
    m_interval = tenths / 10.0f;
    m_countdown = tenths * 100;
    // Simplified Chinese at first, matching what BuildControls puts on the controls; OnInitDialog
    // changes both to m_language.
    m_texts = StatusTexts(0);
    setObjectName(QStringLiteral("CContinuousShootDlg"));
    BuildControls();
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
}

// The thread posts to this object through a plain pointer, so it has to be joined before the
// members are destroyed.
CContinuousShootDlg::~CContinuousShootDlg()
{
    StopThread();
}

// Most controls are created without a parent. Adding them to the layouts of m_group and of the
// dialog gives them one, which then owns and deletes them.
void CContinuousShootDlg::BuildControls()
{
    const DialogTexts& t = kDialogTexts[0];
    setWindowTitle(QString::fromUtf8(t.caption));
    m_group = new QGroupBox(QString::fromUtf8(t.group));
    m_group->setObjectName(QStringLiteral("group1139"));
    m_timed = new QRadioButton(QString::fromUtf8(t.timed));
    m_timed->setObjectName(QStringLiteral("button1156"));
    m_edit = new QLineEdit();
    m_edit->setObjectName(QStringLiteral("edit1026"));
    m_edit->setFixedWidth(56);
    m_seconds = new QLabel(QString::fromUtf8(t.seconds));
    m_seconds->setObjectName(QStringLiteral("static1140"));
    m_smart = new QRadioButton(QString::fromUtf8(t.smart));
    m_smart->setObjectName(QStringLiteral("button1084"));
    auto* modes = new QHBoxLayout(m_group);
    modes->addWidget(m_timed);
    modes->addWidget(m_edit);
    modes->addWidget(m_seconds);
    modes->addSpacing(16);
    modes->addWidget(m_smart);
    modes->addStretch();

    m_countLabel = new CLabel(SS_LEFT);
    m_countLabel->setObjectName(QStringLiteral("static1067"));
    m_statusLabel = new CLabel(SS_LEFT);
    m_statusLabel->setObjectName(QStringLiteral("static1068"));
    m_statusLabel->setText(QStringLiteral("Static"));
    m_countLabel->setText(QString::fromUtf8(t.status[6]).arg(0));
    for (CLabel* l : {m_countLabel, m_statusLabel})
        l->setMinimumHeight(18);

    m_start = new QPushButton(QString::fromUtf8(t.start));
    m_start->setObjectName(QStringLiteral("button1"));
    m_start->setDefault(true);  // Enter
    m_pause = new QPushButton(QString::fromUtf8(t.pause));
    m_pause->setObjectName(QStringLiteral("button1151"));
    // Without auto-default, Enter goes to Start even while this button has the focus; the same
    // holds for Stop below.
    m_pause->setAutoDefault(false);
    m_stop = new QPushButton(QString::fromUtf8(t.stop));
    m_stop->setObjectName(QStringLiteral("button2"));
    m_stop->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_pause);
    buttons->addWidget(m_stop);

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_group);
    column->addWidget(m_countLabel);
    column->addWidget(m_statusLabel);
    column->addLayout(buttons);
    // 244 x 90 dialog units, as wide as the longest English status needs.
    setMinimumWidth(420);

    connect(m_start, &QPushButton::clicked, this, &CContinuousShootDlg::OnBnClickedStart);
    connect(m_pause, &QPushButton::clicked, this, &CContinuousShootDlg::OnBnClickedPause);
    connect(m_stop, &QPushButton::clicked, this, &CContinuousShootDlg::OnBnClickedStop);
}

QWidget* CContinuousShootDlg::Control(int id) const
{
    switch (id) {
    case IDC_START: return m_start;
    case IDC_STOP: return m_stop;
    case IDC_INTERVAL: return m_edit;
    case IDC_COUNT_LABEL: return m_countLabel;
    case IDC_STATUS_LABEL: return m_statusLabel;
    case IDC_SMART: return m_smart;
    case IDC_MODE_GROUP: return m_group;
    case IDC_SECONDS: return m_seconds;
    case IDC_PAUSE: return m_pause;
    case IDC_TIMED: return m_timed;
    default: return nullptr;
    }
}

CContinuousShootDlg::Texts CContinuousShootDlg::StatusTexts(int language)
{
    const char* const* s = kDialogTexts[language].status;
    return {QString::fromUtf8(s[0]), QString::fromUtf8(s[1]), QString::fromUtf8(s[2]), QString::fromUtf8(s[3]),
            QString::fromUtf8(s[4]), QString::fromUtf8(s[5]), QString::fromUtf8(s[6]), QString::fromUtf8(s[7])};
}

// Also puts the count label back to 0 without touching m_shotCount, so it belongs before the first
// shot.
void CContinuousShootDlg::SetLanguageTexts(int language)
{
    if (language != 1 && language != 2)
        return;  // the simplified Chinese it was built with
    const DialogTexts& t = kDialogTexts[language];
    setWindowTitle(QString::fromUtf8(t.caption));
    m_group->setTitle(QString::fromUtf8(t.group));
    m_timed->setText(QString::fromUtf8(t.timed));
    m_seconds->setText(QString::fromUtf8(t.seconds));
    m_smart->setText(QString::fromUtf8(t.smart));
    m_start->setText(QString::fromUtf8(t.start));
    m_pause->setText(QString::fromUtf8(t.pause));
    m_stop->setText(QString::fromUtf8(t.stop));
    m_texts = StatusTexts(language);
    m_countLabel->SetText(m_texts.shotCount.arg(0));
}

// With false the members go to the controls, with true the controls are read back. The interval
// passes through a local double and reaches m_interval only after the range check, so a refused
// entry keeps the old interval.
bool CContinuousShootDlg::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(saveAndValidate, m_language);
    DDX_Radio(dx, {m_timed, m_smart}, m_mode);
    double interval = m_interval;
    DDX_Text(dx, m_edit, interval);
    DDV_MinMaxDouble(dx, interval, kMinInterval, kMaxInterval);
    if (dx.Ok() && saveAndValidate)
        m_interval = static_cast<float>(interval);
    return dx.Ok();
}

bool CContinuousShootDlg::OnInitDialog()
{
    UpdateData(false);
    SetLanguageTexts(m_language);
    m_countText = m_texts.shotCount.arg(0);
    m_statusText = m_texts.pressStart;
    m_statusLabel->SetText(m_statusText);
    for (CLabel* l : {m_countLabel, m_statusLabel})
        l->SetFontSize(kStatusPoints).SetFontBold(true);
    m_mode = 0;
    // Smart mode is preselected when smartUnavailable is 0. With another value timed mode stays
    // selected and the smart choice is disabled.
    if (smartUnavailable == 0) {
        m_mode = 1;
        UpdateData(false);
    } else {
        UpdateData(false);
        m_smart->setEnabled(false);
    }
    m_pause->setEnabled(false);
    // Done after the texts and the bold font are set, since both change the space the controls
    // need.
    adjustSize();
    return true;
}

void CContinuousShootDlg::ShowTexts()
{
    m_statusLabel->SetText(m_statusText);
    m_countLabel->SetText(m_countText);
}

void CContinuousShootDlg::OnBnClickedStart()
{
    // A refused interval ends the click here, with Start still enabled and nothing running.
    if (!UpdateData(true))
        return;
    m_start->setEnabled(false);
    if (m_mode == 0) {
        // Each start begins a whole interval, also after a pause: 2.5 seconds gives 2500 ms,
        // whatever was left before.
        m_countdown = static_cast<int>(m_interval * 1000);
        m_statusText = m_texts.countdown.arg(m_countdown / 1000.0, 0, 'f', 1);
        m_statusLabel->SetText(m_statusText);
        m_timer.start();
    } else {
        m_statusText = m_texts.inspecting;
        m_statusLabel->SetText(m_statusText);
        // A joinable thread is still running; assigning a new one over it would stop it and wait
        // for its end.
        if (!m_thread.joinable())
            m_thread = std::jthread(InspectThreadProc, camera, this, m_owner.data());
    }
    m_pause->setEnabled(true);
}

void CContinuousShootDlg::StopThread()
{
    if (!m_thread.joinable())
        return;
    // The request wakes the thread from its wait, so join lasts no longer than the look at a frame
    // that may be under way.
    m_thread.request_stop();
    m_thread.join();
    m_thread = std::jthread();
    // What the ended thread posted last would show after a new Start.
    QCoreApplication::removePostedEvents(this, platform::MessageEvent::EventType());
}

// m_mode is read from the radio buttons only at Start, so it still names the mode of this run even
// if the user has since chosen the other. The shot count is kept and goes on after the next Start.
void CContinuousShootDlg::OnBnClickedPause()
{
    StopThread();
    if (m_mode == 0)
        m_timer.stop();
    m_statusText = m_texts.pressStart;
    m_statusLabel->SetText(m_statusText);
    m_pause->setEnabled(false);
    m_start->setEnabled(true);
}

// Timer and thread are ended before the message with 1 is posted, so no request for a shot follows
// it. The window stays until the owner acts on the message.
void CContinuousShootDlg::OnBnClickedStop()
{
    StopThread();
    m_timer.stop();
    platform::PostMessage(m_owner.data(), WM_CONTINUOUS_SHOOT, 1, 0);
}

// The base version would hide the dialog at once; here the owner decides, as with the stop button.
void CContinuousShootDlg::reject()
{
    OnBnClickedStop();
}

void CContinuousShootDlg::closeEvent(QCloseEvent* e)
{
    // The owner deletes the window once it has the message.
    e->ignore();
    OnBnClickedStop();
}

void CContinuousShootDlg::OnTimer(int id)
{
    if (id != kTimerId)
        return;
    // At zero or below the next interval begins within the same tick, so with 2.5 seconds the line
    // goes back to 2.5 and does not show 0.0.
    m_countdown -= kTickMs;
    if (m_countdown <= 0) {
        m_countdown = static_cast<int>(m_interval * 1000);
        // Counts the shots asked for: the owner gets the message only afterwards.
        ++m_shotCount;
        m_countText = m_texts.shotCount.arg(m_shotCount);
        m_countLabel->SetText(m_countText);
        platform::PostMessage(m_owner.data(), WM_CONTINUOUS_SHOOT, 0, 0);
    }
    m_statusText = m_texts.countdown.arg(m_countdown / 1000.0, 0, 'f', 1);
    m_statusLabel->SetText(m_statusText);
}

// Runs in the dialog's thread, from event. Only a new document raises the count; the owner has
// already been sent its own message for that shot by the thread. A value not listed leaves both
// texts as they were.
void CContinuousShootDlg::OnShootStatus(WPARAM, LPARAM lParam)
{
    switch (lParam) {
    case InspectPass::NewDocument:
        m_statusText = m_texts.newDocument;
        ++m_shotCount;
        m_countText = m_texts.shotCount.arg(m_shotCount);
        break;
    case InspectPass::NoDocument: m_statusText = m_texts.noNewDocument; break;
    case InspectPass::AlreadyScanned: m_statusText = m_texts.alreadyScanned; break;
    case InspectPass::NoVideo: m_statusText = m_texts.videoFailure; break;
    default: break;
    }
    ShowTexts();
}

// Platform messages end here, those with other numbers included; all other events go on to
// QDialog.
bool CContinuousShootDlg::event(QEvent* e)
{
    if (const platform::MessageEvent* m = platform::AsMessage(e)) {
        if (m->message == WM_SHOOT_STATUS)
            OnShootStatus(m->wParam, m->lParam);
        return true;
    }
    return QDialog::event(e);
}

void CContinuousShootDlg::InspectThreadProc(std::stop_token stop, std::weak_ptr<ICameraController> camera,
                                            QObject* dialog, QObject* owner)
{
    // Lives as long as the thread, so what it keeps between looks is carried from frame to frame
    // and starts afresh after a pause.
    InspectPass pass;
    // Only this thread waits here; the stop token wakes it.
    std::mutex lock;
    std::condition_variable_any wake;
    for (;;) {
        {
            std::unique_lock guard(lock);
            // The predicate is constantly false, so the wait ends only when the period is over or
            // a stop is requested. As it comes first in the loop, the first frame is looked at one
            // period after the start.
            wake.wait_for(guard, stop, InspectPass::kPeriod, [] { return false; });
        }
        // The wait returns false in both cases, so the token itself has to be asked.
        if (stop.stop_requested())
            return;
        // This verdict stands when the controller no longer exists; the loop goes on and tries
        // again after the next period.
        InspectPass::Verdict verdict = InspectPass::NoCamera();
        if (const std::shared_ptr<ICameraController> c = camera.lock())
            verdict = pass.Look(c->GetFrame());
        // The reference goes before the posts: a controller dropped by the
        // window meanwhile ends on its own thread, not held up by ours.
        if (verdict == InspectPass::NewDocument)
            platform::PostMessage(owner, WM_CONTINUOUS_SHOOT, 0, 0);
        // While the verdict is Settling nothing is posted, and the status line keeps its last
        // text.
        if (verdict != InspectPass::Settling)
            platform::PostMessage(dialog, WM_SHOOT_STATUS, 0, verdict);
    }
}
