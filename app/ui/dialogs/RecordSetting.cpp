/*
 * Edits recording options on a private copy of the settings, with the encoder and audio choices
 * taken from what the engine reports. OnInitDialog fills the lists first and then selects the
 * stored values in them, and DoModal runs it before showing the window. Changes, including those
 * made by the defaults button, stay in the controls until OK passes the frame-rate check and
 * copies them into the settings.
 */
#include "app/ui/dialogs/RecordSetting.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/RecordEngine.h"
#include "app/ui/dialogs/RecordingTexts.h"
#include "app/ui/settings/DataExchange.h"
#include "imaging/ui/DialogLayout.h"

namespace {

constexpr int kMinFrameRate = 1;
constexpr int kMaxFrameRate = 30;
constexpr int kDefaultFrameRate = 15;
const char* const kDefaultQuality = "115200";
// A name of the engine's audio input: at most 1023 characters and the end.
constexpr int kAudioNameLength = 1024;

} // namespace

// This order does not reach the user, because OfferedEncoders sorts the names. If the engine opens
// all seven, the first entry shown is h264_amf, not libx264.
const char* const CRecordSetting::kEncoderNames[7] = {"libx264",    "h264_amf", "h264_nvenc", "h264_qsv",
                                                      "libx264rgb", "nvenc",    "nvenc_h264"};

void AddSorted(QComboBox* list, const QString& text)
{
    int at = 0;
    // Stepping past equal entries as well as smaller ones puts a duplicate after those already
    // there. The search relies on the list being sorted already.
    while (at < list->count() && QString::compare(list->itemText(at), text, Qt::CaseInsensitive) <= 0)
        ++at;
    list->insertItem(at, text);
}

namespace {

// As AddSorted, into a list of names.
void InsertSorted(QStringList& names, const QString& text)
{
    qsizetype at = 0;
    while (at < names.size() && QString::compare(names[at], text, Qt::CaseInsensitive) <= 0)
        ++at;
    names.insert(at, text);
}

} // namespace

QStringList OfferedEncoders(CRecordEngine* engine)
{
    QStringList names;
    // The entry is tested as well as the engine, since an engine object may exist without this
    // function bound.
    if (!engine || !engine->CheckHWSupport)
        return names;
    for (const char* name : CRecordSetting::kEncoderNames)
        if (engine->CheckHWSupport(name))
            InsertSorted(names, QString::fromLatin1(name));
    return names;
}

QStringList OfferedAudioInputs(CRecordEngine* engine)
{
    QStringList names;
    if (!engine || !engine->GetAudioDeviceList)
        return names;
    wchar_t name[kAudioNameLength];
    // The engine gives no count, so indexes are asked for from 0 until one is refused; that
    // refusal is the only way out of the loop.
    for (int index = 0;; ++index) {
        // Ends the buffer at its start, so an entry that is accepted without a name being written
        // yields an empty string and not the previous device's name.
        name[0] = L'\0';
        if (!engine->GetAudioDeviceList(index, name))
            break;
        // Forces an end within the buffer, since fromWCharArray reads up to the terminator.
        name[kAudioNameLength - 1] = L'\0';
        InsertSorted(names, QString::fromWCharArray(name));
    }
    return names;
}

CRecordSetting::CRecordSetting(CRecordEngine* engine, QWidget* parent, int language)
    : QDialog(parent), m_engine(engine), m_language(language)
{
    const RecordingTexts& t = RecordingTextsFor(language);
    setWindowTitle(t.settingsCaption);
    setFixedSize(DialogSize(214, 107));
    auto label = [this](const QString& text, int y) {
        auto* l = new QLabel(text, this);
        l->setGeometry(DialogRect(10, y + 2, 48, 10));
    };
    // The control id becomes part of the object name, such as "combo1174", by which the widget can
    // be looked up.
    auto combo = [this](int id, int y) {
        auto* c = new QComboBox(this);
        c->setObjectName(QStringLiteral("combo%1").arg(id));
        c->setGeometry(DialogRect(60, y, 144, 14));
        c->setEditable(false);
        return c;
    };
    label(t.frameRate, 8);
    m_frameRate = new QLineEdit(this);
    m_frameRate->setObjectName(QStringLiteral("edit%1").arg(IDC_FRAME_RATE));
    m_frameRate->setGeometry(DialogRect(60, 8, 144, 14));
    label(t.quality, 27);
    m_quality = combo(IDC_QUALITY, 27);
    m_quality->addItems({QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("172800")});
    label(t.audioInput, 46);
    m_audio = combo(IDC_AUDIO_INPUT, 46);
    label(t.encoder, 65);
    m_encoders = combo(IDC_ENCODER, 65);
    QPushButton* defaults = CreateDialogButton(this, "", QRect(10, 86, 50, 14));
    defaults->setText(t.defaults);
    defaults->setObjectName(QStringLiteral("button%1").arg(IDC_DEFAULTS));
    QPushButton* ok = CreateDialogButton(this, "", QRect(96, 86, 50, 14));
    ok->setText(t.ok);
    ok->setObjectName(QStringLiteral("button1"));
    ok->setDefault(true);
    QPushButton* cancel = CreateDialogButton(this, "", QRect(154, 86, 50, 14));
    cancel->setText(t.cancel);
    cancel->setObjectName(QStringLiteral("button2"));
    connect(defaults, &QPushButton::clicked, this, &CRecordSetting::OnBnClickedDefaults);
    connect(ok, &QPushButton::clicked, this, &CRecordSetting::OnBnClickedOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CRecordSetting::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(saveAndValidate, m_language);
    DDX_Text(dx, m_frameRate, frameRate);
    DDV_MinMaxInt(dx, frameRate, kMinFrameRate, kMaxFrameRate);
    return dx.Ok();
}

int CRecordSetting::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CRecordSetting::FillEncoderList()
{
    // Without an engine the list is left as it is, not cleared.
    if (!m_engine)
        return;
    m_encoders->clear();
    m_encoders->addItems(OfferedEncoders(m_engine));
    // The first entry serves as the fallback selection, and -1 means nothing is selected in an
    // empty list. OnInitDialog replaces it when the stored name is found.
    m_encoders->setCurrentIndex(m_encoders->count() > 0 ? 0 : -1);
}

void CRecordSetting::FillAudioDeviceList()
{
    if (!m_engine)
        return;
    m_audio->clear();
    m_audio->addItems(OfferedAudioInputs(m_engine));
    m_audio->setCurrentIndex(m_audio->count() > 0 ? 0 : -1);
}

bool CRecordSetting::OnInitDialog()
{
    UpdateData(false);
    FillEncoderList();
    FillAudioDeviceList();
    // The lists must be filled by now, because filling resets the selection. A stored name that
    // the engine no longer offers is not found, so the first entry stays selected.
    if (settings.VDO_FORMAT == 3) {
        if (const int i = m_encoders->findText(QString::fromStdWString(settings.Decoder)); i >= 0)
            m_encoders->setCurrentIndex(i);
        if (const int i = m_audio->findText(QString::fromStdWString(settings.Audio)); i >= 0)
            m_audio->setCurrentIndex(i);
    } else {
        // Only an MP4 recording uses them.
        m_encoders->setEnabled(false);
        m_audio->setEnabled(false);
    }
    frameRate = settings.fps;
    // A stored bit rate other than the three offered gives index -1 and an empty box; OK then
    // leaves that bit rate unchanged.
    m_quality->setCurrentIndex(m_quality->findText(QString::number(settings.BitRate)));
    // Needed again because frameRate has only now received the stored value.
    UpdateData(false);
    return true;
}

void CRecordSetting::OnBnClickedDefaults()
{
    frameRate = kDefaultFrameRate;
    m_quality->setCurrentIndex(m_quality->findText(QString::fromLatin1(kDefaultQuality)));
    // In other formats both lists are disabled, so their selection is left alone.
    if (settings.VDO_FORMAT == 3) {
        m_encoders->setCurrentIndex(m_encoders->count() > 0 ? 0 : -1);
        m_audio->setCurrentIndex(m_audio->count() > 0 ? 0 : -1);
    }
    UpdateData(false);
}

void CRecordSetting::OnBnClickedOk()
{
    // Validation comes before any store, so a refused frame rate leaves the whole settings copy
    // untouched.
    if (!UpdateData(true))
        return;
    settings.fps = frameRate;
    if (settings.VDO_FORMAT == 3) {
        // With nothing selected currentText would be empty and would wipe the stored name, so the
        // index is checked first.
        if (m_encoders->currentIndex() >= 0)
            settings.Decoder = m_encoders->currentText().toStdWString();
        if (m_audio->currentIndex() >= 0)
            settings.Audio = m_audio->currentText().toStdWString();
    }
    if (m_quality->currentIndex() >= 0)
        settings.BitRate = m_quality->currentText().toInt();
    accept();
}
