/*
 * Builds a settings page in code and moves its values between a settings record and the controls.
 * Most values pass through int members: LoadSettings copies the record into them and
 * UpdateData(false) shows them, while SaveSettings runs UpdateData(true) and then fills the
 * target. The key-function list stays outside that exchange and is read and set directly by index.
 */
#include "app/ui/settings/DeviceParaDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/settings/DataExchange.h"

namespace {

// The three texts stand in language order 0, 1, 2, the same order as the rows of kKeyFunctions.
const PageText kTexts[] = {
    {1122, {"打印设置", "列印設定", "Printing Setting"}},
    {1079, {"原比例打印", "同比例列印", "1:1 print"}},
    {1080, {"缩放打印", "適合比例列印", "Scaled print"}},
    {1148, {"设备属性", "裝置設定", "Device Setting"}},
    {1055, {"播放拍摄音", "通知音", "Shutter Sound"}},
    {1116, {"开启高速模式", "高速模式", "Start device with high-speed mode"}},
    {1142, {"开启画中画模式", "畫中畫預覽", "PIP Mode"}},
    {1147, {"自定义按钮功能设定", "中間按鈕功能設定", "Middle Key Function Setting"}},
};

// The key functions in list order (the list sorts them so in every language).
const char* const kKeyFunctions[3][2] = {
    {"打印", "识别条形码/二维码"},
    {"列印", "辨識條碼符號/二維碼"},
    {"Print", "Recognize Barcode"},
};

} // namespace

CDeviceParaDlg::CDeviceParaDlg(QWidget* parent) : QWidget(parent), m_controls(this)
{
    PageControls& c = m_controls;
    QGroupBox* printing = c.Group(1122, "打印设置");
    QGridLayout* print = PageGrid(printing);
    QButtonGroup* scale = c.RadioGroup();
    print->addWidget(c.Radio(scale, IDC_PRINT_ORIGINAL, "原比例打印"), 0, 0);
    print->addWidget(c.Radio(scale, IDC_PRINT_SCALED, "缩放打印"), 1, 0);

    QGroupBox* device = c.Group(1148, "设备属性");
    QGridLayout* grid = PageGrid(device);
    grid->addWidget(c.Check(IDC_SOUND, "播放拍摄音"), 0, 0, 1, 2);
    grid->addWidget(c.Check(IDC_HIGH_SPEED, "开启高速模式"), 1, 0, 1, 2);
    grid->addWidget(c.Check(IDC_PIP, "开启画中画模式"), 2, 0, 1, 2);
    grid->addWidget(c.Label(1147, "自定义按钮功能设定"), 3, 0, 1, 2);
    QComboBox* keys = c.Combo(IDC_KEY_FUNCTION, false);
    for (const char* entry : kKeyFunctions[0])
        keys->addItem(QString::fromUtf8(entry));
    grid->addWidget(keys, 4, 0);
    grid->setColumnStretch(1, 1);

    auto* page = new QVBoxLayout(this);
    page->setSpacing(kPageSpacing);
    page->addWidget(printing);
    page->addWidget(device);
    page->addStretch(1);
}

bool CDeviceParaDlg::LoadSettings(SettingsRecord settings)
{
    QWidget* highSpeed = m_controls.Get(IDC_HIGH_SPEED);
    highSpeed->setEnabled(settings.DocCamera.IsVid0AC8Pid3421);
    // The hidden check still carries the loaded value back on OK.
    if (settings.DeviceModel == 1 || settings.DeviceModel == 2)
        m_controls.Get(IDC_PIP)->setVisible(false);
    // Runs after the camera test so that modes 1, 2 and 5 win: the check ends up disabled even
    // where IsVid0AC8Pid3421 is true.
    if (settings.DeviceMode == 1 || settings.DeviceMode == 2 || settings.DeviceMode == 5)
        highSpeed->setEnabled(false);
    m_printMode = settings.PrintType;
    // Either flag turns the one check on, so MJPGMODE 0 with StillCapture true gives 1. If the
    // check is left alone, SaveSettings then writes both flags as set.
    m_highSpeed = settings.MJPGMODE != 0 || settings.StillCapture ? 1 : 0;
    m_pip = settings.TwoImagesInOne;
    m_language = settings.Language;
    m_sound = settings.Play;
    // Has to come before the index is set, because refilling the list for language 1 or 2 discards
    // its selection.
    SetLanguageTexts(m_language);
    auto* keys = static_cast<QComboBox*>(m_controls.Get(IDC_KEY_FUNCTION));
    // With two entries, KEYFUNC 1 selects the second one, while KEYFUNC 2 becomes -1 and leaves
    // nothing selected.
    keys->setCurrentIndex(settings.KEYFUNC >= 0 && settings.KEYFUNC < keys->count() ? settings.KEYFUNC : -1);
    UpdateData(false);
    return true;
}

bool CDeviceParaDlg::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(saveAndValidate, m_language);
    DDX_Check(dx, m_controls.ButtonAt(IDC_SOUND), m_sound);
    DDX_Check(dx, m_controls.ButtonAt(IDC_PIP), m_pip);
    DDX_Check(dx, m_controls.ButtonAt(IDC_HIGH_SPEED), m_highSpeed);
    // The order in the braces is the stored value: 0 for the original scale, 1 for scaled.
    DDX_Radio(dx, {m_controls.ButtonAt(IDC_PRINT_ORIGINAL), m_controls.ButtonAt(IDC_PRINT_SCALED)}, m_printMode);
    return dx.Ok();
}

bool CDeviceParaDlg::SaveSettings(SettingsRecord& target)
{
    // Leaves before the first write, so a failed exchange does not touch the target.
    if (!UpdateData(true))
        return false;
    target.PrintType = m_printMode;
    target.MJPGMODE = m_highSpeed != 0 ? 1 : 0;
    target.StillCapture = m_highSpeed != 0;
    target.TwoImagesInOne = m_pip;
    target.KEYFUNC = static_cast<QComboBox*>(m_controls.Get(IDC_KEY_FUNCTION))->currentIndex();
    target.Play = m_sound;
    return true;
}

// Changes the members and controls; the record waits for SaveSettings. m_sound gets no default and
// is shown again with the value it holds.
bool CDeviceParaDlg::SetDefaults()
{
    m_pip = 1;
    m_printMode = 0;
    m_highSpeed = 0;
    static_cast<QComboBox*>(m_controls.Get(IDC_KEY_FUNCTION))->setCurrentIndex(0);
    UpdateData(false);
    return true;
}

void CDeviceParaDlg::SetLanguageTexts(int language)
{
    // Other languages keep the texts already shown, on a new page the constructor's. The test also
    // keeps the row index into kKeyFunctions within its bounds.
    if (language != 1 && language != 2)
        return;
    m_controls.ApplyTexts(kTexts, static_cast<int>(std::size(kTexts)), language);
    auto* keys = static_cast<QComboBox*>(m_controls.Get(IDC_KEY_FUNCTION));
    keys->clear();
    for (const char* entry : kKeyFunctions[language])
        keys->addItem(QString::fromUtf8(entry));
}
