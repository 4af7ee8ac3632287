#pragma once
// The modal dialog of the text-recognition command. Its worker thread reads
// one page image with CDocOCR, reports progress, writes the text as a Word
// document (a text file when that fails) and the dialog then opens the
// result with the desktop's program.
//
// The creator sets the image and the result path (ending in ".doc"), runs
// exec() on the UI thread and afterwards reads the state (2: the file is
// written) and GetResultPath(). Every way out of the dialog waits for the
// worker, without a time-out.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include <QDialog>
#include <QString>
#include <opencv2/core.hpp>

#include "foundation/SettingsRecord.h"
#include "ocr/AutoWord.h"
#include "platform/WinTypes.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The worker's reports: wParam 0..100 progress, or 101 with lParam one of
// OcrFinalReport.
constexpr unsigned WM_RECOGNIZE_PROGRESS = WM_USER + 200;
enum OcrFinalReport : int {
    OCR_REPORT_INIT_FAILED = 0,
    OCR_REPORT_NO_IMAGE = 1,
    OCR_REPORT_LIBRARY_MISSING = 2,
    OCR_REPORT_DONE = 3,
    OCR_REPORT_FAILED = 4,
};
constexpr int OCR_REPORT_FINAL = 101;

enum OcrDialogState : int {
    OCR_STATE_IDLE = 0,
    OCR_STATE_RECOGNIZING = 1,
    OCR_STATE_RECOGNIZED = 2,  // the export runs or has finished
    OCR_STATE_FAILED = 3,      // failed, or a stop was asked
    OCR_STATE_EXCEPTION = 4,
};

class COCRProgressDlg : public QDialog {
    Q_OBJECT

public:
    enum { IDD = 101 };
    enum : int {
        IDC_PROGRESS = 1095,
        IDC_PROGRESS_LABEL = 1096,
        IDC_FEEDBACK_LABEL = 1098,
        IDC_STATUS = 1086,
        IDC_STOP = 1163,
    };

    // language 0 simplified Chinese, 1 traditional (no recognition), 2 English.
    // mode is stored and not read. The dialog is titled as parent's window
    // (the main window), in every language.
    COCRProgressDlg(QWidget* parent, int language, int mode);
    ~COCRProgressDlg() override;  // asks the worker to stop, as a close does, and joins it

    void SetImage(const cv::Mat& image) { m_image = image; }
    // A copy of the header; the pixels are shared.
    cv::Mat GetImage() const { return m_image; }
    void SetSettings(const SettingsRecord& settings) { m_settings = settings; }
    // UTF-8; set before exec(). The worker replaces it by the text file's
    // path when it falls back.
    void SetResultPath(const std::string& path);
    std::string GetResultPath() const;
    // The template file; by default OCR_RLDA_LN_Gra.tpl beside the program.
    void SetTemplatePath(const std::string& path) { m_templatePath = path; }

    int State() const { return m_state.load(); }
    int Mode() const { return m_mode; }
    void SetLanguageTexts(int language);

    // The status line as shown.
    QString StatusText() const;

    void done(int result) override;
    void reject() override;  // Esc: the close path

    std::atomic<int> m_state{OCR_STATE_IDLE};

signals:
    // Posted by the worker and the progress callback; queued to the UI thread.
    void RecognizeProgress(int wParam, int lParam);

public slots:
    void OnStopRecognize();
    int OnRecognizeProgress(int wParam, int lParam);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend void RecognizeThreadProc(COCRProgressDlg* dialog);
    friend int RecognizeProgressCallback(double fraction, const char* message);

    void OnInitDialog();
    // Asks the worker to stop unless recognition has succeeded, and joins it.
    void OnClose();
    void JoinWorker();
    void ShowStatus();

    cv::Mat m_image;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_feedbackLabel = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_stop = nullptr;
    std::thread m_worker;
    SettingsRecord m_settings;
    std::string m_resultPath;  // UTF-8, under m_pathLock
    mutable std::mutex m_pathLock;
    int m_mode = 0;
    int m_language = 0;
    QString m_texts[6];  // init failed, no image, library missing, writing, completed, failed
    std::string m_templatePath;
    CAutoWord m_word;
    bool m_initialised = false;
    bool m_ended = false;  // done() has run: later reports are ignored
    std::atomic<bool> m_fellBack{false};  // a text file took the document's place
};

// The worker: recognition, export, the final report.
void RecognizeThreadProc(COCRProgressDlg* dialog);
// The pipeline's progress callback: stores the message (UTF-8) as the status
// text, posts the percentage; 3 asks the pipeline to stop (state 3).
int RecognizeProgressCallback(double fraction, const char* message);
