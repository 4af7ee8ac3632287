#pragma once
// The image page of the settings sheet: output DPI, JPEG quality, the
// capture size of the camera the display mode shows, the trim margins and
// the image and video file formats. Its calibration button asks the main
// window to measure the DPI on a card (the result reaches REFDPI there).
#include <string>

#include "app/ui/settings/SettingsPage.h"

class CImageParaDialog : public QWidget, public ISettingsPage {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_XDPI = 1038,
        IDC_YDPI = 1039,
        IDC_QUALITY = 1040,
        IDC_RESOLUTION = 1006,
        IDC_CALIBRATE = 1165,
        IDC_CUT_LEFT = 1069,
        IDC_CUT_TOP = 1070,
        IDC_CUT_RIGHT = 1071,
        IDC_CUT_BOTTOM = 1072,
        IDC_ZEI = 1023,
    };

    explicit CImageParaDialog(SettingsPageServices services = {}, QWidget* parent = nullptr);

    bool LoadSettings(SettingsRecord settings) override;
    bool SaveSettings(SettingsRecord& target) override;
    bool SetDefaults() override;
    void SetLanguageTexts(int language) override;
    QWidget* Widget() override { return this; }

    // Appends the slot's list (0 document, 1 portrait, 2 additional) as
    // "%d*%d", asked of a temporary discovery; true when the list then holds
    // an entry. supportsMjpg chooses the MJPG sizes.
    bool FillResolutionList(int slot, int deviceType, const std::wstring& vid, const std::wstring& pid,
                            bool supportsMjpg);
    // The document camera shown: both DPI from the selected width and the
    // camera's default size and DPI. Nothing otherwise, nor without a
    // default width.
    void OnCbnSelchangeResolution();
    // The hint, then the main window's calibration.
    void OnBnClickedCalibrate();

    QWidget* Control(int id) const { return m_controls.Get(id); }
    const QString& CalibrationHint() const { return m_hint; }

private:
    // Members to controls (false) or controls to members with the checks
    // (true; false when a check failed).
    bool UpdateData(bool saveAndValidate);
    std::unique_ptr<IVideoDevice> MakeVideoDevice() const;
    // Selects the first entry that starts with "%d*%d", searching from the
    // second entry and wrapping; false, selection unchanged, for none.
    bool SelectSize(int width, int height);

    SettingsPageServices m_services;
    PageControls m_controls;
    SettingsRecord m_copy;
    int m_xDpi = 215;
    int m_yDpi = 215;
    int m_quality = 70;
    int m_cut[4] = {0, 0, 0, 0};
    int m_imageFormat = 0;
    int m_videoFormat = 0;
    int m_language = 0;
    QString m_hint;
};
