/*
 * Builds a settings page in code and carries its values between a SettingsRecord, the page's
 * members and the controls. LoadSettings copies the record into the members and then writes the
 * controls; SaveSettings goes the other way, reading the controls first and refusing bad input
 * with a message. UpdateData moves most values in both directions, while the language list, the
 * English OCR box and the extra information box are handled directly by the methods around it. The
 * captions, the noise message and the list's selection follow the language through
 * SetLanguageTexts.
 */
#include "app/ui/settings/AdvancedSettingDialog.h"

#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/MainTexts.h"
#include "app/ui/settings/DataExchange.h"
#include "app/ui/settings/DynDialogEx.h"
#include "foundation/CaptureNames.h"
#include "platform/Clock.h"
#include "platform/Notifier.h"

namespace {

// Captions by control number, each in the order simplified, traditional, English. The numbers must
// match those given to the controls in the constructor; 1121, 1123, 1119 and 1120 are the group
// boxes and labels, which have no name in ControlId.
const PageText kTexts[] = {
    {1121, {"存储路径", "儲存位置", "Storage Path"}},
    {1017, {"更改", "修改設定", "Change Path"}},
    {1145, {"根据读码信息生成子文件夹", "儲存到條碼訊息資料夾", "Save in barcode folder"}},
    {1097, {"生成时间戳子文件夹", "儲存到日期資料夾", "Save in date folder"}},
    {1123, {"其他设置", "其他設定", "Other Settings"}},
    {1087, {"去阴影", "淡化光影", "Shadow removal"}},
    {1113, {"多目标自动切边", "識別多個物件", "Multi-object capture"}},
    {1107, {"将读码信息保存到.txt中", "將條碼符號儲存到.txt", "Scan barcode to TXT"}},
    {1093, {"保留生成多页文件的每张图片", "儲存原始檔", "Reserve images for merging"}},
    {1088, {"文档形变处理", "修正檔案形狀", "Repair Doc. deformation"}},
    {1105, {"文档方向检测", "檔案方向檢驗", "Auto rotate screen"}},
    {1143, {"英文OCR", "英文文字辨識", "OCR for english file"}},
    {1164, {"添加额外信息", "儲存額外資訊", "Save Extra Info"}},
    {1144, {"二次切边", "二次切邊", "Second trim"}},
    {1119, {"要去除的噪点大小：", "噪聲點尺寸判定線：", "Max noise point:"}},
    {1120, {"选择语言：", "語言設定：", "Language:"}},
};

// Each language by its own name, the same in every interface language.
const char* const kLanguages[3] = {"中文(简体)", "中文(繁體)", "English"};

// Indexed with the result of PageLanguage, as are the other three-entry tables here.
const char* const kFolderTitles[3] = {"选择图像存储文件夹", "選擇圖像儲存資料夾", "Choose the folder for images"};

// The extra-information editor's caption and request.
const wchar_t* const kExtraInfoTexts[3][2] = {
    {L"请配置附加信息", L"请填写需要的附加信息字段名，用\";\"(英文分号)分隔"},
    {L"請設定附加資訊", L"請填寫需要的附加資訊欄位名稱，用\";\"(英文分號)分隔"},
    {L"Extra information", L"Names of the extra information fields, separated by \";\""},
};

// The bounds are spelled out in these texts, so a change of kNoiseMin or kNoiseMax has to be made
// here too.
const char* const kNoiseTexts[3] = {
    "请输入 1 至 20 之间的整数作为噪点大小",
    "請輸入 1 至 20 之間的整數作為噪點大小",
    "Enter an integer between 1 an 20 as the noise size.",
};

} // namespace

// Creates the controls with simplified Chinese captions; LoadSettings later replaces them with
// those of the saved language.
CAdvancedSettingDialog::CAdvancedSettingDialog(SettingsPageServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_controls(this)
{
    PageControls& c = m_controls;
    QGroupBox* storage = c.Group(1121, "存储路径");
    QGridLayout* top = PageGrid(storage);
    QLineEdit* folder = c.Edit(IDC_FOLDER, false);
    // The path can be selected and copied but not typed over; the user changes it through the
    // folder chooser.
    folder->setReadOnly(true);
    top->addWidget(folder, 0, 0, 1, 2);
    top->addWidget(c.Button(IDC_BROWSE, "更改"), 0, 2);
    top->addWidget(c.Check(IDC_BARCODE_FOLDER, "根据读码信息生成子文件夹"), 1, 0);
    top->addWidget(c.Check(IDC_DATE_FOLDER, "生成时间戳子文件夹"), 1, 1, 1, 2);
    top->setColumnStretch(0, 1);
    top->setColumnStretch(1, 1);

    QGroupBox* other = c.Group(1123, "其他设置");
    QGridLayout* grid = PageGrid(other);
    const struct {
        int id;
        const char* text;
    } checks[] = {
        {IDC_SHADOW, "去阴影"},           {IDC_SEVERAL, "多目标自动切边"},
        {IDC_BARCODE_FILE, "将读码信息保存到.txt中"}, {IDC_KEEP_SINGLE, "保留生成多页文件的每张图片"},
        {IDC_DEFORMATION, "文档形变处理"}, {IDC_ORIENTATION, "文档方向检测"},
        {IDC_ENGLISH_OCR, "英文OCR"},     {IDC_EXTRA_INFO, "添加额外信息"},
        {IDC_SECOND_CUT, "二次切边"},
    };
    // Two boxes to a row, each spanning two of the four columns: box 3 goes to row 1, column 2,
    // and the ninth, box 8, to row 4, column 0. That leaves columns 2 and 3 of row 4 for the
    // second trim's text field, so a tenth box would need the rows below moved.
    int i = 0;
    for (const auto& check : checks) {
        grid->addWidget(c.Check(check.id, check.text), i / 2, (i % 2) * 2, 1, 2);
        ++i;
    }
    grid->addWidget(c.Edit(IDC_SECOND_CUT_PARA, false), 4, 2, 1, 2);
    grid->addWidget(c.Label(1119, "要去除的噪点大小："), 5, 0);
    grid->addWidget(c.Edit(IDC_NOISE, false, 2), 5, 1, Qt::AlignLeft);
    grid->addWidget(c.Label(1120, "选择语言："), 5, 2);
    // The position in this list is the language number that SaveSettings stores, so the order of
    // kLanguages must stay 0, 1, 2.
    QComboBox* languages = c.Combo(IDC_LANGUAGE, true);
    for (const char* language : kLanguages)
        languages->addItem(QString::fromUtf8(language));
    grid->addWidget(languages, 5, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* page = new QVBoxLayout(this);
    page->setSpacing(kPageSpacing);
    page->addWidget(storage);
    page->addWidget(other);
    page->addStretch(1);
    m_noiseText = QString::fromUtf8(kNoiseTexts[0]);

    // Both connections use clicked, which Qt emits for the user's action but not for setChecked.
    // Loading a record can therefore tick the extra information box without opening its dialog.
    connect(static_cast<QPushButton*>(c.Get(IDC_BROWSE)), &QPushButton::clicked, this,
            [this] { OnBnClickedBrowse(); });
    connect(static_cast<QCheckBox*>(c.Get(IDC_EXTRA_INFO)), &QCheckBox::clicked, this,
            [this] { OnBnClickedExtraInfo(); });
}

// Moves the values one by one in the order written, which also decides which bad text is reported
// first. Only the noise size can fail here, as check boxes and plain strings take whatever they
// hold. After a failure the members named further down keep their old values and the result is
// false.
bool CAdvancedSettingDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(saveAndValidate, m_language);
    auto b = [this](int id) { return m_controls.ButtonAt(id); };
    DDX_Check(dx, b(IDC_DATE_FOLDER), m_dateFolder);
    DDX_Check(dx, b(IDC_SHADOW), m_shadow);
    DDX_Check(dx, b(IDC_DEFORMATION), m_deformation);
    DDX_Check(dx, b(IDC_SEVERAL), m_several);
    DDX_Check(dx, b(IDC_BARCODE_FILE), m_barcodeFile);
    DDX_Check(dx, b(IDC_ORIENTATION), m_orientation);
    DDX_Check(dx, b(IDC_KEEP_SINGLE), m_keepSingle);
    DDX_Text(dx, static_cast<QLineEdit*>(m_controls.Get(IDC_NOISE)), m_noise);
    DDX_Text(dx, static_cast<QLineEdit*>(m_controls.Get(IDC_FOLDER)), m_folder);
    DDX_Check(dx, b(IDC_BARCODE_FOLDER), m_barcodeFolder);
    DDX_Text(dx, static_cast<QLineEdit*>(m_controls.Get(IDC_SECOND_CUT_PARA)), m_secondCutPara);
    DDX_Check(dx, b(IDC_SECOND_CUT), m_secondCut);
    return dx.Ok();
}

bool CAdvancedSettingDialog::LoadSettings(SettingsRecord settings)
{
    // Disabled controls still take part in the exchange, so their loaded values come back
    // unchanged when the page is saved. The barcode boxes and the noise field are in neither list
    // and keep the state they have.
    for (int id : {IDC_LANGUAGE, IDC_ENGLISH_OCR, IDC_EXTRA_INFO, IDC_SECOND_CUT, IDC_SECOND_CUT_PARA, IDC_ORIENTATION})
        m_controls.Get(id)->setEnabled(false);
    for (int id : {IDC_BROWSE, IDC_DATE_FOLDER, IDC_SHADOW, IDC_SEVERAL, IDC_KEEP_SINGLE, IDC_DEFORMATION})
        m_controls.Get(id)->setEnabled(true);
    m_dateFolder = settings.DATEFOLDER;
    m_folder = settings.FOLDPATH;
    m_shadow = settings.SHADOW;
    m_deformation = settings.DEFORMATION;
    m_barcodeFolder = settings.BarcodeSubFolder;
    m_several = settings.ISMUTICUTPAGE ? 1 : 0;
    m_barcodeFile = settings.BARCODETOFILE;
    m_orientation = settings.DOCCHECK;
    m_noise = settings.NoiseSize;
    m_keepSingle = settings.SRC;
    m_language = settings.Language;
    m_englishOcr = settings.ENGOCR;
    m_extraInfo = settings.ExtraInfo;
    m_secondCut = settings.SecondCut;
    m_secondCutPara = settings.SecondCutPara;
    // Selects the language in the list as well, which UpdateData does not do.
    SetLanguageTexts(m_language);
    SetButtonCheck(m_controls.ButtonAt(IDC_ENGLISH_OCR), m_englishOcr != 0);
    // The box has no value of its own in the record: names present mean checked, an empty string
    // means unchecked.
    SetButtonCheck(m_controls.ButtonAt(IDC_EXTRA_INFO), !m_extraInfo.empty());
    UpdateData(false);
    return true;
}

// Reads the controls before anything is stored, so a noise text that is not an integer ends the
// call with target untouched.
bool CAdvancedSettingDialog::SaveSettings(SettingsRecord& target)
{
    if (!UpdateData(true))
        return false;
    target.DATEFOLDER = m_dateFolder;
    target.FOLDPATH = m_folder;
    // The current folder is worked out at the moment of saving: with the folder /scans on 5 March
    // 2024 it becomes /scans/20240305. The zero padding keeps the day name at eight characters for
    // four-digit years, so such names sort by date.
    if (m_dateFolder == 1) {
        const platform::LocalTime now = platform::GetClock().Now();
        wchar_t day[16];
        std::swprintf(day, std::size(day), L"%04d%02d%02d", now.year, now.month, now.day);
        target.CurrentFolder = m_folder + L"/" + day;
    } else {
        target.CurrentFolder = m_folder;
    }
    target.SHADOW = m_shadow;
    target.DEFORMATION = m_deformation;
    target.BarcodeSubFolder = m_barcodeFolder;
    target.BARCODETOFILE = m_barcodeFile;
    target.DOCCHECK = m_orientation;
    target.SRC = m_keepSingle;
    // The record has a yes or no here, while the page keeps 0 or 1; LoadSettings converts the
    // other way.
    target.ISMUTICUTPAGE = m_several == 1;
    // UpdateData has only made sure of an integer; 0 or 21 gets through it and is refused here
    // with the page's own message.
    if (m_noise < kNoiseMin || m_noise > kNoiseMax) {
        platform::ShowMessage(m_noiseText.toStdWString(), L"", MB_OK | MB_ICONERROR);
        return false;
    }
    target.NoiseSize = m_noise;
    target.Language = static_cast<QComboBox*>(m_controls.Get(IDC_LANGUAGE))->currentIndex();
    target.ENGOCR = m_controls.ButtonAt(IDC_ENGLISH_OCR)->isChecked() ? 1 : 0;
    target.SecondCut = m_secondCut;
    target.SecondCutPara = m_secondCutPara;
    // Unchecking the box is how the names are dropped: the member may still hold them, but an
    // empty string is stored, and the next load then shows the box unchecked.
    target.ExtraInfo = m_controls.ButtonAt(IDC_EXTRA_INFO)->isChecked() ? m_extraInfo : std::wstring();
    return true;
}

// Resets the members and the controls only; no record changes until SaveSettings runs.
bool CAdvancedSettingDialog::SetDefaults()
{
    m_folder = GetDefaultImageFolder();
    m_dateFolder = m_shadow = m_several = m_barcodeFile = m_keepSingle = m_deformation = 0;
    m_orientation = m_englishOcr = m_secondCut = m_barcodeFolder = 0;
    // These two boxes are not part of UpdateData, so they are cleared by hand.
    SetButtonCheck(m_controls.ButtonAt(IDC_ENGLISH_OCR), false);
    SetButtonCheck(m_controls.ButtonAt(IDC_EXTRA_INFO), false);
    m_noise = 5;
    m_language = 0;  // the list keeps its selection: the saved language stays
    m_extraInfo.clear();
    m_secondCutPara.clear();
    UpdateData(false);
    return true;
}

// Uses the chooser from the services when one was given, otherwise Qt's own dialog. Both start in
// the present folder, and an empty answer, which Qt gives on cancel, keeps that folder.
void CAdvancedSettingDialog::OnBnClickedBrowse()
{
    const QString title = QString::fromUtf8(kFolderTitles[PageLanguage(m_language)]);
    const QString start = QString::fromStdWString(m_folder);
    const QString chosen = m_services.chooseFolder ? m_services.chooseFolder(nullptr, title, start)
                                                   : QFileDialog::getExistingDirectory(nullptr, title, start);
    if (!chosen.isEmpty())
        m_folder = chosen.toStdWString();
    static_cast<QLineEdit*>(m_controls.Get(IDC_FOLDER))->setText(QString::fromStdWString(m_folder));
}

// Runs after the box has changed state. Unchecking asks nothing and leaves the names in the member
// until saving.
void CAdvancedSettingDialog::OnBnClickedExtraInfo()
{
    if (!m_controls.ButtonAt(IDC_EXTRA_INFO)->isChecked())
        return;
    // The edit control gets the address of this string, so it must live until the dialog has
    // closed. A separate string also keeps a cancelled dialog from touching the earlier names.
    std::wstring names;
    CDynDialogEx dialog(this);
    const int language = PageLanguage(m_language);
    dialog.caption = kExtraInfoTexts[language][0];
    dialog.okText = kOkTexts[language];
    dialog.cancelText = kCancelTexts[language];
    dialog.AddDlgControl(L"STATIC", kExtraInfoTexts[language][1], WS_CHILD | WS_VISIBLE, 0, nullptr, nullptr, 0);
    dialog.AddDlgControl(L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE, nullptr, &names, 0);
    if (dialog.DoModal() == IDOK)
        m_extraInfo = names;
}

// The entry is looked up by its text, which is sure to be found because the constructor filled the
// list from the same array.
void CAdvancedSettingDialog::SetLanguageTexts(int language)
{
    const int shown = PageLanguage(language);
    auto* list = static_cast<QComboBox*>(m_controls.Get(IDC_LANGUAGE));
    list->setCurrentIndex(list->findText(QString::fromUtf8(kLanguages[shown])));
    m_controls.ApplyTexts(kTexts, static_cast<int>(std::size(kTexts)), language);
    m_noiseText = QString::fromUtf8(kNoiseTexts[shown]);
}
