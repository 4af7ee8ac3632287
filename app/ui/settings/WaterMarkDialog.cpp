/*
 * Shows the watermark settings in controls and reads them back. Values travel through member
 * variables: LoadSettings and SetDefaults set the members and call UpdateData(false) to show them,
 * while SaveSettings calls UpdateData(true) to read and check them before it writes the record.
 * The position and colour lists stand outside this exchange and are set and read directly by entry
 * index. Refilling the lists clears their selection, so texts have to be set before entries are
 * chosen.
 */
#include "app/ui/settings/WaterMarkDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QVBoxLayout>

#include "app/ui/settings/DataExchange.h"
#include "platform/Notifier.h"

namespace {

// The labels 1128 and 1178 at the slider's ends are missing here because their numbers read the
// same in every language.
const PageText kTexts[] = {
    {1129, {"水印内容", "浮水印文字", "WaterMark content"}},
    {1091, {"自定义水印", "自訂浮水印", "Custom"}},
    {1073, {"时间水印", "時間浮水印", "Timestamp"}},
    {1163, {"水印属性", "浮水印文檔", "WaterMark properties"}},
    {1125, {"水印大小", "浮水印大小", "Size"}},
    {1126, {"水印颜色", "浮水印顏色", "Color"}},
    {1124, {"水印位置", "浮水印位置", "Position"}},
    {1127, {"水印透明度", "浮水印透明度", "Transparency"}},
    {1164, {"随机校验码", "隨機校驗碼", "Check code"}},
    {1176, {"预览水印", "預覽浮水印", "Preview"}},
};

// The entry index is the value stored in WaterMarkPosition, so the order must be the same in all
// three languages.
const char* const kPositions[3][5] = {
    {"左上", "右上", "左下", "右下", "中央"},
    {"左上角", "右上角", "左下角", "右下角", "中間"},
    {"Top left Corner", "Top right Corner", "Bottom left Corner", "Bottom right Corner", "Center"},
};

// The order must match kColourValues, which turns an entry index into the stored colour.
const char* const kColours[3][5] = {
    {"红", "绿", "蓝", "白", "黑"},
    {"紅", "綠", "藍", "白", "黑"},
    {"Red", "Green", "Blue", "White", "Black"},
};

// The centre entry of the position list.
constexpr int kCentre = 4;

// The size field's range: a stamp needs a height of a pixel or more; four
// digits are far above any picture's height.
constexpr int kMinSize = 1;
constexpr int kMaxSize = 9999;

// Windows RGB values (red in the low byte) of the colour entries.
constexpr int kColourValues[5] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x000000};

const char* const kEmptyTexts[3] = {"水印内容为空", "浮水印文字沒有設定", "Watermark Content is empty!"};

// The edit keeps '\n'; the settings keep "\r\n".
QString ToEdit(const std::wstring& text)
{
    // Undoes FromEdit, so the edit sees single line breaks.
    QString s = QString::fromStdWString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

std::wstring FromEdit(const QString& text)
{
    QString s = text;
    // Existing pairs are reduced first; otherwise the next step would turn "\r\n" into "\r\r\n".
    // So "a\r\nb" becomes "a\nb" and then "a\r\nb" again.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s.toStdWString();
}

} // namespace

CWaterMarkDialog::CWaterMarkDialog(QWidget* parent) : QWidget(parent), m_controls(this)
{
    PageControls& c = m_controls;
    QGroupBox* content = c.Group(1129, "水印内容");
    QGridLayout* top = PageGrid(content);
    top->addWidget(c.Check(IDC_CUSTOM, "自定义水印"), 0, 0);
    top->addWidget(c.Check(IDC_DATE, "时间水印"), 1, 0);
    top->addWidget(c.Check(IDC_CODE, "随机校验码"), 2, 0);
    auto* text = new QPlainTextEdit(this);
    // Disabled until the custom box is ticked; LoadSettings, SetDefaults and OnBnClickedCustom
    // keep the two in step.
    text->setEnabled(false);
    // The kit has no factory for a multi-line edit, so it is registered by hand and can be found
    // by id like the others.
    c.Add(text, "edit", IDC_TEXT);
    top->addWidget(text, 0, 1, 3, 1);
    top->setColumnStretch(1, 1);

    QGroupBox* properties = c.Group(1163, "水印属性");
    QGridLayout* grid = PageGrid(properties);
    grid->addWidget(c.Label(1125, "水印大小"), 0, 0);
    grid->addWidget(c.Edit(IDC_SIZE, true, 4), 0, 1);
    grid->addWidget(c.Label(1126, "水印颜色"), 0, 2, Qt::AlignRight);
    grid->addWidget(c.Combo(IDC_COLOR, false), 0, 3);
    grid->addWidget(c.Label(1124, "水印位置"), 1, 0);
    grid->addWidget(c.Combo(IDC_POSITION, false), 1, 1, 1, 2);
    grid->addWidget(c.Check(IDC_PREVIEW, "预览水印"), 1, 3);
    grid->addWidget(c.Label(1127, "水印透明度"), 2, 0);
    QSlider* slider = c.Slider(IDC_SLIDER, 0, 100);
    grid->addWidget(slider, 2, 1, 1, 2);
    QLineEdit* shown = c.Edit(IDC_TRANSPARENCY, false, 3);
    // The field only displays the slider's value, so it needs no digit validator.
    shown->setReadOnly(true);
    grid->addWidget(shown, 2, 3, Qt::AlignLeft);
    auto* ends = new QHBoxLayout;
    ends->addWidget(c.Label(1128, "0"));
    ends->addStretch(1);
    ends->addWidget(c.Label(1178, "100"));
    grid->addLayout(ends, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* page = new QVBoxLayout(this);
    page->setSpacing(kPageSpacing);
    page->addWidget(content);
    page->addWidget(properties);
    page->addStretch(1);
    FillLists(0);
    m_emptyText = QString::fromUtf8(kEmptyTexts[0]);

    connect(slider, &QSlider::sliderReleased, this, [this] { OnReleasedCaptureTransparency(); });
    // Qt emits clicked for the user's clicks but not for setChecked, so setting the box from code
    // does not run the handler.
    connect(static_cast<QCheckBox*>(c.Get(IDC_CUSTOM)), &QCheckBox::clicked, this, [this] { OnBnClickedCustom(); });
}

// The language indexes the text tables unchecked and must be 0, 1 or 2. Each call drops the
// selection, so the caller has to choose entries afterwards.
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
    // Qt selects the first entry when a list that is not editable gets its first item; this
    // returns both lists to no selection.
    position->setCurrentIndex(-1);
    colour->setCurrentIndex(-1);
}

int CWaterMarkDialog::SelectedEntry(const QWidget* control)
{
    // The cast is unchecked, so the control passed in must be a combo box.
    return static_cast<const QComboBox*>(control)->currentIndex();
}

// True copies controls to members and runs the range checks, false copies members to controls.
// Both directions cover all fields at once, so a handler that changes one value must read first
// and write afterwards, or unsaved input is lost.
bool CWaterMarkDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(saveAndValidate, m_language);
    auto* text = static_cast<QPlainTextEdit*>(m_controls.Get(IDC_TEXT));
    // The text is moved by hand because its line endings change on the way.
    if (saveAndValidate)
        m_text = FromEdit(text->toPlainText());
    else
        text->setPlainText(ToEdit(m_text));
    DDX_Text(dx, static_cast<QLineEdit*>(m_controls.Get(IDC_SIZE)), m_size);
    DDV_MinMaxInt(dx, m_size, kMinSize, kMaxSize);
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
    // Comes before the selections below, because for languages 1 and 2 it refills the lists and
    // clears them.
    SetLanguageTexts(m_language);
    m_date = settings.DateMark != 0;
    m_custom = settings.Custom != 0;
    m_code = settings.Verification != 0;
    m_controls.Get(IDC_TEXT)->setEnabled(m_custom != 0);
    // A position outside the list would drop the stamp from every capture:
    // it shows (and saves) the centre, the record's default.
    const int position = settings.WaterMarkPosition;
    static_cast<QComboBox*>(m_controls.Get(IDC_POSITION))
        ->setCurrentIndex(position >= 0 && position <= 4 ? position : kCentre);
    m_size = settings.WaterMarkSize;
    int colour = 0;
    // The colour is found by its value: 0xFF0000 matches entry 2, blue. A value that is not in the
    // table leaves entry 0, red.
    for (int i = 0; i < 5; ++i)
        if (kColourValues[i] == settings.WaterMarkColor)
            colour = i;
    static_cast<QComboBox*>(m_controls.Get(IDC_COLOR))->setCurrentIndex(colour);
    // The slider and the field beside it start from the same value.
    m_slider = m_transparency = settings.WaterMarkTransparency;
    m_text = settings.WaterMarkName;
    m_preview = settings.WaterMarkPreview;
    UpdateData(false);
    return true;
}

bool CWaterMarkDialog::SaveSettings(SettingsRecord& target)
{
    // Both refusals happen before the first write, so a refused save leaves target as it was.
    if (!UpdateData(true))
        return false;
    // An empty text is refused only while the custom box is ticked; otherwise it is saved as it
    // is.
    if (m_custom && m_text.empty()) {
        platform::ShowMessage(m_emptyText.toStdWString(), L"", MB_OK | MB_ICONERROR);
        return false;
    }
    target.DateMark = m_date;
    target.Custom = m_custom;
    target.WaterMarkName = m_text;
    target.Verification = m_code;
    target.WaterMarkPosition = SelectedEntry(m_controls.Get(IDC_POSITION));
    target.WaterMarkSize = m_size;
    target.WaterMarkTransparency = m_transparency;
    target.WaterMarkPreview = m_preview;
    const int colour = SelectedEntry(m_controls.Get(IDC_COLOR));
    // No selection (-1) falls back to entry 0, red; entry 3 gives 0xFFFFFF, white.
    target.WaterMarkColor = kColourValues[colour > 0 ? colour : 0];
    return true;
}

bool CWaterMarkDialog::SetDefaults()
{
    // Reads the controls first, because the text and the preview box get no default here and the
    // write below would otherwise put older values back. The result is ignored, since a bad size
    // is replaced anyway.
    UpdateData(true);
    m_custom = m_date = m_code = 0;
    // Matches the custom box, which has just been cleared.
    m_controls.Get(IDC_TEXT)->setEnabled(false);
    static_cast<QComboBox*>(m_controls.Get(IDC_POSITION))->setCurrentIndex(kCentre);
    static_cast<QComboBox*>(m_controls.Get(IDC_COLOR))->setCurrentIndex(0);
    m_size = 96;
    m_slider = m_transparency = 50;
    UpdateData(false);
    return true;
}

void CWaterMarkDialog::OnReleasedCaptureTransparency()
{
    // Picks up the slider's new place together with unsaved input in the other fields. A slider
    // released at 30 then shows 30 in the field.
    UpdateData(true);
    m_transparency = m_slider;
    UpdateData(false);
}

void CWaterMarkDialog::OnBnClickedCustom()
{
    // Brings the box's new state into m_custom, which decides whether the text can be edited.
    UpdateData(true);
    m_controls.Get(IDC_TEXT)->setEnabled(m_custom != 0);
    UpdateData(false);
}

void CWaterMarkDialog::SetLanguageTexts(int language)
{
    // Language 0 needs no work here, as the constructor has already filled the texts and lists for
    // it.
    if (language == 1 || language == 2) {
        m_controls.ApplyTexts(kTexts, static_cast<int>(std::size(kTexts)), language);
        FillLists(language);
    }
    m_emptyText = QString::fromUtf8(kEmptyTexts[PageLanguage(language)]);
}
