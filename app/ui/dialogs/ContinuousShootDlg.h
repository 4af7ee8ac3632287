#pragma once
// The continuous-shooting dialog: a small modeless window that asks its
// owner (the main window) for a capture every N seconds, or, in smart mode,
// whenever its inspection thread sees a new document come to rest on the
// desk. It posts WM_CONTINUOUS_SHOOT (0 take one capture, 1 finished) to
// the owner; the owner deletes it after "finished".
//
// The inspection thread holds the camera as a weak_ptr, locked per look, and
// reports only by posted messages; it never waits for the GUI thread, so
// Pause, Stop and the destructor stop it and join it without a time-out.
#include <memory>
#include <stop_token>
#include <thread>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "platform/Messages.h"

class CLabel;
class ICameraController;
class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Owner <- dialog and thread: 0 take one capture, 1 continuous shooting finished.
constexpr unsigned WM_CONTINUOUS_SHOOT = WM_USER + 48;
// Dialog <- thread: lParam = InspectPass::Verdict (0 new document, 1 none,
// 2 already scanned, 3 no video).
constexpr unsigned WM_SHOOT_STATUS = WM_USER + 50;

class CContinuousShootDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_START = 1,
        IDC_STOP = 2,
        IDC_INTERVAL = 1026,
        IDC_COUNT_LABEL = 1067,
        IDC_STATUS_LABEL = 1068,
        IDC_SMART = 1084,
        IDC_MODE_GROUP = 1139,
        IDC_SECONDS = 1140,
        IDC_PAUSE = 1151,
        IDC_TIMED = 1156,
    };
    // The one timer: the countdown of timed mode, ticking every second.
    static constexpr int kTimerId = 2;
    static constexpr int kTickMs = 1000;
    // What edit 1026 accepts, in seconds: the main window's range.
    static constexpr double kMinInterval = 0.5;
    static constexpr double kMaxInterval = 3600.0;

    // owner: where captures are asked for (also the Qt parent: the dialog
    // is a window of its own above it). The interval is cut to tenths of a
    // second and kept in the accepted range. Texts in simplified Chinese
    // until OnInitDialog sets the language's.
    CContinuousShootDlg(QWidget* owner, float intervalSeconds, int language);
    ~CContinuousShootDlg() override;  // stops and joins the thread

    // Set by the creator before OnInitDialog: the camera (may be empty) and
    // whether smart mode is refused (not the document camera).
    std::weak_ptr<ICameraController> camera;
    int smartUnavailable = 0;

    // Texts, initial mode (smart unless refused), Pause disabled.
    bool OnInitDialog();
    // Moves interval and mode to the controls (false) or reads and checks
    // them (true; false, members unchanged past the bad control, after the
    // standard message).
    bool UpdateData(bool saveAndValidate = true);
    void SetLanguageTexts(int language);

    void OnBnClickedStart();
    void OnBnClickedPause();
    void OnBnClickedStop();
    void OnTimer(int id);
    void OnShootStatus(WPARAM wParam, LPARAM lParam);

    bool ThreadRunning() const { return m_thread.joinable(); }
    int ShotCount() const { return m_shotCount; }
    float Interval() const { return m_interval; }
    int Mode() const { return m_mode; }
    QString CountText() const { return m_countText; }
    QString StatusText() const { return m_statusText; }
    QWidget* Control(int id) const;

    // The smart-mode thread body: one look per InspectPass::kPeriod until
    // stop is requested; posts statuses to dialog and captures to owner.
    static void InspectThreadProc(std::stop_token stop, std::weak_ptr<ICameraController> camera, QObject* dialog,
                                  QObject* owner);

protected:
    bool event(QEvent* e) override;
    void reject() override;  // Esc
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildControls();
    void ShowTexts();
    // Requests stop and joins; nothing when no thread runs.
    void StopThread();

    struct Texts {
        QString newDocument, noNewDocument, alreadyScanned, inspecting, videoFailure, pressStart, shotCount,
            countdown;
    };
    static Texts StatusTexts(int language);  // 0, 1 or 2
    Texts m_texts;
    int m_language;
    float m_interval;
    int m_countdown;
    int m_shotCount = 0;
    int m_mode = 0;
    QString m_countText, m_statusText;
    QPointer<QObject> m_owner;
    QTimer m_timer;
    std::jthread m_thread;

    QGroupBox* m_group = nullptr;
    QRadioButton* m_timed = nullptr;
    QRadioButton* m_smart = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_seconds = nullptr;
    CLabel* m_countLabel = nullptr;
    CLabel* m_statusLabel = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_stop = nullptr;
};
