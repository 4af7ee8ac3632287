/*
 * Edits the watermark part of a SettingsRecord: text, size, colour, position, transparency and the
 * check boxes. LoadSettings fills the members and SaveSettings writes them back, with UpdateData
 * as the bridge to the widgets: false shows the members, true reads the widgets. The two combo
 * boxes stay outside that exchange and are set and read by index. The handlers therefore read
 * everything first, change what they are about and show the result, so that input in the other
 * fields survives.
 */
#include "app/ui/WaterMarkDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>

#include "app/ui/DataExchange.h"
#include "imaging/ui/DialogLayout.h"
#include "platform/Notifier.h"

namespace {

const PageText kTexts[] = {
    {1129, {"水印內容", "浮水印文字", "WaterMark content"}},
    {1091, {"自定义水印", "自訂浮水印", "Custom"}},
    {1073, {"时间水印", "時間浮水印", "Timestamp"}},
    {1163, {"水印属性", "浮水印文檔", "WaterMark properties"}},
    {1125, {"水印大小", "浮水印大小", "Size"}},
    {1126, {"水印颜色", "浮水印顏色", "Color"}},
    {1124, {"水印位置", "浮水印位置", "Position"}},
    {1127, {"水印透明度", "浮水印透明度", "Transparency"}},
};

// Rows are languages and columns are the stored position value, so the rows must keep the same
// order: 4 is the centre in all three.
const char* const kPositions[3][5] = {
    {"左上", "右上", "左下", "右下", "中央"},
    {"左上角", "右上角", "左下角", "右下角", "中間"},
    {"Top left Corner", "Top right Corner", "Bottom left Corner", "Bottom right Corner", "Center"},
};

// Columns match kColourValues by index; reordering one without the other would save a different
// colour from the one shown.
const char* const kColours[3][5] = {
    {"红", "绿", "蓝", "白", "黑"},
    {"紅", "綠", "藍", "白", "黑"},
    {"Red", "Green", "Blue", "White", "Black"},
};

// Windows RGB values (red in the low byte) of the colour entries.
constexpr int kColourValues[5] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x000000};

const char* const kEmptyTexts[3] = {"水印内容为空", "浮水印文字沒有設定", "Watermark Content is empty!"};

// The edit keeps '\n'; the settings keep "\r\n".
QString ToEdit(const std::wstring& text)
{
    QString s = QString::fromStdWString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

std::wstring FromEdit(const QString& text)
{
    QString s = text;
    // Pairs are reduced to '\n' first, or the next step would turn "\r\n" into "\r\r\n".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s.toStdWString();
}

} // namespace

CWaterMarkDialog::CWaterMarkDialog(QWidget* parent) : QWidget(parent), m_controls(this)
{
    setFixedSize(DialogSize(259, 178));
    PageControls& c = m_controls;
    c.Group(1129, "水印內容", QRect(7, 4, 245, 76));
    c.Check(IDC_CUSTOM, "自定义水印", QRect(14, 16, 80, 12));
    auto* text = new QPlainTextEdit(this);
    text->setGeometry(DialogRect(98, 15, 148, 44));
    text->setEnabled(false);
    // Created without Place, so it needs Add to be reachable through Get in UpdateData.
    c.Add(text, "edit", IDC_TEXT);
    c.Check(IDC_DATE, "时间水印", QRect(14, 32, 80, 12));
    c.Check(IDC_CODE, "随机校验码", QRect(14, 48, 80, 12));
    c.Group(1163, "水印属性", QRect(7, 84, 245, 88));
    c.Label(1125, "水印大小", QRect(14, 98, 56, 10));
    c.Edit(IDC_SIZE, QRect(72, 96, 40, 13), true);
    c.Label(1126, "水印颜色", QRect(130, 98, 50, 10));
    c.Combo(IDC_COLOR, QRect(182, 96, 64, 14), true);
    c.Label(1124, "水印位置", QRect(14, 118, 56, 10));
    c.Combo(IDC_POSITION, QRect(72, 116, 100, 14), true);
    c.Check(IDC_PREVIEW, "预览水印", QRect(182, 117, 64, 12));
    c.Label(1127, "水印透明度", QRect(14, 140, 56, 10));
    QSlider* slider = c.Slider(IDC_SLIDER, QRect(72, 137, 130, 16), 0, 100);
    c.Label(1128, "0", QRect(72, 154, 20, 10));
    QLabel* hundred = c.Label(1178, "100", QRect(184, 154, 18, 10));
    hundred->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QLineEdit* shown = c.Edit(IDC_TRANSPARENCY, QRect(208, 138, 38, 13), false);
    shown->setReadOnly(true);
    FillLists(0);
    m_emptyText = QString::fromUtf8(kEmptyTexts[0]);

    // The shown percentage follows when the slider is released, not during the drag.
    connect(slider, &QSlider::sliderReleased, this, [this] { OnReleasedCaptureTransparency(); });
    // clicked is not emitted by setChecked, so a state set that way does not run the handler.
    connect(static_cast<QCheckBox*>(c.Get(IDC_CUSTOM)), &QCheckBox::clicked, this, [this] { OnBnClickedCustom(); });
}

void CWaterMarkDialog::FillLists(int language)
{
    auto* position = static_cast<QComboBox*>(m_controls.Get(IDC_POSITION));
    auto* colour = static_cast<QComboBox*>(m_controls.Get(IDC_COLOR));
    position->clear();
    colour->clear();
    for (int i = 0; i < 5; ++i) {
        position->addItem(QString::fromUtf8(kPositions[language][i]));
        colour->addItem(QString::fromUtf8(kColours[language][i]));
    }
    // Adding to an empty combo box selects its first entry. Both lists end with no selection
    // instead, so a caller has to set the index after filling, not before.
    position->setCurrentIndex(-1);
    colour->setCurrentIndex(-1);
}

int CWaterMarkDialog::SelectedEntry(const QWidget* control)
{
    const auto* combo = static_cast<const QComboBox*>(control);
    const int i = combo->currentIndex();
    // The boxes are editable, and typing can leave the index on an entry that is no longer shown,
    // so the text has to match as well. Index 2 with the text "abc" gives -1.
    if (i < 0 || combo->currentText() != combo->itemText(i))
        return -1;
    return i;
}

bool CWaterMarkDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(saveAndValidate);
    auto* text = static_cast<QPlainTextEdit*>(m_controls.Get(IDC_TEXT));
    if (saveAndValidate)
        m_text = FromEdit(text->toPlainText());
    else
        text->setPlainText(ToEdit(m_text));
    DDX_Text(dx, static_cast<QLineEdit*>(m_controls.Get(IDC_SIZE)), m_size);
    DDX_Slider(dx, static_cast<QSlider*>(m_controls.Get(IDC_SLIDER)), m_slider);
    DDV_MinMaxInt(dx, m_slider, 0, 100);
    DDX_Text(dx, static_cast<QLineEdit*>(m_controls.Get(IDC_TRANSPARENCY)), m_transparency);
    DDX_Check(dx, m_controls.ButtonAt(IDC_DATE), m_date);
    DDX_Check(dx, m_controls.ButtonAt(IDC_CUSTOM), m_custom);
    DDX_Check(dx, m_controls.ButtonAt(IDC_CODE), m_code);
    DDX_Check(dx, m_controls.ButtonAt(IDC_PREVIEW), m_preview);
    return dx.Ok();
}

bool CWaterMarkDialog::LoadSettings(SettingsRecord settings)
{
    m_language = settings.Language;
    // Has to come before the selections below, since for languages 1 and 2 FillLists empties both
    // lists and resets their index.
    SetLanguageTexts(m_language);
    m_date = settings.DateMark != 0;
    m_custom = settings.Custom != 0;
    m_code = settings.Verification != 0;
    // Loading does not go through the click handler, so the enabled state is set here too.
    m_controls.Get(IDC_TEXT)->setEnabled(m_custom != 0);
    const int position = settings.WaterMarkPosition;
    static_cast<QComboBox*>(m_controls.Get(IDC_POSITION))->setCurrentIndex(position >= 0 && position <= 4 ? position : -1);
    m_size = settings.WaterMarkSize;
    // A stored value that is not in the table selects entry 0, red.
    int colour = 0;
    for (int i = 0; i < 5; ++i)
        if (kColourValues[i] == settings.WaterMarkColor)
            colour = i;
    static_cast<QComboBox*>(m_controls.Get(IDC_COLOR))->setCurrentIndex(colour);
    m_slider = m_transparency = settings.WaterMarkTransparency;
    m_text = settings.WaterMarkName;
    m_preview = settings.WaterMarkPreview;
    UpdateData(false);
    return true;
}

bool CWaterMarkDialog::SaveSettings(SettingsRecord& target)
{
    if (!UpdateData(true))
        return false;
    // The text may be empty as long as the custom mark is off. Both checks come before the first
    // write, so a refused save leaves target as it was.
    if (m_custom && m_text.empty()) {
        platform::ShowMessage(m_emptyText.toStdWString(), L"", MB_OK | MB_ICONERROR);
        return false;
    }
    target.DateMark = m_date;
    target.Custom = m_custom;
    target.WaterMarkName = m_text;
    target.Verification = m_code;
    // Typed text that matches no entry is stored as -1, which LoadSettings shows as no selection.
    target.WaterMarkPosition = SelectedEntry(m_controls.Get(IDC_POSITION));
    target.WaterMarkSize = m_size;
    target.WaterMarkTransparency = m_transparency;
    target.WaterMarkPreview = m_preview;
    const int colour = SelectedEntry(m_controls.Get(IDC_COLOR));
    // The -1 for no match becomes entry 0, which keeps the index inside the table.
    target.WaterMarkColor = kColourValues[colour > 0 ? colour : 0];
    return true;
}

bool CWaterMarkDialog::SetDefaults()
{
    // Reads the text and the preview box into their members, which are not reset here; without
    // this, the UpdateData(false) below would put older values back over the user's input.
    UpdateData(true);
    m_custom = m_date = m_code = 0;
    m_controls.Get(IDC_TEXT)->setEnabled(false);
    static_cast<QComboBox*>(m_controls.Get(IDC_POSITION))->setCurrentIndex(4);
    static_cast<QComboBox*>(m_controls.Get(IDC_COLOR))->setCurrentIndex(0);
    m_size = 96;
    m_slider = m_transparency = 50;
    UpdateData(false);
    return true;
}

void CWaterMarkDialog::OnReleasedCaptureTransparency()
{
    UpdateData(true);
    m_transparency = m_slider;
    UpdateData(false);
}

void CWaterMarkDialog::OnBnClickedCustom()
{
    UpdateData(true);
    m_controls.Get(IDC_TEXT)->setEnabled(m_custom != 0);
    UpdateData(false);
}

void CWaterMarkDialog::SetLanguageTexts(int language)
{
    if (language == 1 || language == 2) {
        m_controls.ApplyTexts(kTexts, static_cast<int>(std::size(kTexts)), language);
        FillLists(language);
    }
    m_emptyText = QString::fromUtf8(kEmptyTexts[PageLanguage(language)]);
}
