// Start-up of the main window: from the branding to the first live picture,
// then the camera's settling in timers, then the controls' saved state.
#include <QCoreApplication>
#include <QDate>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <QTimer>

#include "app/BrandInfo.h"
#include "app/CameraModels.h"
#include "app/KilledRecordings.h"
#include "app/ui/controls/FxButton.h"
#include "app/ui/controls/MyComboBox.h"
#include "app/ui/dialogs/RecordingTexts.h"
#include "app/ui/dialogs/SplashDlg.h"
#include "app/ui/window/LanguageTexts.h"
#include "app/ui/window/LumicorDlg.h"
#include "app/WorkFolder.h"
#include "camera/VideoBaseClass.h"
#include "foundation/CaptureNames.h"
#include "foundation/SettingsFile.h"
#include "imaging/ui/ThumbnailTile.h"
#include "platform/LocalMessage.h"
#include "platform/Notifier.h"

namespace {

// The caption: brand, product and the fixed version.
constexpr const wchar_t* kBrandName = L"Norvale";
constexpr const wchar_t* kProductName = L"Clearshot";
constexpr int kVersion[4] = {1, 0, 3, 0};

constexpr const wchar_t* kCameraServerTitle = L"CorvilServer";

// The 0AC8:3421 camera's size when it refuses every other set-up.
constexpr int kFallbackWidth = 2048;
constexpr int kFallbackHeight = 1536;

// The focus nudge of models 5 and 6: the wait after the default value, and
// how far above the range automatic focus is asked for.
constexpr int kFocusDefaultWaitMs = 500;
// With a focus range that ends at 250, for example, the nudge sends 260.
constexpr int kFocusAutoAbove = 10;

// Tile strip and logo (client pixels).
constexpr int kStripTop = 75;
constexpr RECT kLogoRect{5, 10, 135, 65};
constexpr QSize kLogoSize(129, 55);

// Pictures of the five symbol buttons, pressed and hovered included.
struct FixedPictures {
    // Control id, then the picture numbers in the order SetBitmaps takes them: normal, pressed,
    // hover.
    int control;
    int normal;
    int pressed;
    int hover;
};

// The document camera's settle time: half its width in milliseconds.
int SettleMs(const SettingsRecord& s)
{
    // A width of 2048 gives 1024 ms. A width that is zero or negative gives 0, so a timer never
    // gets a negative interval.
    return s.DocCamera.FrameWidth > 0 ? s.DocCamera.FrameWidth / 2 : 0;
}

} // namespace

// Runs the blocking part of the start and returns while the rest still waits in timers. On
// success, EndStartup is reached later through FinishStartup; on failure it is called here, so
// startupFinished is emitted on both paths.
bool CLumicorDlg::OnInitDialog()
{
    m_startupRunning = true;
    CBrandInfo brand;
    if (!StartupToFirstPicture(brand)) {
        EndStartup();
        return false;
    }
    // Step 23 on: the placeholders go, the camera settles in timers.
    for (int id : {IDC_PREVIEW, IDC_STATIC_HIDDEN1, IDC_STATIC_HIDDEN2})
        Control(id)->hide();
    ConfigureSkinnedButtons();
    CreateTiles(brand);
    // Just sets timers or the first focus value and returns; the saved control state is not
    // restored yet when this method returns true.
    FocusNudgeThenSettle();
    return true;
}

// Fills the camera slots in the settings and returns false when none of the three holds a device.
// One found camera of any kind is enough to go on.
bool CLumicorDlg::DiscoverCameras()
{
    // Discovery fills the three slots.
    CameraSettings& doc = settings.DocCamera;
    CameraSettings& por = settings.PortraitCamera;
    CameraSettings& adv = settings.AdditionalCamera;
    IVideoDevice& device = *videoDevice;
    if (device.FindDOCDevice(doc.DeviceType, doc.Vid, doc.Pid, doc.DeviceName) != 0)
        doc.DiscoveryTuning = -5;
    if (device.FindPORDevice(por.DeviceType, por.Vid, por.Pid) != 0)
        por.DiscoveryTuning = -5;
    if (device.FindADVDevice(adv.DeviceType, adv.Vid, adv.Pid) != 0)
        adv.DiscoveryTuning = -5;
    // The test for -1 comes first, so an empty slot is never asked about MJPG and simply gets
    // false.
    for (CameraSettings* slot : {&doc, &por, &adv})
        slot->SupportsMjpg = slot->DeviceType != -1 && device.CameraSupportsMjpg(slot->Vid, slot->Pid);

    // The message texts are already loaded in the chosen language, because StartupToFirstPicture
    // reads them before it calls this method.
    if (doc.DeviceType == -1 && por.DeviceType == -1 && adv.DeviceType == -1) {
        platform::ShowMessage(messageTexts.noMatchingCamera, messageTexts.errorCaption, MB_OK);
        RequestQuit();
        return false;
    }

    IdentifyDocumentCameraModel(settings);
    device.GetDOCResolutionList(doc.DeviceType, doc.Vid, doc.Pid, doc.SupportsMjpg);

    // One bad dimension is enough to ask for the default: a saved 2048 x 0 is treated like no size
    // at all. A saved size with both values positive is kept.
    if (doc.FrameWidth <= 0 || doc.FrameHeight <= 0)
        device.GetDefaultDOCResolution(doc.DeviceType, doc.Vid, doc.Pid, doc.FrameWidth, doc.FrameHeight, doc.XDpi,
                                       doc.YDpi);
    for (CameraSettings* slot : {&por, &adv})
        if (slot->FrameWidth <= 0 || slot->FrameHeight <= 0)
            device.GetDefaultResolution(slot->DeviceType, slot->Vid, slot->Pid, slot->FrameWidth, slot->FrameHeight);
    return true;
}

// Brings the saved naming state into the members and controls; SaveNamingState is the way back.
// Prefix and counter are enabled for naming type 0, the same rule as in SetNamingType.
void CLumicorDlg::LoadNamingControls()
{
    namingType = settings.TypeofImageName;
    // The counter is unsigned, so a negative INDEX is raised to 0 first; -1 would otherwise turn
    // into 4294967295.
    counter = static_cast<unsigned>(std::max(0, settings.INDEX));
    EnableControl(IDC_PREFIX_COMBO, settings.TypeofImageName == 0);
    EnableControl(IDC_COUNTER, settings.TypeofImageName == 0);

    std::vector<std::wstring> prefixes;
    // The result is not checked, so entries read before a malformed spot still count: "A|B||C"
    // yields A and B, and an empty list yields none.
    FillPrefixList(settings.PRECHOOSE, prefixes);
    prefixes.push_back(L"...");
    for (const std::wstring& prefix : prefixes) {
        prefixCombo->addItem(QString::fromStdWString(prefix));
        // Filled in step with the visible entries, so the same index fits both lists, the closing
        // "..." included.
        prefixCombo->items.push_back(prefix);
    }
    // MatchFixedString ignores case. A saved prefix that is not in the list gives -1, which leaves
    // the box without a selection.
    const int found = prefixCombo->findText(QString::fromStdWString(settings.PREFIX), Qt::MatchFixedString);
    prefixCombo->setCurrentIndex(found);
    // Takes the saved text and not the selected entry, so a prefix missing from the list is still
    // there when SaveNamingState writes current back.
    prefixCombo->current = settings.PREFIX;
    CMyComboBox::lastPrefixIndex = found;
    m_namingLoaded = true;
}

// The steps build on each other: the settings give the language and the camera slots, discovery
// completes the slots, and the cameras draw into the rectangle measured from the placeholder. On
// false the caller ends the start.
bool CLumicorDlg::StartupToFirstPicture(CBrandInfo& brand)
{
    setWindowIcon(icon);

    // A failed load requests the quit but does not leave the method; the following steps still
    // run, and EndStartup looks at m_quit at the end.
    if (brand.Load(m_services.moduleFolder + L"data.dat") == -1)
        RequestQuit();

    setWindowTitle(QString::fromWCharArray(L"%1%2 (Ver%3.%4.%5.%6)")
                       .arg(QString::fromWCharArray(kBrandName), QString::fromWCharArray(kProductName))
                       .arg(kVersion[0])
                       .arg(kVersion[1])
                       .arg(kVersion[2])
                       .arg(kVersion[3]));

    // Must come first: language, recovered recordings, cameras and naming all read the settings.
    // Its result is not used, so a folder that can't be created does not stop the start here.
    LoadConfiguration();
    LoadMessageTexts(settings.Language, messageTexts);
    SpeakLanguage(settings.Language);
    TellRecoveredRecordings();

    if (!DiscoverCameras())
        return false;

    m_splash = CSplashDlg::Create(brand, this);
    // Create may return nothing; the start then goes on without a splash window.
    if (m_splash) {
        m_splash->show();
        m_splash->repaint();
        // Painted before the cameras start, which keeps this thread a while.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    auto* copyright = static_cast<QLabel*>(Control(IDC_COPYRIGHT));
    if (brand.copyrightVisible) {
        if (!brand.copyrightLine.isEmpty()) {
            copyrightText = brand.copyrightLine.toStdWString();
            copyright->setText(brand.copyrightLine);
        }
    } else {
        copyright->hide();
    }

    LoadNamingControls();

    // A missing work folder is reported, but it does not end the start.
    if (CreateWorkFolder().empty())
        platform::ShowMessage(messageTexts.workingFolder, L"", MB_OK | MB_ICONWARNING);

    // Forces the pending layout to be calculated now; without it the placeholder's geometry could
    // still be the one from before the layout ran.
    layout()->activate();
    const QRect placeholder = Control(IDC_PREVIEW)->geometry();
    // Right and bottom are calculated from the size because QRect::right() is one less than left +
    // width. For left 140 and width 800 the RECT needs 940, while right() gives 939.
    previewRect = {placeholder.left(), placeholder.top(), placeholder.left() + placeholder.width(),
                   placeholder.top() + placeholder.height()};

    const platform::LocalSendResult server =
        platform::SendLocalMessage(kCameraServerTitle, WM_QUERY_CAMERA_SERVER, 0, 0, m_services.serverBound);
    // No server window means the cameras are free. If the window exists, only the answer
    // kCameraServerFree lets the start go on; silence counts as busy.
    if (server.windowFound && !(server.answered && server.result == kCameraServerFree)) {
        platform::ShowMessage(messageTexts.cameraBusy, L"", MB_OK | MB_ICONWARNING);
        RequestQuit();
        return false;
    }

    const CameraSettings& doc = settings.DocCamera;
    const CameraSettings& por = settings.PortraitCamera;
    const CameraSettings& adv = settings.AdditionalCamera;
    ProbeDeviceFlags(settings, *videoDevice);
    SetUpDocumentCamera();
    if (doc.DeviceType != 100)
        docDisplayRect = previewRect;
    // The portrait slot's type decides for both side cameras; with type 100 there, neither of them
    // is set up here.
    if (por.DeviceType != 100) {
        portraitCamera = SetUpSideCamera(por);
        additionalCamera = SetUpSideCamera(adv);
    }

    // The first camera that can be shown wins, in the order document, portrait, additional; the
    // later ones are then not tried. The message appears when all three fail.
    if (!ShowDocumentCamera() && !ShowPortraitCamera() && !ShowAdditionalCamera()) {
        platform::ShowMessage(messageTexts.noCamera, L"", MB_OK | MB_ICONWARNING);
        RequestQuit();
        return false;
    }
    return true;
}

// Creates docCamera and tries to start its picture, with up to three attempts for a USB camera.
// Callers must allow for docCamera being null afterwards, and DeviceMode is set to 0 only after a
// successful start.
void CLumicorDlg::SetUpDocumentCamera()
{
    ICameraFactory& factory = *m_services.cameras;
    CameraSettings& doc = settings.DocCamera;
    if (doc.DeviceType == 100) {
        // The camera module names its camera by the address discovery found.
        docCamera = factory.MakeController(kSourceCameraModule);
        if (!docCamera)
            return;
        docCamera->SetResolution(doc.FrameWidth, doc.FrameHeight);
        // Unlike the USB branch below, a failed start here drops the controller, so docCamera ends
        // up empty.
        if (SUCCEEDED(docCamera->ShowVideo(this, doc.DeviceName, L"", false, previewRect)))
            settings.DeviceMode = 0;
        else
            DeleteController(docCamera);
        return;
    }

    docCamera = factory.MakeController(kSourceUsbCamera);
    if (!docCamera)
        return;
    // The slot may name a camera that can't be counted under this Vid and Pid; the controller is
    // then given up before any start is tried.
    if (factory.CountDevices(kSourceUsbCamera, doc.Vid, doc.Pid) <= 0) {
        DeleteController(docCamera);
        return;
    }
    docCamera->SetMJPGMode(settings.MJPGMODE == 1 ? 1 : 0);
    // Copies, so that capping the size changes what the camera is asked for and not the size kept
    // in the settings.
    int width = doc.FrameWidth;
    int height = doc.FrameHeight;
    CapDocumentSize(doc.DeviceType, width, height);
    docCamera->SetResolution(width, height);

    HRESULT hr = docCamera->ShowVideo(this, doc.Vid, doc.Pid, settings.CHANNELS, previewRect);
    // This retry clears CHANNELS and StillCapture in the settings, and they stay cleared whether
    // or not the second try succeeds.
    if (FAILED(hr) && settings.CHANNELS) {
        // Without the still path the camera may still run.
        settings.CHANNELS = false;
        settings.StillCapture = false;
        hr = docCamera->ShowVideo(this, doc.Vid, doc.Pid, false, previewRect);
    }
    // Last attempt, for this one model. The fallback size goes into the settings before the result
    // is known, but MJPGMODE is changed only once the picture runs.
    if (FAILED(hr) && doc.IsVid0AC8Pid3421) {
        doc.FrameWidth = kFallbackWidth;
        doc.FrameHeight = kFallbackHeight;
        docCamera->SetResolution(kFallbackWidth, kFallbackHeight);
        docCamera->SetMJPGMode(1);
        hr = docCamera->ShowVideo(this, doc.Vid, doc.Pid, false, previewRect);
        if (SUCCEEDED(hr))
            settings.MJPGMODE = 1;
    }
    if (SUCCEEDED(hr))
        settings.DeviceMode = 0;
    // A camera that failed every try keeps its controller; its mode fails later.

    // Picture defaults: properties the camera sets only by hand start at their default.
    for (long property = VideoProcAmp_Brightness; property <= VideoProcAmp_Gain; ++property) {
        long min = 0, max = 0, step = 0, def = 0, flags = 0;
        // Compares the flags for equality, so a property that also offers automatic control is
        // left as it is, as is one whose range can't be read.
        if (SUCCEEDED(docCamera->GetVideoProcAmpRange(property, &min, &max, &step, &def, &flags)) &&
            flags == PropertyFlags_Manual)
            docCamera->SetVideoProcAmp(property, &def);
    }
}

// Starts the camera once to prove that it works, then returns it stopped and with its display
// hidden. Each failure returns null, and the local controller is released with it.
std::shared_ptr<ICameraController> CLumicorDlg::SetUpSideCamera(const CameraSettings& slot)
{
    if (slot.Vid.empty() || slot.Pid.empty())
        return nullptr;
    ICameraFactory& factory = *m_services.cameras;
    std::shared_ptr<ICameraController> camera = factory.MakeController(kSourceUsbCamera);
    if (!camera || factory.CountDevices(kSourceUsbCamera, slot.Vid, slot.Pid) <= 0)
        return nullptr;
    camera->SetResolution(slot.FrameWidth, slot.FrameHeight);
    // The mode has to be chosen before ShowVideo starts the picture. SetUpDocumentCamera falls
    // back to the same mode for this model.
    if (slot.IsVid0AC8Pid3421)
        camera->SetMJPGMode(1);
    if (FAILED(camera->ShowVideo(this, slot.Vid, slot.Pid, false, previewRect)))
        return nullptr;
    camera->Stop();
    camera->ShowDisplay(false);
    return camera;
}

// Every path ends in SettleThenFinish, so the start completes with or without a camera. At a width
// of 2048, model 5 takes 500 + 1024 + 1024 = 2548 ms, model 6 takes 500 + 1024 = 1524 ms, and
// others 1024 ms.
void CLumicorDlg::FocusNudgeThenSettle()
{
    const int model = settings.DocCamera.DeviceType;
    long min = 0, max = 0, step = 0, def = 0, flags = 0;
    // The order matters: the null test protects the range query, and the query runs only for the
    // two models and fills max for the timer below.
    if (!docCamera || (model != 5 && model != 6) ||
        FAILED(docCamera->GetCameraControlRange(CameraControl_Focus, &min, &max, &step, &def, &flags))) {
        SettleThenFinish();
        return;
    }
    // Default focus, then automatic focus from above the range; model 5
    // keeps what automatic focus found once it had half its width in ms.
    docCamera->SetCameraControl(CameraControl_Focus, def);
    // A weak reference, so a waiting timer does not keep a controller alive that the window has
    // already dropped.
    std::weak_ptr<ICameraController> weak = docCamera;
    // max and model are captured by value because this method has returned long before the timer
    // fires. With this as context, Qt drops the timer once the dialog object is gone.
    QTimer::singleShot(kFocusDefaultWaitMs, this, [this, weak, max, model] {
        if (m_destroyed)
            return;
        // If the camera has gone in the meantime, the focus step is skipped but the chain goes on;
        // otherwise the start would never end.
        if (auto camera = weak.lock())
            camera->SetCameraControl(CameraControl_Focus, max + kFocusAutoAbove);
        if (model != 5) {
            SettleThenFinish();
            return;
        }
        // The interval is calculated here, when the first timer fires, from the width the settings
        // hold at that moment.
        QTimer::singleShot(SettleMs(settings), this, [this, weak] {
            if (m_destroyed)
                return;
            if (auto camera = weak.lock()) {
                long value = 0, valueFlags = 0;
                camera->GetCameraControl(CameraControl_Focus, &value, &valueFlags);
                camera->SetCameraControl(CameraControl_Focus, value);
            }
            SettleThenFinish();
        });
    });
}

// Even with a wait of 0 the timer fires from the event loop, so FinishStartup never runs inside
// OnInitDialog.
void CLumicorDlg::SettleThenFinish()
{
    QTimer::singleShot(SettleMs(settings), this, [this] {
        if (!m_destroyed)
            FinishStartup();
    });
}

// Second half of the start, run once the camera has settled. It replays the saved settings into
// the controls, and the threads and servers that work with that state start after it.
void CLumicorDlg::FinishStartup()
{
    m_splash.reset();

    // Margins are applied when at least one is set and none is negative: 0, 0, 40, 0 is used,
    // while four zeros or a single -1 leave the picture uncut.
    if (docCamera && docCamera->HasDisplay() && (settings.CutLeft || settings.CutTop || settings.CutRight ||
                                                 settings.CutBottom) &&
        settings.CutLeft >= 0 && settings.CutTop >= 0 && settings.CutRight >= 0 && settings.CutBottom >= 0)
        docCamera->SetCutMargins(settings.CutLeft, settings.CutTop, settings.CutRight, settings.CutBottom);

    // Has to run before the switch on CUTPAGETYPE below: without a document camera it sets that
    // value to 0, so no trim handler is called.
    SetUpExposure();
    UpdateData(false);
    StartDeviceMonitor();

    // 2 selects PDF and 1 selects TIF; any other value leaves both boxes unchecked.
    CheckControl(IDC_SAVE_PDF, settings.PDFORTIF == 2);
    CheckControl(IDC_SAVE_TIF, settings.PDFORTIF == 1);

    // The saved rotation is the document camera's; replayed from 0.
    const int rotation = settings.ROTATION;
    settings.ROTATION = 0;
    // Other values, 0 included, turn nothing and leave ROTATION at 0.
    if (rotation == 90 || rotation == 180 || rotation == 270)
        RotateCamera(docCamera.get(), docRotation, rotation);

    switch (settings.CUTPAGETYPE) {
    case 0:
        CheckControl(IDC_NO_TRIM, true);
        break;
    case 1:
        CheckControl(IDC_AUTO_TRIM, true);
        OnBnClickedAutoTrim();
        break;
    case 2:
        CheckControl(IDC_CUSTOM_TRIM, true);
        OnBnClickedCustomTrim();
        break;
    default:
        break;
    }

    if (settings.RECOGNIZE)
        CheckControl(IDC_BARCODE, true);
    if (settings.Merge) {
        CheckControl(IDC_MERGE, true);
        OnBnClickedMergeImage();
    }

    const int colourIds[] = {IDC_COLOR, IDC_GRAY, IDC_BLACK_WHITE, IDC_INVERT};
    // The range test guards the array index; a value of 2, for example, checks IDC_BLACK_WHITE,
    // and a value out of range checks nothing.
    if (settings.COLOR >= 0 && settings.COLOR <= 3)
        CheckControl(colourIds[settings.COLOR], true);

    // Set after the replay above, so during it the trim and merge handlers still find the flag
    // unset.
    m_stateRestored = true;
    // The thread holds the camera weakly; if there is no document camera, it finds none in its
    // first cycle, reports its end and stops.
    if (settings.DOCCHECK)
        StartOrientationThread();
    StartMessageServer();
    EndStartup();
}

// The common end of a failed and a completed start.
void CLumicorDlg::EndStartup()
{
    // Already empty after FinishStartup; needed for a start that failed while the splash was up.
    m_splash.reset();
    // Both flags change before the signal, so a directly connected slot sees the start as done.
    m_startupRunning = false;
    m_startupDone = true;
    emit startupFinished();
    // Queued, so the dialog closes from the event loop after the calling method has returned, not
    // in the middle of OnInitDialog.
    if (m_quit)
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void CLumicorDlg::ConfigureSkinnedButtons()
{
    // All texts are cleared before ApplyLanguageTexts runs; the other way round this loop would
    // wipe what it sets.
    for (int id : kButtonOrder)
        SkinnedButton(id)->SetTexts(QString(), true, QString(), QString(), QString());
    ApplyLanguageTexts(settings.Language, this, QString::fromStdWString(copyrightText));

    static constexpr FixedPictures kFixed[] = {
        {IDC_ROTATE_LEFT, 154, 182, 169}, {IDC_ROTATE_180, 155, 183, 170}, {IDC_ROTATE_RIGHT, 156, 184, 171},
        {IDC_SWITCH, 157, 185, 172},      {IDC_FOCUS, 202, 201, 203},
    };
    // Only the first four get their picture regions from the key colours:
    // the others are set up before their key colours are given.
    const int order[] = {1041, 1003, 1005, 1011, 1008, 1010, 1032, 1081, 1033, 1034, 1023, 1024, 1018, 1083, 1085};
    const QColor face = CFxButton::FaceColour();
    for (int id : order) {
        CFxButton* b = SkinnedButton(id);
        // A button without an entry in the table gets no picture here and goes straight on to its
        // corners and colours.
        for (const FixedPictures& f : kFixed)
            if (f.control == id)
                b->SetBitmaps(f.normal, false, f.pressed, f.hover);
        b->SetCornerSize(8, 8);
        const bool keysFirst = id == 1041 || id == 1003 || id == 1005 || id == 1011;
        if (!keysFirst)
            b->Setup(0xFFFFFFFF, false);
        b->SetColors(Qt::black, face, face, face);
        b->SetBorderWidth(0);
        if (keysFirst)
            b->Setup(0xFFFFFFFF, false);
    }
}

void CLumicorDlg::CreateTiles(const CBrandInfo& brand)
{
    // A height of 675 gives a pitch of 150: the first tile spans 75 to 220 and the second starts
    // at 225, so 5 pixels stay free between tiles. A remainder of the division is left below the
    // strip.
    const int pitch = (height() - kStripTop) / 4;
    tiles.clear();
    for (int i = 0; i < 4; ++i) {
        auto tile = std::make_unique<ThumbnailTile>();
        tile->m_Rect = {5, kStripTop + i * pitch, 135, kStripTop - 5 + (i + 1) * pitch};
        tile->m_Index = i;
        tile->m_NotifyMessage = WM_THUMBNAIL_CLICK;
        tile->m_Owner = this;
        tile->m_Framed = true;
        tile->LoadBitmapResource(IDB_EMPTY_PAGE);
        tiles.push_back(std::move(tile));
    }
    // Sends the same click message as the page tiles; its index of -1 tells it apart from their 0
    // to 3.
    logoTile = std::make_unique<ThumbnailTile>();
    logoTile->m_Rect = kLogoRect;
    logoTile->m_Index = -1;
    logoTile->m_NotifyMessage = WM_THUMBNAIL_CLICK;
    logoTile->m_Owner = this;
    logoTile->m_Framed = false;
    QImage surface(kLogoSize, QImage::Format_RGB888);
    // The format has no alpha channel, so the window colour is laid down first; it shows through a
    // transparent logo and fills the tile when there is none.
    surface.fill(palette().color(QPalette::Window));
    if (!brand.logo.isNull()) {
        QPainter p(&surface);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The logo is stretched to the whole 129 x 55 surface, whatever its own proportions.
        p.drawImage(QRect(QPoint(0, 0), kLogoSize), brand.logo);
    }
    logoTile->SetPicture(surface);
    logoLink = brand.link;
    update();
}

void CLumicorDlg::SetUpExposure()
{
    long min = 0, max = 0, step = 0, def = 0, flags = 0;
    if (!docCamera ||
        FAILED(docCamera->GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags))) {
        // Without a document camera, or one that reports no exposure range,
        // nothing to set: the controls stay off.
        m_exposureRange = false;
        EnableControl(IDC_EXPOSURE_SLIDER, false);
        EnableControl(IDC_AUTO_EXPOSURE, false);
        // A camera that merely lacks an exposure range keeps its saved trim; only a missing camera
        // resets it.
        if (!docCamera)
            settings.CUTPAGETYPE = 0;
        return;
    }
    m_exposureRange = true;
    // Holds until the method returns, so neither setRange nor setValue below reaches the slider's
    // slots.
    const QSignalBlocker quiet(exposureSlider);
    // The range must be set before the value, because the slider clamps its value to the range in
    // force.
    exposureSlider->setRange(static_cast<int>(min), static_cast<int>(max));
    if (settings.AutoExposure) {
        // A value above the range puts the camera in automatic exposure.
        docCamera->SetCameraControl(CameraControl_Exposure, max + 1);
        EnableControl(IDC_EXPOSURE_SLIDER, false);
        CheckControl(IDC_AUTO_EXPOSURE, true);
    } else {
        EnableControl(IDC_EXPOSURE_SLIDER, true);
        docCamera->SetCameraControl(CameraControl_Exposure, settings.Exposure);
        CheckControl(IDC_AUTO_EXPOSURE, false);
    }
    // Keeps the saved number as it is, even where the slider has to clamp it.
    exposureValue = settings.Exposure;
    exposureSlider->setValue(settings.Exposure);
}

// Called after the settings and language are loaded, as it needs both. It stays silent when
// nothing was recovered and otherwise lists the paths one per line in a single message.
void CLumicorDlg::TellRecoveredRecordings()
{
    const std::vector<std::string> kept = RecoverKilledRecordings(settings);
    if (kept.empty())
        return;
    QStringList names;
    for (const std::string& path : kept)
        names << QString::fromStdString(path);
    const QString text = RecordingTextsFor(settings.Language).recoveredAtStart.arg(names.join(QStringLiteral("\r\n")));
    platform::ShowMessage(text.toStdWString(), L"", MB_OK | MB_ICONINFORMATION);
}

// Stops at the first step that fails and returns false; the controls are then not refreshed from
// the members.
bool CLumicorDlg::LoadConfiguration()
{
    if (!EnsureSettingsFile(DefaultSettingsFilePath(), settings))
        return false;
    LoadSettings(settings);
    // No drive letters here: CountLogicalDrives() is 0, nothing is moved.
    if (CountLogicalDrives() == 1)
        SaveSettings(settings);
    // Month and day are padded to two digits and the year to four, so March becomes 03 and folder
    // names sort by day.
    const QDate today = QDate::currentDate();
    const std::wstring date = QStringLiteral("%1%2%3")
                                  .arg(today.year(), 4, 10, QLatin1Char('0'))
                                  .arg(today.month(), 2, 10, QLatin1Char('0'))
                                  .arg(today.day(), 2, 10, QLatin1Char('0'))
                                  .toStdWString();
    settings.CurrentFolder = settings.DATEFOLDER ? settings.FOLDPATH + L"/" + date : settings.FOLDPATH;
    // The base folder is secured before the dated folder inside it. A folder that already exists
    // passes without being created.
    if (!PathExists(settings.FOLDPATH) && !CreateFolderTree(settings.FOLDPATH))
        return false;
    if (!PathExists(settings.CurrentFolder) && !CreateFolderTree(settings.CurrentFolder))
        return false;
    UpdateData(false);
    return true;
}
