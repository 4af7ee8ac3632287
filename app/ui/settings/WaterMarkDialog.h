#pragma once
// The watermark page of the settings sheet: time stamp, the user's own text
// and a check code, with position, size, colour, transparency and preview.
// The only page that refuses on its own account: a custom watermark needs a
// text. Position and colour are chosen from their lists, never typed, and
// the size is at least 1, so what it saves always stamps.
#include "app/ui/settings/SettingsPage.h"

class QPlainTextEdit;

class CWaterMarkDialog : public QWidget, public ISettingsPage {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_CUSTOM = 1091,
        IDC_TEXT = 1158,
        IDC_DATE = 1073,
        IDC_CODE = 1164,
        IDC_SIZE = 1101,
        IDC_COLOR = 1102,
        IDC_POSITION = 1100,
        IDC_PREVIEW = 1176,
        IDC_SLIDER = 1103,
        IDC_TRANSPARENCY = 1104,
    };

    explicit CWaterMarkDialog(QWidget* parent = nullptr);

    bool LoadSettings(SettingsRecord settings) override;
    bool SaveSettings(SettingsRecord& target) override;
    bool SetDefaults() override;
    void SetLanguageTexts(int language) override;
    QWidget* Widget() override { return this; }

    // The edit of the transparency follows the slider when it lets go of
    // the mouse (not on keyboard moves).
    void OnReleasedCaptureTransparency();
    void OnBnClickedCustom();

    QWidget* Control(int id) const { return m_controls.Get(id); }

private:
    bool UpdateData(bool saveAndValidate);
    // The selected entry of a list; -1 when none.
    static int SelectedEntry(const QWidget* combo);
    void FillLists(int language);

    PageControls m_controls;
    int m_language = 0;
    QString m_emptyText;
    std::wstring m_text;  // lines separated by "\r\n"
    int m_size = 0;
    int m_slider = 0;
    int m_transparency = 0;
    int m_date = 0;
    int m_custom = 0;
    int m_code = 0;
    int m_preview = 0;
};
