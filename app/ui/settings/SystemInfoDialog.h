#pragma once
// The settings dialog: a working copy of the settings edited on four pages
// (image, watermark, device, advanced) on a tab control. OK lets the pages
// check and write their values into the working copy (image, watermark,
// advanced, device; the first refusal stops it and keeps the dialog open);
// the owner copies the working copy back after IDOK. The dialog never
// touches "Sys.ini". UI thread only.
#include <array>

#include <QDialog>

#include "app/ui/settings/SettingsPage.h"

class CAdvancedSettingDialog;
class CDeviceParaDlg;
class CImageParaDialog;
class CWaterMarkDialog;
class QPushButton;
class QTabWidget;

class CSystemInfoDialog : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int { IDC_TAB = 1117, IDC_DEFAULTS = 1150 };

    explicit CSystemInfoDialog(QWidget* parent = nullptr, SettingsPageServices services = {});
    ~CSystemInfoDialog() override;

    // Makes the pages, shows the tab of SettingsPageIndex and loads the
    // pages from the working copy. True when all four pages exist.
    bool OnInitDialog();
    // OnInitDialog, then the modal loop: IDOK or IDCANCEL.
    int DoModal();

    void OnBnClickedOk();
    void OnBnClickedDefaults();
    void OnTcnSelchangeTab();
    // Tab titles, and for 1 and 2 the caption and buttons.
    void SetLanguageTexts(int language);

    // The tab order: 0 image, 1 watermark, 2 device, 3 advanced.
    ISettingsPage* Page(int index) const { return m_pages[index]; }
    CImageParaDialog* ImagePage() const { return m_image; }
    CWaterMarkDialog* WaterMarkPage() const { return m_waterMark; }
    CDeviceParaDlg* DevicePage() const { return m_device; }
    CAdvancedSettingDialog* AdvancedPage() const { return m_advanced; }
    QTabWidget* Tabs() const { return m_tabs; }
    int CurrentTab() const { return m_currentTab; }

    // The working copy: filled by the owner before, read by it after IDOK.
    SettingsRecord settings;

private:
    SettingsPageServices m_services;
    QString m_tabTitles[4];
    QTabWidget* m_tabs;
    QPushButton* m_defaults;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    CImageParaDialog* m_image = nullptr;
    CWaterMarkDialog* m_waterMark = nullptr;
    CAdvancedSettingDialog* m_advanced = nullptr;
    CDeviceParaDlg* m_device = nullptr;
    std::array<ISettingsPage*, 4> m_pages{};
    int m_currentTab = 0;
};
