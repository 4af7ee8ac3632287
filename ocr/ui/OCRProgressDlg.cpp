/*
 * Runs text recognition on a worker thread behind a progress window, saves the text as a document
 * or, failing that, as a plain text file, and opens the result. The first show starts the worker,
 * whose reports come back as queued signals, so widgets are changed on the UI thread alone; the
 * message text travels separately through a locked global. An atomic state settles the race
 * between a stop and a success: whichever is stored first wins. Closing joins the worker before
 * the dialog goes away. The image must be in place before the first show, since the worker reads
 * it without a lock.
 */
#include "ocr/ui/OCRProgressDlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

#include "imaging/ui/DialogLayout.h"
#include "imaging/ui/FileOpener.h"
#include "ocr/frontend/DocOCR.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"

namespace {

// The recogniser's settings for a captured page.
constexpr double kAcceptThreshold = 0.32;
constexpr int kCandidates = 1;
constexpr int kThresholdC = 20;
constexpr const char* kTemplateName = "OCR_RLDA_LN_Gra.tpl";

// The progress callback has no context argument: it reaches the dialog and
// the status text through these.
std::atomic<COCRProgressDlg*> g_currentDialog{nullptr};
// Guards g_statusText, which the worker's callback writes while the UI thread reads it. It holds
// just the latest message, so a report handled late shows the newest text and not the one it was
// sent with.
std::mutex g_statusLock;
QString g_statusText;

void SetStatusText(const QString& text)
{
    std::lock_guard lock(g_statusLock);
    g_statusText = text;
}

QString CopyStatusText()
{
    std::lock_guard lock(g_statusLock);
    return g_statusText;
}

// The order must match the status array of LanguageTexts, as these values index the copy of it in
// m_texts.
enum TextIndex { kInitFailed, kNoImage, kLibraryMissing, kWriting, kCompleted, kFailed };

struct LanguageTexts {
    const char* progress;
    const char* feedback;
    const char* ok;
    const char* stop;
    const char* status[6];
};

// Indexed by the language number: 0 simplified Chinese, 1 traditional Chinese, 2 English.
const LanguageTexts kTexts[3] = {
    {"      识别进度：", "      进度反馈：", "确认", "停止",
     {"OCR 初始化失败", "没有采集到图像", "OCR 库文件丢失", "OCR 完成，正在写入文件", "OCR 完成",
      "OCR 失败或者被停止"}},
    {"      識別進度：", "      進度反饋：", "確認", "停止",
     {"OCR 初始化失敗", "沒有採集到圖像", "OCR 庫文件丟失", "OCR 完成，正在寫入檔案", "OCR 完成",
      "OCR 失敗或者被停止"}},
    {"Identification progress", "Progress feedback:", "OK", "Stop",
     {"OCR Initialization failed", "No images for OCR", "OCR library files are missing",
      "OCR is completed, the results are being recorded", "OCR is completed", "OCR failure or OCR "}},
};

constexpr const char* kNoRecognitionText = "目前版本不支持文本識別功能";

std::wstring Wide(const std::string& utf8)
{
    return QString::fromStdString(utf8).toStdWString();
}

} // namespace

COCRProgressDlg::COCRProgressDlg(QWidget* parent, int language, int mode)
    : QDialog(parent), m_mode(mode), m_language(language),
      m_templatePath(platform::ExecutableFolder() + "/" + kTemplateName)
{
    // The main window's title, as its message boxes have: left empty, the
    // title bar would show the program's file name.
    setWindowTitle(parent ? parent->window()->windowTitle() : QString());
    setFixedSize(DialogSize(324, 96));
    // This and the other texts set here last until the first show, when SetLanguageTexts replaces
    // the labels and buttons and the status is cleared.
    m_progressLabel = new QLabel(QStringLiteral("识别进度："), this);
    m_progressLabel->setGeometry(DialogRect(7, 14, 104, 10));
    m_progress = new QProgressBar(this);
    m_progress->setGeometry(DialogRect(112, 12, 202, 14));
    m_progress->setRange(0, 100);
    m_feedbackLabel = new QLabel(QStringLiteral("进度反馈："), this);
    m_feedbackLabel->setGeometry(DialogRect(7, 40, 104, 10));
    m_status = new QLabel(QStringLiteral("识别中"), this);
    m_status->setGeometry(DialogRect(112, 40, 202, 10));
    m_ok = CreateDialogButton(this, "确定", QRect(184, 70, 60, 16));
    m_ok->setEnabled(false);
    m_stop = CreateDialogButton(this, "停止识别", QRect(254, 70, 60, 16));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_stop, &QPushButton::clicked, this, &COCRProgressDlg::OnStopRecognize);
    // The worker's reports reach the dialog on the UI thread, in order.
    connect(this, &COCRProgressDlg::RecognizeProgress, this, &COCRProgressDlg::OnRecognizeProgress,
            Qt::QueuedConnection);
}

COCRProgressDlg::~COCRProgressDlg()
{
    OnClose();  // a dialog deleted without closing still stops and joins its worker
    COCRProgressDlg* self = this;
    // Clears the pointer only if it still names this dialog, so one registered since then stays
    // reachable. This comes after the join, because the worker's callback uses the pointer.
    g_currentDialog.compare_exchange_strong(self, nullptr);
    m_word.Quit();
}

void COCRProgressDlg::SetResultPath(const std::string& path)
{
    // The worker replaces the path once it knows which file was written, while the UI thread may
    // be reading it, so both sides go through this lock.
    std::lock_guard lock(m_pathLock);
    m_resultPath = path;
}

std::string COCRProgressDlg::GetResultPath() const
{
    std::lock_guard lock(m_pathLock);
    return m_resultPath;
}

QString COCRProgressDlg::StatusText() const
{
    return m_status->text();
}

void COCRProgressDlg::SetLanguageTexts(int language)
{
    // A number other than 1 or 2 falls back to the first row: language 7 gives the same texts as
    // 0.
    const LanguageTexts& t = kTexts[language == 1 || language == 2 ? language : 0];
    m_progressLabel->setText(QString::fromUtf8(t.progress));
    m_feedbackLabel->setText(QString::fromUtf8(t.feedback));
    m_ok->setText(QString::fromUtf8(t.ok));
    m_stop->setText(QString::fromUtf8(t.stop));
    for (int i = 0; i < 6; ++i)
        m_texts[i] = QString::fromUtf8(t.status[i]);
}

void COCRProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event. Without the flag a second thread
    // would be assigned over m_worker, which ends the program if the first is still joinable.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
}

void COCRProgressDlg::OnInitDialog()
{
    SetLanguageTexts(m_language);
    m_ok->setEnabled(false);
    m_stop->setEnabled(true);
    SetStatusText(QString());
    m_status->clear();
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_state = OCR_STATE_IDLE;
    // No worker starts here, so no final report comes to enable OK; Stop remains enabled and
    // closes the dialog.
    if (m_language == 1) {  // this interface language offers no recognition
        SetStatusText(QString::fromUtf8(kNoRecognitionText));
        ShowStatus();
        return;
    }
    // Must be set before the thread starts: the worker checks it first and reports a failed
    // initialisation when it is null.
    g_currentDialog = this;
    m_worker = std::thread(RecognizeThreadProc, this);
}

void COCRProgressDlg::ShowStatus()
{
    m_status->setText(CopyStatusText());
}

void COCRProgressDlg::OnStopRecognize()
{
    // Stopping is closing: closeEvent requests the stop and joins, then the base class goes on
    // through reject to done. The UI thread waits in the join until the worker returns.
    close();
}

int COCRProgressDlg::OnRecognizeProgress(int wParam, int lParam)
{
    if (m_ended)  // a report queued before the dialog ended
        return 1;
    // Other than the final marker, wParam is a percentage for the bar and lParam is not looked at.
    if (wParam != OCR_REPORT_FINAL) {
        m_progress->setValue(wParam);
        ShowStatus();
        return 1;
    }
    // Read only now, because the worker stores the path of the file it wrote before it posts the
    // final report.
    const std::string path = GetResultPath();
    const auto failed = [&](TextIndex text) {
        SetStatusText(m_texts[text]);
        // The error code overload keeps remove from throwing when the file is missing or cannot be
        // deleted.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    };
    switch (lParam) {
    case OCR_REPORT_INIT_FAILED: failed(kInitFailed); break;
    case OCR_REPORT_NO_IMAGE: failed(kNoImage); break;
    case OCR_REPORT_LIBRARY_MISSING: failed(kLibraryMissing); break;
    case OCR_REPORT_FAILED: failed(kFailed); break;
    case OCR_REPORT_DONE:
        // A text file in place of the document: the user is told which.
        if (m_fellBack)
            SetStatusText(m_texts[kCompleted] + QStringLiteral(" (") +
                          QString::fromStdString(std::filesystem::path(path).filename().string()) +
                          QStringLiteral(")"));
        else
            SetStatusText(m_texts[kCompleted]);
        GetFileOpener().Open(Wide(path));
        break;
    default: break;
    }
    m_ok->setEnabled(true);
    m_stop->setEnabled(false);
    ShowStatus();
    return 1;
}

void COCRProgressDlg::OnClose()
{
    // Any state but a succeeded recognition becomes a stop request, which the
    // callback hands to the recogniser at its next report.
    int state = m_state.load();
    // A failed exchange reloads state, so the loop ends either with the stop stored or on seeing
    // that recognition succeeded in the meantime. The weak form may also fail for no reason, which
    // the loop absorbs.
    while (state != OCR_STATE_RECOGNIZED && !m_state.compare_exchange_weak(state, OCR_STATE_FAILED)) {
    }
    // Also in state 2: the export finishes before the dialog goes away.
    JoinWorker();
}

void COCRProgressDlg::JoinWorker()
{
    // False when no worker was started or it was joined before, so OnClose, done and the
    // destructor can each come through here.
    if (m_worker.joinable())
        m_worker.join();
}

void COCRProgressDlg::closeEvent(QCloseEvent* event)
{
    OnClose();
    QDialog::closeEvent(event);
}

void COCRProgressDlg::reject()
{
    // Escape reaches reject without a close event, so the stop has to be requested here too. After
    // closeEvent the second call finds nothing left to join.
    OnClose();
    QDialog::reject();
}

void COCRProgressDlg::done(int result)
{
    // OK arrives here through accept, without OnClose. Joining first means the worker can queue no
    // more reports; setting m_ended before they are delivered would make the handler drop the
    // final one.
    JoinWorker();
    // The joined worker's last reports still count (a stop's failed text, the
    // deletion of the prepared path); anything later is ignored.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_ended = true;
    QDialog::done(result);
}

void RecognizeThreadProc(COCRProgressDlg* dialog)
{
    // Emitting only queues the report for the UI thread, so the worker does not wait for it to be
    // handled.
    const auto post = [dialog](int wParam, int lParam) { emit dialog->RecognizeProgress(wParam, lParam); };
    if (!g_currentDialog.load()) {
        post(OCR_REPORT_FINAL, OCR_REPORT_INIT_FAILED);
        return;
    }
    if (dialog->m_image.cols == 0) {
        post(OCR_REPORT_FINAL, OCR_REPORT_NO_IMAGE);
        return;
    }
    CDocOCR ocr;
    ocr.acceptThreshold = kAcceptThreshold;
    ocr.candidateCount = kCandidates;
    ocr.thresholdC = kThresholdC;
    if (!ocr.Initialize(dialog->m_templatePath.c_str())) {
        post(OCR_REPORT_FINAL, OCR_REPORT_LIBRARY_MISSING);
        return;
    }
    try {
        dialog->m_state = OCR_STATE_RECOGNIZING;
        std::string text;
        // The exchange below succeeds only from this value. If OnClose has stored the failed state
        // meanwhile, the recognised text is dropped and the run is reported as failed.
        int recognizing = OCR_STATE_RECOGNIZING;
        // A stop asked after the last report still wins over the success.
        if (!ocr.Recognize(dialog->m_image.clone(), RecognizeProgressCallback, false, text) ||
            !dialog->m_state.compare_exchange_strong(recognizing, OCR_STATE_RECOGNIZED)) {
            dialog->m_state = OCR_STATE_FAILED;
            post(OCR_REPORT_FINAL, OCR_REPORT_FAILED);
            return;
        }
        const std::string path = dialog->GetResultPath();
        post(100, 0);
        CAutoWord& word = dialog->m_word;
        word.SetPath(path + "x");  // ".doc" becomes ".docx", the format written
        word.SetText(text);
        if (word.CreateDocument() == 0) {
            dialog->SetResultPath(word.Path());
        } else {
            // "scan.doc" loses three characters and becomes "scan.txt". The min keeps the
            // subtraction from wrapping for a path shorter than three.
            const std::string textPath = path.substr(0, path.size() - std::min<size_t>(path.size(), 3)) + "txt";
            dialog->SetResultPath(textPath);
            // Set before the final report is posted, since its handler reads this to decide
            // whether to name the file.
            dialog->m_fellBack = true;
            // The text's bytes unchanged: its "\r\n" line breaks stay as they are.
            if (!platform::WriteFileAtomically(textPath, word.Text())) {
                dialog->m_state = OCR_STATE_FAILED;
                post(OCR_REPORT_FINAL, OCR_REPORT_FAILED);
                return;
            }
        }
        post(OCR_REPORT_FINAL, OCR_REPORT_DONE);
    } catch (...) {
        dialog->m_state = OCR_STATE_EXCEPTION;
    }
}

int RecognizeProgressCallback(double fraction, const char* message)
{
    COCRProgressDlg* dialog = g_currentDialog.load();
    // Stored before the signal is emitted, so the handler finds this message or a newer one; a
    // null message clears the text.
    SetStatusText(QString::fromUtf8(message ? message : ""));
    if (!dialog)
        return 0;
    // The percentage is cut, not rounded: 0.426 shows as 42.
    emit dialog->RecognizeProgress(int(fraction * 100), 0);
    // The state is read afresh at each report, so a stop takes effect at the first report after
    // it; 3 is returned for a stop and 0 to carry on.
    return dialog->m_state.load() == OCR_STATE_FAILED ? 3 : 0;
}
