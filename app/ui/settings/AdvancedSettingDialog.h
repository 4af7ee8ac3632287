#pragma once
// The advanced page of the settings sheet: the storage folder and its
// per-day sub-folder, the document processing switches, the barcode
// outputs, the speck size and keeping single images. It also shows, and
// passes through unchanged, the language, English recognition, orientation
// detection, the extra information and the second trim.
#include "app/ui/settings/SettingsPage.h"

class CAdvancedSettingDialog : public QWidget, public ISettingsPage {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_FOLDER = 1016,
        IDC_BROWSE = 1017,
        IDC_BARCODE_FOLDER = 1145,
        IDC_DATE_FOLDER = 1097,
        IDC_SHADOW = 1087,
        IDC_SEVERAL = 1113,
        IDC_BARCODE_FILE = 1107,
        IDC_KEEP_SINGLE = 1093,
        IDC_DEFORMATION = 1088,
        IDC_ORIENTATION = 1105,
        IDC_ENGLISH_OCR = 1143,
        IDC_EXTRA_INFO = 1164,
        IDC_SECOND_CUT = 1144,
        IDC_SECOND_CUT_PARA = 1166,
        IDC_NOISE = 1062,
        IDC_LANGUAGE = 1118,
    };
    // The noise sizes the page accepts.
    static constexpr int kNoiseMin = 1;
    static constexpr int kNoiseMax = 20;

    explicit CAdvancedSettingDialog(SettingsPageServices services = {}, QWidget* parent = nullptr);

    bool LoadSettings(SettingsRecord settings) override;
    bool SaveSettings(SettingsRecord& target) override;
    bool SetDefaults() override;
    void SetLanguageTexts(int language) override;
    QWidget* Widget() override { return this; }

    // The folder chooser; a chosen folder replaces the storage folder.
    void OnBnClickedBrowse();
    // With 1164 checked after the click: asks for the field names in a
    // built dialog; OK takes them.
    void OnBnClickedExtraInfo();

    QWidget* Control(int id) const { return m_controls.Get(id); }
    const std::wstring& ExtraInfo() const { return m_extraInfo; }

private:
    bool UpdateData(bool saveAndValidate);

    SettingsPageServices m_services;
    PageControls m_controls;
    QString m_noiseText;
    int m_dateFolder = 0;
    int m_shadow = 0;
    int m_deformation = 0;
    int m_several = 0;
    int m_barcodeFile = 0;
    int m_orientation = 0;
    int m_keepSingle = 0;
    int m_noise = 1;
    int m_language = 0;
    std::wstring m_folder;
    int m_englishOcr = 0;
    int m_barcodeFolder = 0;
    std::wstring m_extraInfo;
    std::wstring m_secondCutPara;
    int m_secondCut = 0;
};
