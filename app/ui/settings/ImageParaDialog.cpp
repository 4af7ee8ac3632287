/*
 * Runs a settings page for image resolution, DPI, JPG quality, trim margins and file formats.
 * LoadSettings picks the camera slot from the device mode, fills the size list from a video device
 * and keeps a copy of the record, which the resolution handler and SetDefaults use later. Members
 * hold the values between the record and UpdateData, which moves them to and from the controls.
 * The chosen size lives in the list alone and is parsed back from its text. For the document
 * camera, a change of size also recalculates the DPI.
 */
#include "app/ui/settings/ImageParaDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/CameraSeams.h"
#include "app/SystemVideoDevice.h"
#include "app/ui/settings/DataExchange.h"
#include "platform/Notifier.h"

namespace {

// The position is the stored IMG_FORMAT, 0 to 8. The names in the constructor and the button list
// in UpdateData must keep this order, or a saved number would mean another format.
constexpr int kImageRadios[] = {1063, 1022, 1075, 1076, 1021, 1111, 1152, 1153, 1023};
// Positions 0 to 3 are the VDO_FORMAT values, under the same rule of matching order.
constexpr int kVideoRadios[] = {1158, 1159, 1160, 1163};

// The format radios named by an extension have no entry, as their captions are the same in the
// three languages.
const PageText kTexts[] = {
    {1161, {"图像属性", "圖像檔案", "Image Properties"}},
    {1130, {"图像XDPI：", "橫向DPI：", "Hor. DPI: "}},
    {1131, {"图像YDPI：", "縱向DPI：", "Vert. DPI: "}},
    {1165, {"校准", "正規化", "Regulate"}},
    {1132, {"JPG图像质量：低", "JPG品質：      差", "JPG quality:    Low"}},
    {1112, {"高", "優", "High"}},
    {1133, {"图像分辨率：", "解析度：", "Resolution: "}},
    {1134, {"切割范围：左", "頁邊裁剪：左", "Trim:       Left"}},
    {1135, {"      上 ", "      上", "   Top"}},
    {1136, {"      右 ", "      右", " Right"}},
    {1137, {"      下 ", "      下", "Bottom"}},
    {1162, {"保存格式", "儲存格式", "File format"}},
    {1138, {"图像格式：", "圖像格式：", "Image format:"}},
    {1063, {"默认", "預設", "Default"}},
    {1157, {"视频格式：", "視訊格式：", "Video format:"}},
};

const char* const kHints[3] = {
    "请确认当前处于文档设备工作状态，并将高拍仪高度调整妥当。\r\n"
    "在高拍仪底座中央放置一张身份证或同等大小的卡片，并且移除其他物件。\r\n"
    "点击“确认”按钮开始执行DPI校正。",
    "請確認現在是文檔裝置在工作，并調好裝置的高度。\r\n"
    "在裝置底盤中間位置放一張身份證，亦或是同樣尺寸的卡片。\r\n"
    "滑鼠左擊一下“確認”按鈕開始執行DPI正規化。",
    "Please confirm that document device is running, and adjust the height of device.\r\n"
    "Place an ID-Card or other card with the same size in the center of the pedestal. \r\n"
    "Click \"OK\" button to start DPI Regulate progress.",
};

// Narrower than slot 0 of ShownSlot: an unlisted mode such as 7 shows the document slot there but
// is false here, so no DPI is derived for it.
bool ShowsDocumentCamera(int mode)
{
    return mode == 0 || mode == 3 || mode == 4 || mode == 6;
}

// The slot a display mode shows: 0 document, 1 portrait, 2 additional.
int ShownSlot(int mode)
{
    if (mode == 1 || mode == 5)
        return 1;
    return mode == 2 ? 2 : 0;
}

// Returns a reference into the record passed in, so it is valid no longer than that record, and
// writes through it change the record.
CameraSettings& SlotOf(SettingsRecord& s, int slot)
{
    return slot == 1 ? s.PortraitCamera : slot == 2 ? s.AdditionalCamera : s.DocCamera;
}

// The configured size of a slot: the record keeps it in the slot.
int& SlotWidth(SettingsRecord& s, int slot)
{
    return SlotOf(s, slot).FrameWidth;
}

int& SlotHeight(SettingsRecord& s, int slot)
{
    return SlotOf(s, slot).FrameHeight;
}

// "W*H": W, and H after the first '*'; 0 where a number is missing.
void ParseSize(const QString& entry, int& width, int& height)
{
    const int star = entry.indexOf(QLatin1Char('*'));
    width = entry.left(star < 0 ? entry.size() : star).toInt();
    height = star < 0 ? 0 : entry.mid(star + 1).toInt();
}

} // namespace

CImageParaDialog::CImageParaDialog(SettingsPageServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_controls(this)
{
    PageControls& c = m_controls;
    // Three digits are enough for the DPI limit of 500 that UpdateData checks; the trim fields get
    // four.
    auto edit = [&](int id, int digits) { return c.Edit(id, true, digits); };

    QGroupBox* properties = c.Group(1161, "图像属性");
    QGridLayout* grid = PageGrid(properties);
    auto* dpi = new QHBoxLayout;
    dpi->setSpacing(kPageSpacing);
    dpi->addWidget(edit(IDC_XDPI, 3));
    dpi->addSpacing(kPageSpacing);
    dpi->addWidget(c.Label(1131, "图像YDPI："));
    dpi->addWidget(edit(IDC_YDPI, 3));
    dpi->addStretch(1);
    dpi->addWidget(c.Button(IDC_CALIBRATE, "校准"));
    grid->addWidget(c.Label(1130, "图像XDPI："), 0, 0);
    grid->addLayout(dpi, 0, 1);
    auto* quality = new QHBoxLayout;
    quality->setSpacing(kPageSpacing);
    // The same 0 to 100 range is checked in UpdateData, so the two have to change together.
    quality->addWidget(c.Slider(IDC_QUALITY, 0, 100), 1);
    quality->addWidget(c.Label(1112, "高"));
    grid->addWidget(c.Label(1132, "JPG图像质量：低"), 1, 0);
    grid->addLayout(quality, 1, 1);
    grid->addWidget(c.Label(1133, "图像分辨率："), 2, 0);
    grid->addWidget(c.Combo(IDC_RESOLUTION, false), 2, 1);
    auto* trim = new QHBoxLayout;
    trim->setSpacing(kPageSpacing);
    const struct {
        int label;
        const char* text;
        int edit;
    } margins[] = {{1134, "切割范围：左", IDC_CUT_LEFT},
                   {1135, "      上 ", IDC_CUT_TOP},
                   {1136, "      右 ", IDC_CUT_RIGHT},
                   {1137, "      下 ", IDC_CUT_BOTTOM}};
    for (const auto& m : margins) {
        trim->addWidget(c.Label(m.label, m.text));
        trim->addWidget(edit(m.edit, 4));
    }
    trim->addStretch(1);
    grid->addLayout(trim, 3, 0, 1, 2);

    QGroupBox* formats = c.Group(1162, "保存格式");
    QGridLayout* radios = PageGrid(formats);
    QButtonGroup* images = c.RadioGroup();
    const char* const imageNames[] = {"默认", "*.BMP", "*.JPG", "*.PNG", "*.TIF", "*.GIF", "*.TGA", "*.RAS", "*.ZEI"};
    radios->addWidget(c.Label(1138, "图像格式："), 0, 0);
    // Four radios to a row, after the label column: index 5 goes to row 1, column 2, and index 8
    // to row 2, column 1. That is why the video formats start at row 3.
    for (int i = 0; i < 9; ++i)
        radios->addWidget(c.Radio(images, kImageRadios[i], imageNames[i]), i / 4, 1 + i % 4);
    QButtonGroup* videos = c.RadioGroup();
    const char* const videoNames[] = {"*.ASF", "*.AVI", "*.WMV", "*.MP4"};
    radios->addWidget(c.Label(1157, "视频格式："), 3, 0);
    for (int i = 0; i < 4; ++i)
        radios->addWidget(c.Radio(videos, kVideoRadios[i], videoNames[i]), 3, 1 + i);
    // The empty sixth column takes the spare width and keeps the radios together on the left.
    radios->setColumnStretch(5, 1);

    auto* page = new QVBoxLayout(this);
    page->setSpacing(kPageSpacing);
    page->addWidget(properties);
    page->addWidget(formats);
    page->addStretch(1);

    // The activated signal comes from a choice by the user, not from setCurrentIndex. Code that
    // selects an entry itself must therefore call the handler when the DPI should follow.
    connect(static_cast<QComboBox*>(c.Get(IDC_RESOLUTION)), &QComboBox::activated, this,
            [this] { OnCbnSelchangeResolution(); });
    connect(static_cast<QPushButton*>(c.Get(IDC_CALIBRATE)), &QPushButton::clicked, this,
            [this] { OnBnClickedCalibrate(); });
    // Gives the calibrate button a text even before SetLanguageTexts has run.
    m_hint = QString::fromUtf8(kHints[0]);
}

// A supplied factory takes precedence over the system device. Its result is passed on as it is,
// and the callers test for null before using it.
std::unique_ptr<IVideoDevice> CImageParaDialog::MakeVideoDevice() const
{
    if (m_services.makeVideoDevice)
        return m_services.makeVideoDevice();
    return std::make_unique<SystemVideoDevice>();
}

// Asks the device for the sizes of one slot and adds them as "W*H", the form ParseSize and
// SelectSize rely on. Entries are appended without clearing the list first. The result is false
// when the list is still empty, as it is on a new page without a device.
bool CImageParaDialog::FillResolutionList(int slot, int deviceType, const std::wstring& vid,
                                          const std::wstring& pid, bool supportsMjpg)
{
    auto* list = static_cast<QComboBox*>(m_controls.Get(IDC_RESOLUTION));
    std::unique_ptr<IVideoDevice> device = MakeVideoDevice();
    if (device) {
        if (slot == 1)
            device->GetPORResolutionList(deviceType, vid, pid, supportsMjpg);
        else if (slot == 2)
            device->GetADVResolutionList(deviceType, vid, pid, supportsMjpg);
        else
            device->GetDOCResolutionList(deviceType, vid, pid, supportsMjpg);
        int width = 0;
        int height = 0;
        // The device gives no count; the loop ends at the first index it refuses.
        for (int i = 0; device->GetResolutionItem(slot, i, width, height); ++i)
            list->addItem(QStringLiteral("%1*%2").arg(width).arg(height));
    }
    return list->count() > 0;
}

bool CImageParaDialog::SelectSize(int width, int height)
{
    auto* list = static_cast<QComboBox*>(m_controls.Get(IDC_RESOLUTION));
    const QString wanted = QStringLiteral("%1*%2").arg(width).arg(height);
    const int n = list->count();
    // Starts at the second entry and tries the first one last: three entries are tested as 1, 2,
    // 0. An empty list skips the loop, so there is no division by zero.
    for (int k = 1; k <= n; ++k) {
        const int i = k % n;
        // Compares the beginning of the text, so "1600*120" would also match "1600*1200". If
        // nothing matches, the current selection stays.
        if (list->itemText(i).startsWith(wanted, Qt::CaseInsensitive)) {
            list->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// Loads the fields in any case and returns whether the size list has entries, so false does not
// mean that the page is blank.
bool CImageParaDialog::LoadSettings(SettingsRecord settings)
{
    m_controls.Get(IDC_ZEI)->setEnabled(false);
    const int slot = ShownSlot(settings.DeviceMode);
    const CameraSettings& camera = SlotOf(settings, slot);
    // The page's list; SupportsMjpg, not the model flag, chooses its sizes.
    const bool listed = FillResolutionList(slot, camera.DeviceType, camera.Vid, camera.Pid, camera.SupportsMjpg);

    // The other fields load even without a list, so OK writes back what the
    // user had rather than the page's constructor values.
    m_copy = settings;
    m_xDpi = settings.XDPI;
    m_yDpi = settings.YDPI;
    m_quality = settings.JPGQuality;
    m_cut[0] = settings.CutLeft;
    m_cut[1] = settings.CutTop;
    m_cut[2] = settings.CutRight;
    m_cut[3] = settings.CutBottom;
    m_language = settings.Language;
    // A configured size that the camera does not list falls back to the first entry.
    if (listed && !SelectSize(SlotWidth(settings, slot), SlotHeight(settings, slot)))
        static_cast<QComboBox*>(m_controls.Get(IDC_RESOLUTION))->setCurrentIndex(0);
    // A negative DPI counts as not set and is derived from the selected size. The handler reads
    // m_copy and the list selection, so both must be in place by now.
    if (settings.XDPI < 0 || settings.YDPI < 0)
        OnCbnSelchangeResolution();
    // Nothing to derive from (no list, a camera without a known default, or
    // another camera shown): the page shows what the writers use, so OK
    // saves a value rather than refusing one the user never chose.
    m_xDpi = EffectiveDpi(m_xDpi);
    m_yDpi = EffectiveDpi(m_yDpi);
    // Keeps the format within the nine radios: 8 stays 8, while 9 or -1 becomes 0, the default
    // format.
    m_imageFormat = settings.IMG_FORMAT >= 0 && settings.IMG_FORMAT <= 8 ? settings.IMG_FORMAT : 0;
    m_videoFormat = settings.VDO_FORMAT;
    UpdateData(false);
    SetLanguageTexts(m_language);
    return listed;
}

// Each range check follows the transfer of its own value, so on saving it judges what was just
// read from the control.
bool CImageParaDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(saveAndValidate, m_language);
    auto edit = [this](int id) { return static_cast<QLineEdit*>(m_controls.Get(id)); };
    DDX_Text(dx, edit(IDC_XDPI), m_xDpi);
    DDV_MinMaxInt(dx, m_xDpi, 1, 500);
    DDX_Text(dx, edit(IDC_YDPI), m_yDpi);
    DDV_MinMaxInt(dx, m_yDpi, 1, 500);
    DDX_Slider(dx, static_cast<QSlider*>(m_controls.Get(IDC_QUALITY)), m_quality);
    DDV_MinMaxInt(dx, m_quality, 0, 100);
    const int cutIds[] = {IDC_CUT_LEFT, IDC_CUT_TOP, IDC_CUT_RIGHT, IDC_CUT_BOTTOM};
    for (int i = 0; i < 4; ++i)
        DDX_Text(dx, edit(cutIds[i]), m_cut[i]);
    auto b = [this](int id) { return m_controls.ButtonAt(id); };
    // The formats go through locals, so a failed save leaves the two members as they were. The
    // text and slider values are exchanged with their members directly.
    int image = m_imageFormat;
    DDX_Radio(dx, {b(1063), b(1022), b(1075), b(1076), b(1021), b(1111), b(1152), b(1153), b(1023)}, image);
    int video = m_videoFormat;
    DDX_Radio(dx, {b(1158), b(1159), b(1160), b(1163)}, video);
    if (saveAndValidate && dx.Ok()) {
        m_imageFormat = image;
        m_videoFormat = video;
    }
    return dx.Ok();
}

void CImageParaDialog::OnCbnSelchangeResolution()
{
    if (!ShowsDocumentCamera(m_copy.DeviceMode))
        return;
    auto* list = static_cast<QComboBox*>(m_controls.Get(IDC_RESOLUTION));
    // Without a selected entry there is no width to scale from.
    if (list->currentIndex() < 0)
        return;
    int defaultWidth = 0;
    int defaultHeight = 0;
    int xDpi = 0;
    int yDpi = 0;
    if (std::unique_ptr<IVideoDevice> device = MakeVideoDevice()) {
        const CameraSettings& doc = m_copy.DocCamera;
        device->GetDefaultDOCResolution(doc.DeviceType, doc.Vid, doc.Pid, defaultWidth, defaultHeight, xDpi, yDpi);
    }
    // A camera without a known default gives no scale: the DPI stays.
    if (defaultWidth <= 0)
        return;
    int width = 0;
    int height = 0;
    ParseSize(list->currentText(), width, height);
    // Scales the default DPI by the width: with a default of 1600 at 200 DPI, a width of 800 gives
    // 100. The division drops fractions, and the product is formed in long long so that it cannot
    // overflow an int. Both directions get the same value, so the height and yDpi play no part.
    m_xDpi = m_yDpi = static_cast<int>(static_cast<long long>(width) * xDpi / defaultWidth);
    UpdateData(false);
}

// Works on the camera of the record copied by LoadSettings, so that has to run first. The record
// being edited changes later, in SaveSettings.
bool CImageParaDialog::SetDefaults()
{
    const int slot = ShownSlot(m_copy.DeviceMode);
    const CameraSettings& camera = SlotOf(m_copy, slot);
    // If no default size is found, the search text becomes "-1*-1", which matches no listed size,
    // and the selection stays.
    int width = -1;
    int height = -1;
    std::unique_ptr<IVideoDevice> device = MakeVideoDevice();
    if (slot == 0) {
        // Starting from the current DPI keeps it when there is no device to ask.
        int xDpi = m_xDpi;
        int yDpi = m_yDpi;
        if (device)
            device->GetDefaultDOCResolution(camera.DeviceType, camera.Vid, camera.Pid, width, height, xDpi, yDpi);
        m_xDpi = xDpi;
        m_yDpi = yDpi;
        SelectSize(width, height);
        UpdateData(false);
        // Fits the DPI to the entry really selected, which may differ from the default size if
        // that is not in the list. For the default size itself the formula returns the default
        // xDpi.
        OnCbnSelchangeResolution();
    } else {
        // The other cameras get a default size here, while their DPI fields stay as they are.
        if (device)
            device->GetDefaultResolution(camera.DeviceType, camera.Vid, camera.Pid, width, height);
        SelectSize(width, height);
    }
    m_quality = 70;
    for (int& cut : m_cut)
        cut = 0;
    m_imageFormat = 0;
    m_videoFormat = 0;
    UpdateData(false);
    return true;
}

bool CImageParaDialog::SaveSettings(SettingsRecord& target)
{
    // Nothing has been written at this point, so a value out of range leaves the target whole.
    if (!UpdateData(true))
        return false;
    target.JPGQuality = m_quality;
    target.XDPI = m_xDpi;
    target.YDPI = m_yDpi;
    target.CutLeft = m_cut[0];
    target.CutTop = m_cut[1];
    target.CutRight = m_cut[2];
    target.CutBottom = m_cut[3];
    // Without a selected entry (an empty list) the configured size stays.
    auto* list = static_cast<QComboBox*>(m_controls.Get(IDC_RESOLUTION));
    if (list->currentIndex() >= 0) {
        // The slot follows the target's mode, not m_copy. The two must agree for the size to reach
        // the camera whose list is shown.
        const int slot = ShownSlot(target.DeviceMode);
        ParseSize(list->currentText(), SlotWidth(target, slot), SlotHeight(target, slot));
    }
    // A negative number means that no radio was checked, and the target then keeps its format.
    if (m_imageFormat >= 0)
        target.IMG_FORMAT = m_imageFormat;
    if (m_videoFormat >= 0)
        target.VDO_FORMAT = m_videoFormat;
    return true;
}

void CImageParaDialog::OnBnClickedCalibrate()
{
    // The hint comes first because it tells the user how to place the card. Without a calibrateDpi
    // service the button does nothing more than show it.
    platform::ShowMessage(m_hint.toStdWString(), QCoreApplication::applicationName().toStdWString(), MB_OK);
    if (m_services.calibrateDpi)
        m_services.calibrateDpi();
}

void CImageParaDialog::SetLanguageTexts(int language)
{
    m_controls.ApplyTexts(kTexts, static_cast<int>(std::size(kTexts)), language);
    // The hint is no control, so ApplyTexts cannot reach it; it is kept here until the button is
    // clicked.
    m_hint = QString::fromUtf8(kHints[PageLanguage(language)]);
}
