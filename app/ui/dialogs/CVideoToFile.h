#pragma once
// The recording dialog: starts and stops one recording of the camera the
// main window chose, MP4 through the recording engine (CRecordEngine, loaded
// for the dialog's life) and the other formats through the camera's own ASF
// recording, and counts the seconds while it records. It opens the desktop's
// audio-input settings and the recording settings. GUI thread.
//
// The creator constructs it, sets settings, the output path, the camera and
// the placement, runs DoModal and reads settings back: IDOK when a
// recording was made, else IDCANCEL.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <ctime>

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include "app/CameraSeams.h"
#include "app/RecordEngine.h"
#include "foundation/SettingsRecord.h"

class CLabel;
class QPushButton;

class CCVideoToFile : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_START = 1,
        IDC_STOP = 2,
        IDC_STATUS = 1086,
        IDC_AUDIO_DEVICES = 1154,
        IDC_RECORD_SETTINGS = 1155,
    };

    // language: 0 simplified Chinese, 1 traditional, 2 English (others as 0).
    // engineFolder: where libEncodra.so is loaded from; empty: the program's.
    CCVideoToFile(QWidget* parent, int width, int height, int language, const std::string& engineFolder = {});
    ~CCVideoToFile() override;

    int DoModal();
    bool OnInitDialog();
    void SetLanguageTexts(int language);

    // Refused without camera or output path. MP4 takes the audio input and
    // the encoder of the settings, or where one was never chosen the one the
    // recording settings show first (OfferedAudioInputs, OfferedEncoders);
    // with none there it is refused (a box each), else it starts the engine; the
    // other formats start the camera's own recording. Both record at the
    // camera's size when the settings give none, at the bits per second the
    // quality step means for that size and rate (RecordingBitRate). Every
    // failed start is told in a box in the dialog's language. After an MP4
    // start the dialog takes no input for kMp4Settle while the recording
    // gets going. The clock counts the file's time, from the start on.
    void OnBnClickedStart();
    // Stops what runs and ends the dialog: IDOK after a recording, else
    // IDCANCEL. Esc and the close box do the same. A recording whose file
    // could not be written whole is told, with what was kept; one kept
    // beside an older file of its name (which stays) is told with both names,
    // saying so when that name came to hold another file meanwhile.
    void OnBnClickedStop();
    // The label: the elapsed-time prefix and the seconds ("%s%.1f"). A
    // recording that ended by itself ends the dialog as Stop does.
    void OnTimer();
    // The desktop's audio-input settings, when pavucontrol is installed.
    void OnBnClickedAudioDevices();
    void OnBnClickedRecordSettings();

    bool Recording() const { return m_recording; }
    // The file the recording is in: the output path, or the file it was kept
    // under beside an older file of that name.
    std::wstring RecordedPath() const { return m_keptFile.empty() ? outputPath : m_keptFile; }
    bool Settling() const { return m_settling; }
    CRecordEngine& Engine() { return m_engine; }

    // What the creator sets.
    SettingsRecord settings;
    std::wstring outputPath;
    std::weak_ptr<ICameraController> camera;
    RECT previewRect{0, 0, 0, 0};  // screen pixels

    // Starts a program detached; tests replace it.
    std::function<bool(const QString& program, const QStringList& arguments)> launchProgram;
    static constexpr std::chrono::milliseconds kMp4Settle{2000};
    static constexpr std::chrono::milliseconds kTimerPeriod{200};

protected:
    void reject() override;

private:
    // The clock of the label, from now.
    void StartClock();
    void RecordingStarted();
    // A box with the error caption in the dialog's language; %1 in text is
    // the recording's file, %2 kept.
    void Tell(const QString& text, const std::wstring& kept = {});
    // The running recording stopped without being asked (its file could
    // not be written, or it reached its longest length).
    bool EndedByItself() const;

    QString m_prompt;
    QString m_elapsedPrefix;
    QString m_stopCaption;
    int m_language;
    int m_width;
    int m_height;
    bool m_recording = false;
    bool m_settling = false;
    bool m_started = false;
    // The file the output path named when the recording started: still
    // there unchanged after a failure, nothing was kept under the name.
    struct FileState {
        dev_t device = 0;
        ino_t inode = 0;  // 0: no file
        off_t size = 0;
        timespec modified{};
        bool operator==(const FileState& other) const;
    };
    static FileState FileAt(const std::wstring& path);
    FileState m_olderFile;
    std::wstring m_keptFile;  // where the recording was kept beside the older file
    std::chrono::steady_clock::time_point m_startTick{};
    CRecordEngine m_engine;
    CLabel* m_status;
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_audioDevices;
    QPushButton* m_recordSettings;
    QTimer m_timer;
};
