/*
 * Builds the main window's controls, connects them to their handlers, routes posted messages, and
 * lays out and paints the window. BuildControls registers the controls by id in m_controls, and
 * the connecting, lookup, data exchange and painting code finds them there, so it has to run
 * first. Clicks arrive through Qt signals and worker or system reports through event(). Recording,
 * device changes and resizing go through WhenNoStill, because taking a still serves events on this
 * same thread. DoModal spans start-up, the modal loop and the clean-up, which the destructor asks
 * for again in case DoModal never ran.
 */
#include "app/ui/window/LumicorDlg.h"

#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/BitmapIds.h"
#include "app/ui/controls/BitmapResource.h"
#include "app/ui/controls/FxButton.h"
#include "app/ui/controls/MyComboBox.h"
#include "app/ui/dialogs/ContinuousShootDlg.h"
#include "app/ui/dialogs/SplashDlg.h"
#include "app/ui/settings/DataExchange.h"
#include "app/ui/window/QtTranslations.h"
#include "camera/CameraMessages.h"
#include "camera/discovery/DeviceMonitor.h"
#include "foundation/SettingsFile.h"
#include "imaging/ui/FileOpener.h"
#include "imaging/ui/MultiPageDlg.h"
#include "imaging/ui/ShowImageDlg.h"
#include "imaging/ui/ThumbnailTile.h"
#include "platform/LocalMessage.h"
#include "platform/Messages.h"

namespace {

// Window background and the group areas, 0xRRGGBB.
constexpr QRgb kWindowColour = 0xF3F3F3;
constexpr QRgb kGroupColour = 0xEEEEEE;

// The left strip holds the logo and the thumbnail tiles, painted by the
// window; the right panel keeps this width at the right edge.
constexpr int kStripWidth = 140;
constexpr int kPanelWidth = 252;
// The preview area of a restored window, as the window has always opened.
constexpr QSize kPreviewSize(726, 610);

// How the exposure slider looks while off; on, the style's own look.
constexpr const char* kDisabledSlider =
    "QSlider::groove:horizontal:disabled { height: 3px; background: #d4d4d4; margin: 0 5px; }"
    "QSlider::handle:horizontal:disabled { width: 9px; margin: -6px -5px; background: #e6e6e6;"
    " border: 1px solid #cbcbcb; border-radius: 2px; }";

// Sizes of the skinned buttons' pictures (app/BitmapIds.h draws them so).
constexpr QSize kCaptionedButton(100, 32);
constexpr QSize kSymbolButton(32, 28);

} // namespace

const std::array<int, 15> CLumicorDlg::kButtonOrder = {1041, 1003, 1005, 1011, 1008, 1010, 1032, 1033,
                                                       1034, 1023, 1024, 1018, 1081, 1083, 1085};

const wchar_t* const CLumicorDlg::kCopyrightTemplateText = L"Lumicor";

// videoDevice is declared before m_services in the class, so it is initialised first and takes its
// pointer out of services before the rest is moved. Swapping the two declarations would leave
// videoDevice null. Afterwards m_services.videoDevice is empty, and the member is the one to use.
CLumicorDlg::CLumicorDlg(LumicorServices services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      videoDevice(std::move(services.videoDevice)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("CLumicorDlg"));
    setWindowTitle(QStringLiteral("Folioquill V1.1"));
    icon = QIcon(QPixmap::fromImage(LoadBitmapResource(IDR_MAINFRAME)));
    // The order matters: ConnectControls uses exposureSlider, prefixCombo and the counter edit
    // without a null check, and they exist only once BuildControls has made them.
    BuildControls();
    ConnectControls();
    SetUpCaptureCommands();
    // A file no program opens (a tile's, the capture folder, the recognised
    // text) is named to the user with its folder.
    SetOpenFailureReport([this](const std::wstring& path) { OnOpenFailed(path); });
    // The preview starts at its usual size; the panel and strip decide the rest.
    layout()->activate();
    // The layout has just been activated, so the preview has a real size before the window is
    // shown. The window grows by what the preview lacks: a preview laid out at 640 x 480 adds 86
    // to the width and 130 to the height. A preview that is already larger gives a negative
    // difference, which the max with 0 turns into no change, so the window is not shrunk here.
    const QSize grow = kPreviewSize - Control(IDC_PREVIEW)->size();
    resize(size() + QSize(std::max(0, grow.width()), std::max(0, grow.height())));
    layout()->activate();
}

CLumicorDlg::~CLumicorDlg()
{
    // The report function captures this window, so it is withdrawn before anything is torn down.
    SetOpenFailureReport(nullptr);
    // Returns at once when DoModal has already cleaned up, since m_destroyed is set by then. It
    // does the real work for a window that was built but never run modally.
    DestroyWindow();
    ReleaseMapping();
}

// Widgets are made without a parent and get one when their layout is attached to the panel, a
// group box or the window, which then owns them. A control left out of every layout needs its
// parent set by hand.
void CLumicorDlg::BuildControls()
{
    // Gives the control its kind-and-id object name and enters it in m_controls.
    // ApplyLanguageTexts finds controls by that name, so the kind must stay lower-case letters
    // only. The pointer comes back as a plain QWidget, and the static_casts below are valid
    // because each one restores the type just created.
    auto add = [this](QWidget* w, const char* kind, int id) {
        w->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(id));
        m_controls[id] = w;
        return w;
    };
    auto fxButton = [&](int id, QSize size) {
        auto* b = new CFxButton();
        b->setFixedSize(size);
        add(b, "button", id);
        return b;
    };
    auto radio = [&](int id) { return static_cast<QRadioButton*>(add(new QRadioButton(), "button", id)); };
    auto check = [&](int id) { return static_cast<QCheckBox*>(add(new QCheckBox(), "button", id)); };
    auto label = [&](int id) { return static_cast<QLabel*>(add(new QLabel(), "static", id)); };
    auto group = [&](int id) { return static_cast<QGroupBox*>(add(new QGroupBox(), "group", id)); };

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setFixedWidth(kPanelWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->addWidget(fxButton(IDC_SYSTEM_PARAM, kCaptionedButton));
    top->addWidget(fxButton(IDC_VIDEO_PARAM, kCaptionedButton));
    column->addLayout(top);

    QGroupBox* video = group(IDC_GROUP_VIDEO);
    auto* videoGrid = new QGridLayout(video);
    videoGrid->addWidget(label(IDC_EXPOSURE_LABEL), 0, 0);
    exposureSlider = new QSlider(Qt::Horizontal);
    // The style draws a disabled slider at its end like an enabled one: off,
    // it shows faded.
    exposureSlider->setStyleSheet(QString::fromLatin1(kDisabledSlider));
    add(exposureSlider, "slider", IDC_EXPOSURE_SLIDER);
    videoGrid->addWidget(exposureSlider, 0, 1);
    auto* exposureEdit = new QLineEdit();
    exposureEdit->setFixedWidth(48);
    add(exposureEdit, "edit", IDC_EXPOSURE_EDIT);
    videoGrid->addWidget(exposureEdit, 0, 2);
    videoGrid->addWidget(check(IDC_AUTO_EXPOSURE), 1, 0, 1, 3);
    auto* symbols = new QHBoxLayout;
    for (int id : {IDC_ROTATE_LEFT, IDC_ROTATE_180, IDC_ROTATE_RIGHT, IDC_SWITCH, IDC_FOCUS})
        symbols->addWidget(fxButton(id, kSymbolButton));
    symbols->addStretch();
    videoGrid->addLayout(symbols, 2, 0, 1, 3);
    column->addWidget(video);

    QGroupBox* naming = group(IDC_GROUP_NAMING);
    auto* namingGrid = new QGridLayout(naming);
    auto* namingRadios = new QHBoxLayout;
    // Radio buttons exclude each other among siblings of one parent. The naming, trim and colour
    // radios each sit in their own group box, so a choice in one set leaves the other two alone.
    for (int id : {IDC_FIXED_PREFIX, IDC_TIME_NAMING, IDC_FREE_NAMING})
        namingRadios->addWidget(radio(id));
    namingGrid->addLayout(namingRadios, 0, 0, 1, 4);
    namingGrid->addWidget(label(IDC_PREFIX_LABEL), 1, 0);
    prefixCombo = new CMyComboBox();
    add(prefixCombo, "combo", IDC_PREFIX_COMBO);
    namingGrid->addWidget(prefixCombo, 1, 1);
    QLabel* plus = label(IDC_PLUS_LABEL);
    plus->setText(QStringLiteral(" +"));
    namingGrid->addWidget(plus, 1, 2);
    auto* counterEdit = new QLineEdit();
    counterEdit->setFixedWidth(72);
    add(counterEdit, "edit", IDC_COUNTER);
    namingGrid->addWidget(counterEdit, 1, 3);
    namingGrid->setColumnStretch(1, 1);
    column->addWidget(naming);

    QGroupBox* trim = group(IDC_GROUP_TRIM);
    auto* trimRow = new QHBoxLayout(trim);
    for (int id : {IDC_NO_TRIM, IDC_AUTO_TRIM, IDC_CUSTOM_TRIM})
        trimRow->addWidget(radio(id));
    column->addWidget(trim);

    QGroupBox* colour = group(IDC_GROUP_COLOR);
    auto* colourRow = new QHBoxLayout(colour);
    for (int id : {IDC_COLOR, IDC_GRAY, IDC_BLACK_WHITE, IDC_INVERT})
        colourRow->addWidget(radio(id));
    column->addWidget(colour);

    auto* outputs = new QGridLayout;
    outputs->addWidget(check(IDC_MERGE), 0, 0);
    outputs->addWidget(check(IDC_BARCODE), 0, 1);
    outputs->addWidget(check(IDC_SAVE_TIF), 1, 0, 1, 2);
    outputs->addWidget(check(IDC_SAVE_PDF), 2, 0, 1, 2);
    column->addLayout(outputs);
    column->addStretch();

    auto* commands = new QGridLayout;
    const int commandIds[] = {IDC_CAPTURE, IDC_CAPTURE_PDF, IDC_COPY,       IDC_OCR,
                              IDC_RECORD,  IDC_CONTINUOUS,  IDC_BROWSE,     IDC_EXIT};
    // Fills two columns row by row: index 5, IDC_CONTINUOUS, lands in row 2, column 1. The bound
    // must match the length of commandIds.
    for (int i = 0; i < 8; ++i)
        commands->addWidget(fxButton(commandIds[i], kCaptionedButton), i / 2, i % 2);
    column->addLayout(commands);

    auto* preview = new QFrame();
    preview->setFrameShape(QFrame::Box);
    preview->setMinimumSize(320, 240);
    preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Hidden once the cameras run; its place stays the preview's.
    QSizePolicy keep = preview->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    preview->setSizePolicy(keep);
    add(preview, "static", IDC_PREVIEW);

    QLabel* copyright = label(IDC_COPYRIGHT);
    copyright->setText(QString::fromWCharArray(kCopyrightTemplateText));
    // These two labels join no layout, so without this parent nothing would own them.
    label(IDC_STATIC_HIDDEN1)->setParent(this);
    label(IDC_STATIC_HIDDEN2)->setParent(this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 10, 8, 4);
    grid->setHorizontalSpacing(6);
    // Column 0 holds no widget, so no spacing follows it: the strip's width is all.
    grid->setColumnMinimumWidth(0, kStripWidth);
    grid->addWidget(preview, 0, 1);
    grid->addWidget(panel, 0, 2, Qt::AlignTop);
    grid->addWidget(copyright, 1, 1, 1, 2);
    // Spare width goes to column 1 and spare height to row 0, the preview's cell, so the preview
    // grows with the window while the strip and the panel keep their widths.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
}

void CLumicorDlg::ConnectControls()
{
    // An id without a button is skipped silently. The clicked signal comes from the user's action
    // and not from setChecked, so setting a box or radio from code does not run its handler.
    auto onClick = [this](int id, void (CLumicorDlg::*handler)()) {
        if (QAbstractButton* b = ButtonControl(id))
            connect(b, &QAbstractButton::clicked, this, handler);
    };
    onClick(IDC_SYSTEM_PARAM, &CLumicorDlg::OnBnClickedSystemParam);
    onClick(IDC_VIDEO_PARAM, &CLumicorDlg::OnBnClickedVideoParam);
    onClick(IDC_EXIT, &CLumicorDlg::OnBnClickedExit);
    onClick(IDC_CONTINUOUS, &CLumicorDlg::OnBnClickedContinuousShoot);
    onClick(IDC_OCR, &CLumicorDlg::OnBnClickedOcr);
    if (QAbstractButton* record = ButtonControl(IDC_RECORD))
        connect(record, &QAbstractButton::clicked, this, [this] {
            // WhenNoStill answers true when it has kept the command to run after the still, and
            // false when nothing is in the way and the caller must run it now. Ignoring the answer
            // would run the command twice or not at all.
            if (!WhenNoStill([this] { OnBnClickedRecord(); }))
                OnBnClickedRecord();
        });
    onClick(IDC_ROTATE_RIGHT, &CLumicorDlg::OnBnClickedRotateRight);
    onClick(IDC_ROTATE_180, &CLumicorDlg::OnBnClickedRotate180);
    onClick(IDC_ROTATE_LEFT, &CLumicorDlg::OnBnClickedRotateLeft);
    onClick(IDC_FOCUS, &CLumicorDlg::OnBnClickedAutoFocus);
    onClick(IDC_COLOR, &CLumicorDlg::OnBnClickedColor);
    onClick(IDC_GRAY, &CLumicorDlg::OnBnClickedGray);
    onClick(IDC_BLACK_WHITE, &CLumicorDlg::OnBnClickedBlackWhite);
    onClick(IDC_INVERT, &CLumicorDlg::OnBnClickedInvert);
    onClick(IDC_NO_TRIM, &CLumicorDlg::OnBnClickedNoTrim);
    onClick(IDC_AUTO_TRIM, &CLumicorDlg::OnBnClickedAutoTrim);
    onClick(IDC_CUSTOM_TRIM, &CLumicorDlg::OnBnClickedCustomTrim);
    onClick(IDC_AUTO_EXPOSURE, &CLumicorDlg::OnBnClickedAutoExposure);
    onClick(IDC_SWITCH, &CLumicorDlg::OnBnClickedSwitch);
    onClick(IDC_FIXED_PREFIX, &CLumicorDlg::OnBnClickedFixedPrefix);
    onClick(IDC_TIME_NAMING, &CLumicorDlg::OnBnClickedTimeNaming);
    onClick(IDC_FREE_NAMING, &CLumicorDlg::OnBnClickedFreeNaming);
    // Unlike clicked, valueChanged also fires when code moves the slider to a new value, so
    // OnHScroll is not a sign of the user's hand alone.
    connect(exposureSlider, &QSlider::valueChanged, this, [this] { OnHScroll(); });
    // The user's typing only: the window's own writes to the edit are no change.
    connect(static_cast<QLineEdit*>(Control(IDC_COUNTER)), &QLineEdit::textEdited, this,
            &CLumicorDlg::OnEnChangeCounter);
    // The combo box's counter reset is a sent message: handled at once.
    connect(prefixCombo, &CMyComboBox::ResetCounter, this, &CLumicorDlg::OnResetCounter);
    // Passes the address of the window's own record, so new settings have to be assigned into that
    // member rather than kept in another object.
    prefixCombo->SetSettings(&settings);
}

QWidget* CLumicorDlg::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// Null both for an unknown id and for a control that is no button, such as IDC_PREFIX_COMBO;
// callers have to allow for it.
QAbstractButton* CLumicorDlg::ButtonControl(int id) const
{
    return qobject_cast<QAbstractButton*>(Control(id));
}

CFxButton* CLumicorDlg::SkinnedButton(int id) const
{
    return qobject_cast<CFxButton*>(Control(id));
}

// A missing control counts as unchecked.
bool CLumicorDlg::IsChecked(int id) const
{
    const QAbstractButton* b = ButtonControl(id);
    return b && b->isChecked();
}

void CLumicorDlg::CheckControl(int id, bool checked)
{
    SetButtonCheck(ButtonControl(id), checked);
}

void CLumicorDlg::EnableControl(int id, bool enabled)
{
    if (QWidget* w = Control(id))
        w->setEnabled(enabled);
    // The exposure's number is typed where the slider would be dragged.
    if (id == IDC_EXPOSURE_SLIDER)
        EnableControl(IDC_EXPOSURE_EDIT, enabled);
}

// One list of bindings serves both directions, so a member added here is both shown and read back.
// The order matters when reading: a bad value further down can leave the members above it already
// updated.
bool CLumicorDlg::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(saveAndValidate, settings.Language);
    DDX_Check(dx, ButtonControl(IDC_BARCODE), settings.RECOGNIZE);
    DDX_Text(dx, static_cast<QLineEdit*>(Control(IDC_EXPOSURE_EDIT)), exposureValue);
    DDX_Text(dx, static_cast<QLineEdit*>(Control(IDC_COUNTER)), counter, kCounterMax);
    DDX_Radio(dx, {ButtonControl(IDC_FIXED_PREFIX), ButtonControl(IDC_TIME_NAMING), ButtonControl(IDC_FREE_NAMING)},
              namingType);
    return dx.Ok();
}

// Platform messages are all consumed here, and everything else goes on to QDialog. A new message
// number needs a case of its own, or it is swallowed by the default branch.
bool CLumicorDlg::event(QEvent* e)
{
    if (const platform::MessageEvent* m = platform::AsMessage(e)) {
        switch (m->message) {
        case WM_RESET_COUNTER:
            OnResetCounter();
            return true;
        case WM_CALIBRATE_DPI:
            CalibrateDpi();
            return true;
        case WM_DEVICECHANGE:
            // The handler may drop or rebuild the controllers, which must not happen beneath a
            // still that is waiting on one of them, so it is put off until the still has come.
            if (!WhenNoStill([this] { OnDeviceChange(); }))
                OnDeviceChange();
            return true;
        case WM_ORIENTATION_RESULT:
            OnOrientationResult(m->wParam, m->lParam);
            return true;
        case WM_CONTINUOUS_SHOOT:
            OnContinuousShoot(m->wParam, m->lParam);
            return true;
        case WM_DEVICE_CAPTURE:
            OnDeviceCaptureKey(m->wParam, m->lParam);
            return true;
        case WM_MERGE_CLOSED:
            OnMergeDialogClosed(m->wParam, m->lParam);
            return true;
        case WM_MULTIPAGE_CLOSED:
            OnMultiPageClosed(m->wParam, m->lParam);
            return true;
        case WM_THUMBNAIL_CLICK:
            OnThumbnailClick(m->wParam, m->lParam);
            return true;
        default:
            return true;  // a message of a command not built yet
        }
    }
    return QDialog::event(e);
}

void CLumicorDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // The layout has placed the controls; the displays follow the placeholder.
    const QRect r = Control(IDC_PREVIEW)->geometry();
    // The right and bottom edges are exclusive, as in a Windows RECT, whereas QRect::right() is
    // one less. A preview at left 140 with width 726 gives 866, where right() would say 865. The
    // preview is a direct child of the window, so its geometry is already in window coordinates.
    previewRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    // previewRect is updated at once even if the displays have to wait. The kept command reads
    // DeviceMode when it runs, so a mode changed in the meantime is the one shown.
    if (!WhenNoStill([this] { ShowMode(settings.DeviceMode); }))
        ShowMode(settings.DeviceMode);
}

// Later steps paint over earlier ones: the background, the group areas, then the tiles and the
// logo. Child widgets draw themselves on top afterwards.
void CLumicorDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(kWindowColour));
    for (int id : {IDC_GROUP_VIDEO, IDC_GROUP_NAMING, IDC_GROUP_TRIM, IDC_GROUP_COLOR}) {
        QWidget* box = Control(id);
        // The group boxes live inside the panel, so their corner is mapped to window coordinates
        // before the fill; their own position would put the colour in the wrong place.
        if (box && box->isVisible())
            p.fillRect(QRect(box->mapTo(this, QPoint(0, 0)), box->size()), QColor::fromRgb(kGroupColour));
    }
    for (const std::unique_ptr<ThumbnailTile>& tile : tiles)
        tile->Draw(p);
    if (logoTile)
        logoTile->Draw(p);
}

void CLumicorDlg::OnBnClickedExit()
{
    // Closing ends the modal loop in DoModal, which then does the clean-up; nothing is released
    // here.
    close();
}

int CLumicorDlg::DoModal()
{
    // The result is not looked at, so the modal loop is entered even after a failed start-up. On
    // success the loop is also needed to finish the start-up, because its remaining steps run from
    // timers.
    OnInitDialog();
    exec();
    DestroyWindow();
    return 0;
}

void CLumicorDlg::SpeakLanguage(int language)
{
    if (!InstallQtTranslations(language))
        std::fprintf(stderr, "Lumicor: Qt's own texts stay English: no Qt catalogue for language %d\n", language);
}

void CLumicorDlg::RequestQuit()
{
    // Only raises a flag, so the start-up steps under way can return normally; the window is
    // closed once start-up has ended.
    m_quit = true;
}

// Takes the slot by reference so that the window's own pointer becomes null. An empty slot is
// allowed, which lets DestroyWindow pass all three without checking.
void CLumicorDlg::DeleteController(std::shared_ptr<ICameraController>& controller)
{
    // The last reference runs the destructor on this thread; a worker that
    // still holds one ends it later, queued back here.
    controller.reset();
}

