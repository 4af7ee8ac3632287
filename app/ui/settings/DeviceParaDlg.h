#pragma once
// The device page of the settings sheet: print scaling, the shutter sound,
// the document camera's high-speed mode (one check for the MJPG stream and
// the still capture together), picture in picture and the camera's middle
// key.
#include "app/ui/settings/SettingsPage.h"

class CDeviceParaDlg : public QWidget, public ISettingsPage {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_PRINT_ORIGINAL = 1079,
        IDC_PRINT_SCALED = 1080,
        IDC_SOUND = 1055,
        IDC_HIGH_SPEED = 1116,
        IDC_PIP = 1142,
        IDC_KEY_FUNCTION = 1146,
    };

    explicit CDeviceParaDlg(QWidget* parent = nullptr);

    bool LoadSettings(SettingsRecord settings) override;
    bool SaveSettings(SettingsRecord& target) override;
    bool SetDefaults() override;
    void SetLanguageTexts(int language) override;
    QWidget* Widget() override { return this; }

    QWidget* Control(int id) const { return m_controls.Get(id); }

private:
    bool UpdateData(bool saveAndValidate);

    PageControls m_controls;
    int m_sound = 0;
    int m_pip = 0;
    int m_highSpeed = 0;
    int m_printMode = 0;
    int m_language = 0;
};
