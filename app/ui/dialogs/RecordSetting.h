#pragma once
// The recording settings: frame rate, video quality (bit rate), encoder and
// audio input, on a copy of the settings record that the owner reads back
// after IDOK. The encoder list offers only the names the recording engine
// can open, the audio list the engine's inputs; both are kept sorted
// without regard to case and take no typing. GUI thread.
#include <QDialog>
#include <QStringList>

#include "foundation/SettingsRecord.h"

class CRecordEngine;
class QComboBox;
class QLineEdit;

class CRecordSetting : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_FRAME_RATE = 1166,
        IDC_QUALITY = 1173,
        IDC_ENCODER = 1174,
        IDC_AUDIO_INPUT = 1175,
        IDC_DEFAULTS = 3,
    };
    // The encoder names offered, in the order they are tried.
    static const char* const kEncoderNames[7];

    // engine: the recording dialog's binding, not owned; null: empty lists.
    // language: 0 simplified Chinese, 1 traditional, 2 English (others as 0).
    explicit CRecordSetting(CRecordEngine* engine, QWidget* parent = nullptr, int language = 0);

    // OnInitDialog, then the modal loop: IDOK or IDCANCEL.
    int DoModal();
    // Fills the lists and selects what the settings copy names.
    bool OnInitDialog();
    void FillEncoderList();
    void FillAudioDeviceList();
    void OnBnClickedDefaults();
    // Stores into the settings copy and ends with IDOK; a frame rate outside
    // 1-30 is refused with the framework's message and the dialog stays. A
    // list without a selected entry leaves its setting as it was.
    void OnBnClickedOk();
    // Frame rate between member and edit (see CDataExchange).
    bool UpdateData(bool saveAndValidate = true);

    int frameRate = 15;
    SettingsRecord settings;

    QComboBox* AudioList() const { return m_audio; }
    QComboBox* EncoderList() const { return m_encoders; }
    QComboBox* QualityList() const { return m_quality; }
    QLineEdit* FrameRateEdit() const { return m_frameRate; }

private:
    CRecordEngine* m_engine;
    int m_language;
    QLineEdit* m_frameRate;
    QComboBox* m_quality;
    QComboBox* m_audio;
    QComboBox* m_encoders;
};

// What the lists offer, in their order: the encoders of kEncoderNames the
// engine can open, and the engine's audio inputs. The first of each is what
// the dialog shows for a setting never chosen, and what a recording uses
// then. Empty without an engine or its entries.
QStringList OfferedEncoders(CRecordEngine* engine);
QStringList OfferedAudioInputs(CRecordEngine* engine);

// Adds text to a list kept in case-blind alphabetical order, as a sorted
// list box does (an equal entry goes after those already there).
void AddSorted(QComboBox* list, const QString& text);
