/*
 * Runs the settings sheet: the constructor builds the frame and its buttons, and OnInitDialog adds
 * the four pages and loads them from the working copy. The pages are driven through ISettingsPage,
 * so OK and Defaults are plain loops that stop at the first page returning false. OK has the pages
 * write straight into the working copy, then stores the tab shown and accepts. DoModal ties these
 * steps together and turns the outcome into IDOK or IDCANCEL.
 */
#include "app/ui/settings/SystemInfoDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ui/settings/AdvancedSettingDialog.h"
#include "app/ui/settings/DeviceParaDlg.h"
#include "app/ui/settings/ImageParaDialog.h"
#include "app/ui/settings/WaterMarkDialog.h"
#include "imaging/ui/DialogLayout.h"
#include "platform/WinTypes.h"

namespace {

// The template's tab control and buttons, in dialog units.
constexpr int kTabWidth = 260;
constexpr int kTabHeight = 196;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

// The columns follow the tab order of m_pages, since OnInitDialog pairs title i with page i.
const char* const kTabTitles[3][4] = {
    {"图像参数", "水印参数", "设备参数", "高级功能"},
    {"圖像參數", "浮水印參數", "裝置參數", "高階設定"},
    {"Image", "Watermark", "Device", "Advanced"},
};

// Caption, Defaults, OK, Cancel for languages 1 and 2 (0 keeps the built texts).
const char* const kSheetTexts[3][4] = {
    {"设置系统参数", "默认值", "确定", "取消"},
    {"系統參數設定", "預設值", "確認", "取消"},
    {"Preference", "Defaults", "Confirm", "Cancel"},
};

} // namespace

// Only the frame is made here; the page pointers stay null until OnInitDialog, which is why the
// button handlers test them.
CSystemInfoDialog::CSystemInfoDialog(QWidget* parent, SettingsPageServices services)
    : QDialog(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("CSystemInfoDialog"));
    setWindowTitle(QString::fromUtf8(kSheetTexts[0][0]));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tab1117"));
    // Only the size of the rectangle matters, as the layout places the button.
    m_defaults = CreateDialogButton(this, kSheetTexts[0][1], QRect(0, 0, kButtonWidth, kButtonHeight));
    m_defaults->setObjectName(QStringLiteral("button1150"));
    m_ok = CreateDialogButton(this, kSheetTexts[0][2], QRect(0, 0, kButtonWidth, kButtonHeight));
    m_ok->setObjectName(QStringLiteral("button1"));
    m_ok->setDefault(true);
    m_cancel = CreateDialogButton(this, kSheetTexts[0][3], QRect(0, 0, kButtonWidth, kButtonHeight));
    m_cancel->setObjectName(QStringLiteral("button2"));
    // The built width becomes the lower limit, so a short text does not shrink a button while a
    // longer translation can still widen it.
    for (QPushButton* button : {m_defaults, m_ok, m_cancel})
        button->setMinimumWidth(button->width());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_defaults);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_tabs, 1);
    column->addLayout(buttons);
    // The sheet takes the size its pages ask for in the language shown, and
    // never less than the template's tab control.
    m_tabs->setMinimumSize(DialogSize(kTabWidth, kTabHeight));
    // The dialog follows the layout's size hint, and the user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_ok, &QPushButton::clicked, this, &CSystemInfoDialog::OnBnClickedOk);
    connect(m_defaults, &QPushButton::clicked, this, &CSystemInfoDialog::OnBnClickedDefaults);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CSystemInfoDialog::~CSystemInfoDialog() = default;  // the pages are the tab control's children

bool CSystemInfoDialog::OnInitDialog()
{
    // Must come before the tabs are added, because addTab takes its titles from m_tabTitles.
    SetLanguageTexts(settings.Language);
    m_image = new CImageParaDialog(m_services);
    m_waterMark = new CWaterMarkDialog;
    m_device = new CDeviceParaDlg;
    m_advanced = new CAdvancedSettingDialog(m_services);
    m_pages = {m_image, m_waterMark, m_device, m_advanced};
    for (int i = 0; i < 4; ++i)
        m_tabs->addTab(m_pages[i]->Widget(), m_tabTitles[i]);

    // A stored index outside 0 to 3 opens the first tab; 7 or -1 gives 0.
    const int index = settings.SettingsPageIndex >= 0 && settings.SettingsPageIndex < 4 ? settings.SettingsPageIndex : 0;
    m_tabs->setCurrentIndex(index);
    m_currentTab = index;
    // Connected after the first selection, so m_currentTab is set by hand above.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { OnTcnSelchangeTab(); });

    // Each page gets its own copy; their results do not stop the others.
    m_image->LoadSettings(settings);
    m_waterMark->LoadSettings(settings);
    m_device->LoadSettings(settings);
    m_advanced->LoadSettings(settings);
    return true;
}

int CSystemInfoDialog::DoModal()
{
    if (!OnInitDialog())
        return IDCANCEL;
    // Closing the window or pressing Escape rejects the dialog and so ends as IDCANCEL too.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CSystemInfoDialog::OnTcnSelchangeTab()
{
    m_currentTab = m_tabs->currentIndex();
}

void CSystemInfoDialog::OnBnClickedOk()
{
    // The casts give the list one element type. A refusal by a later page leaves the values of the
    // earlier ones in the working copy; the next OK writes them again.
    for (ISettingsPage* page : {static_cast<ISettingsPage*>(m_image), static_cast<ISettingsPage*>(m_waterMark),
                                static_cast<ISettingsPage*>(m_advanced), static_cast<ISettingsPage*>(m_device)}) {
        if (!page || !page->SaveSettings(settings))
            return;
    }
    // Reached only when every page has accepted, so a refused OK does not change the stored tab.
    settings.SettingsPageIndex = m_tabs->currentIndex();
    accept();
}

void CSystemInfoDialog::OnBnClickedDefaults()
{
    // A page that fails stops the ones after it, while those already reset keep their defaults.
    for (ISettingsPage* page : {static_cast<ISettingsPage*>(m_image), static_cast<ISettingsPage*>(m_waterMark),
                                static_cast<ISettingsPage*>(m_advanced), static_cast<ISettingsPage*>(m_device)}) {
        if (!page || !page->SetDefaults())
            return;
    }
}

void CSystemInfoDialog::SetLanguageTexts(int language)
{
    const int shown = PageLanguage(language);
    for (int i = 0; i < 4; ++i) {
        m_tabTitles[i] = QString::fromUtf8(kTabTitles[shown][i]);
        // During OnInitDialog there are no tabs yet and only the titles are stored; a later call
        // renames the existing tabs as well.
        if (i < m_tabs->count())
            m_tabs->setTabText(i, m_tabTitles[i]);
    }
    if (shown == 0)
        return;
    setWindowTitle(QString::fromUtf8(kSheetTexts[shown][0]));
    m_defaults->setText(QString::fromUtf8(kSheetTexts[shown][1]));
    m_ok->setText(QString::fromUtf8(kSheetTexts[shown][2]));
    m_cancel->setText(QString::fromUtf8(kSheetTexts[shown][3]));
}
