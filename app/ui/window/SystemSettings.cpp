// The main window's settings command, its DPI calibration and the reaction
// to a camera plugged in or pulled out.
#include <cstdio>

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QSlider>

#include <opencv2/imgproc.hpp>

#include "app/CameraModels.h"
#include "app/DpiCalibration.h"
#include "app/ui/settings/SystemInfoDialog.h"
#include "app/ui/window/LanguageTexts.h"
#include "app/ui/window/LumicorDlg.h"
#include "camera/discovery/DeviceMonitor.h"
#include "camera/VideoBaseClass.h"
#include "foundation/SettingsFile.h"
#include "imaging/detection/FrameChecks.h"
#include "platform/Notifier.h"

namespace {

// The still size a document camera set up again after a device change previews at.
constexpr int kStillPreviewWidth = 1280;
constexpr int kStillPreviewHeight = 960;

// The scale within which a calibration picture is taken as it is.
constexpr double kScaleTolerance = 0.001;

bool ShowsDocumentCamera(int mode)
{
    return mode == 0 || mode == 3 || mode == 4 || mode == 6;
}

} // namespace

void CLumicorDlg::OnBnClickedSystemParam()
{
    if (WhenNoStill([this] { OnBnClickedSystemParam(); }))
        return;
    ShowSystemSettings();
}

void CLumicorDlg::ShowSystemSettings()
{
    SettingsPageServices services = m_services.settingsPages;
    services.calibrateDpi = [this] { CalibrateDpi(); };
    CSystemInfoDialog dialog(this, services);
    dialog.settings = settings;
    // The sheet opens on the image page, whichever tab was confirmed last.
    dialog.settings.SettingsPageIndex = 0;
    if (dialog.DoModal() != IDOK)
        return;

    const SettingsRecord old = settings;
    settings = dialog.settings;
    // Only a calibration of this run replaces the stored reference DPI.
    if (calibratedDpi > 0.0f)
        settings.REFDPI = calibratedDpi;
    LoadMessageTexts(settings.Language, messageTexts);

    // A device change inside the dialog's loop may have dropped a camera:
    // each step asks for its controller again.
    if (ShowsDocumentCamera(settings.DeviceMode)) {
        if (videoDevice)
            ProbeDeviceFlags(settings, *videoDevice);
        const bool same = settings.MJPGMODE == old.MJPGMODE && settings.DocCamera.FrameWidth == old.DocCamera.FrameWidth &&
                          settings.DocCamera.FrameHeight == old.DocCamera.FrameHeight &&
                          settings.StillCapture == old.StillCapture;
        if (!same && docCamera) {
            std::shared_ptr<ICameraController> camera = docCamera;
            camera->SetMJPGMode(settings.MJPGMODE == 1);
            int width = settings.DocCamera.FrameWidth;
            int height = settings.DocCamera.FrameHeight;
            CapDocumentSize(settings.DocCamera.DeviceType, width, height);
            camera->SetResolution(width, height);
            if (camera->ShowVideo(this, settings.DocCamera.Vid, settings.DocCamera.Pid, settings.CHANNELS,
                                  docDisplayRect) == S_FALSE)
                return;
            if (!camera->Run()) {
                platform::ShowMessage(messageTexts.documentResolution, L"", MB_OK | MB_ICONERROR);
                return;
            }
            camera->SetRotation(docRotation);
            RefreshWatermark(camera.get());
        }
    }

    if (docCamera && (settings.CutLeft != old.CutLeft || settings.CutTop != old.CutTop ||
                      settings.CutRight != old.CutRight || settings.CutBottom != old.CutBottom) &&
        settings.CutLeft >= 0 && settings.CutTop >= 0 && settings.CutRight >= 0 && settings.CutBottom >= 0)
        docCamera->SetCutMargins(settings.CutLeft, settings.CutTop, settings.CutRight, settings.CutBottom);

    // The portrait or additional camera takes a new size at once.
    auto resize = [this](std::shared_ptr<ICameraController> camera, const CameraSettings& now,
                         const CameraSettings& before, int rotation) {
        if (!camera || (now.FrameWidth == before.FrameWidth && now.FrameHeight == before.FrameHeight))
            return true;
        CheckControl(IDC_CUSTOM_TRIM, false);
        CheckControl(IDC_AUTO_TRIM, false);
        CheckControl(IDC_NO_TRIM, true);
        camera->ShowTrackRectangle(false);
        camera->EnableAutoCut(false, false, 0.03f);
        camera->SetAutoCut(false);
        camera->SetResolution(now.FrameWidth, now.FrameHeight);
        if (!camera->Run()) {
            platform::ShowMessage(messageTexts.portraitResolution, L"", MB_OK | MB_ICONERROR);
            return false;
        }
        camera->SetRotation(rotation);
        RefreshWatermark(camera.get());
        return true;
    };
    if ((settings.DeviceMode == 1 || settings.DeviceMode == 5) &&
        !resize(portraitCamera, settings.PortraitCamera, old.PortraitCamera, portraitRotation))
        return;
    if (settings.DeviceMode == 2 &&
        !resize(additionalCamera, settings.AdditionalCamera, old.AdditionalCamera, additionalRotation))
        return;

    if (settings.Language != old.Language) {
        ApplyLanguageTexts(settings.Language, this, QString::fromStdWString(copyrightText));
        SpeakLanguage(settings.Language);
    }

    // Both are no-ops when the thread already runs or does not.
    if (settings.DOCCHECK)
        StartOrientationThread();
    else
        StopOrientationThread();

    if (settings.CUTPAGETYPE == 1 && docCamera) {
        docCamera->EnableAutoCut(true, settings.ISMUTICUTPAGE, 0.01f);
        docCamera->ShowTrackRectangle(false);
        docCamera->SetAutoCut(true);
    }
    // The watermark object takes the new text, size and colour at once,
    // centred in each shown camera's own frame (a fixed small frame would
    // put it off the picture's corner, in the preview and in captures).
    if (docCamera)
        RefreshWatermark(docCamera.get());
    if (ICameraController* front = CurrentCamera(); front && front != docCamera.get())
        RefreshWatermark(front);

    SaveSettings(settings);

    if (old.TwoImagesInOne && !settings.TwoImagesInOne && docCamera &&
        (settings.DeviceMode == 3 || settings.DeviceMode == 4)) {
        settings.DeviceMode = 0;
        docCamera->CloseSecondVideo();
    }
    UpdateTrimButtons();
}

bool CLumicorDlg::CalibrateDpi()
{
    auto fail = [this] {
        platform::ShowMessage(messageTexts.calibrationFailed, QCoreApplication::applicationName().toStdWString(),
                              MB_OK);
        return false;
    };
    // Our own reference: a device change in the message box's loop may drop the window's.
    std::shared_ptr<ICameraController> camera = docCamera;
    if (!camera)
        return fail();
    cv::Mat image = settings.StillCapture ? TakeStill(camera) : camera->GetFrame();
    if (image.empty())
        return fail();

    // Bring the picture to the configured width; no scale without one.
    double denominator = 0.0;
    if (settings.StillCapture) {
        denominator = std::max(image.rows, image.cols);
    } else {
        int width = 0;
        int height = 0;
        camera->GetCurrentResolution(&width, &height);
        denominator = width;
    }
    const int configured = settings.DocCamera.FrameWidth;
    if (configured > 0 && denominator > 0.0) {
        const double f = configured / denominator;
        if (f > 1.0 + kScaleTolerance || f < 1.0 - kScaleTolerance)
            cv::resize(image, image, cv::Size(), f, f, cv::INTER_LINEAR);
    }

    cv::Mat card;
    if (!CropDetectedDocument(card, kCardMargin, kCardMedianAperture, kCardSobelAperture, kCardScale,
                              kCardMinAreaRatio, image, kCardThresholdFactor))
        return fail();
    const float dpi = DpiFromCard(card.cols, card.rows);
    if (dpi <= 0.0f)
        return fail();
    calibratedDpi = dpi;
    return true;
}

void CLumicorDlg::StartDeviceMonitor()
{
    if (m_deviceMonitor)
        return;
    if (m_services.deviceEvents)
        m_deviceMonitor = std::make_unique<DeviceMonitor>(this, m_services.deviceEvents());
    else
        m_deviceMonitor = std::make_unique<DeviceMonitor>(this);
    if (!m_deviceMonitor->IsRunning())
        std::fprintf(stderr, "Lumicor: no camera hot-plug: %s\n", m_deviceMonitor->Failure().c_str());
}

bool CLumicorDlg::OnDeviceChange()
{
    // The camera module's camera is no V4L2 device: its source notices a loss itself.
    if (settings.DocCamera.DeviceType == 100)
        return true;
    ICameraFactory& factory = *m_services.cameras;
    const CameraSettings& doc = settings.DocCamera;
    if (factory.CountDevices(kSourceUsbCamera, doc.Vid, doc.Pid) == 0 && docCamera) {
        // The continuous-shooting dialog joins its thread as it goes; the
        // other workers hold weak references, so the last one to let go
        // ends a controller (on this thread, queued if need be).
        CloseContinuousShoot();
        DeleteController(docCamera);
        DeleteController(portraitCamera);
        DeleteController(additionalCamera);
        docRotation = portraitRotation = additionalRotation = 0;
        m_exposureRange = false;
        EnableControl(IDC_EXPOSURE_SLIDER, false);
        EnableControl(IDC_AUTO_EXPOSURE, false);
        platform::ShowMessage(messageTexts.pulledOut, L"", MB_OK | MB_ICONERROR);
        return true;
    }
    if (factory.CountDevices(kSourceUsbCamera, doc.Vid, doc.Pid) == 0 || docCamera)
        return true;

    std::shared_ptr<ICameraController> camera = factory.MakeController(kSourceUsbCamera);
    if (!camera)
        return true;
    camera->SetResolution(doc.FrameWidth, doc.FrameHeight);
    camera->SetMJPGMode(settings.MJPGMODE == 1);
    if (settings.StillCapture) {
        camera->SetResolution(kStillPreviewWidth, kStillPreviewHeight);
    } else {
        int width = doc.FrameWidth;
        int height = doc.FrameHeight;
        CapDocumentSize(doc.DeviceType, width, height);
        camera->SetResolution(width, height);
    }
    camera->SetDisplayRect(previewRect);
    if (camera->ShowVideo(this, doc.Vid, doc.Pid, settings.CHANNELS || settings.StillCapture, previewRect) != S_OK)
        return true;  // the next change tries again
    docCamera = camera;
    IdentifyDocumentCameraModel(settings);
    settings.DeviceMode = 0;

    long min = 0, max = 0, step = 0, def = 0, flags = 0, value = 0;
    if (SUCCEEDED(docCamera->GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags)) &&
        SUCCEEDED(docCamera->GetCameraControl(CameraControl_Exposure, &value, &flags))) {
        m_exposureRange = true;
        EnableControl(IDC_AUTO_EXPOSURE, true);
        const bool automatic = flags == 1;
        EnableControl(IDC_EXPOSURE_SLIDER, !automatic);
        CheckControl(IDC_AUTO_EXPOSURE, automatic);
        const QSignalBlocker quiet(exposureSlider);
        exposureSlider->setRange(static_cast<int>(min), static_cast<int>(max));
        exposureSlider->setValue(static_cast<int>(value));
        exposureValue = static_cast<int>(value);
        UpdateData(false);
    }

    auto sideCamera = [&](const CameraSettings& slot) -> std::shared_ptr<ICameraController> {
        if (slot.Vid.empty() || factory.CountDevices(kSourceUsbCamera, slot.Vid, slot.Pid) <= 0)
            return nullptr;
        std::shared_ptr<ICameraController> side = factory.MakeController(kSourceUsbCamera);
        if (!side)
            return nullptr;
        side->SetResolution(slot.FrameWidth, slot.FrameHeight);
        if (side->ShowVideo(this, slot.Vid, slot.Pid, false, previewRect) != S_OK) {
            side->Stop();
            return nullptr;
        }
        side->Stop();
        side->ShowDisplay(false);
        return side;
    };
    portraitCamera = sideCamera(settings.PortraitCamera);
    additionalCamera = sideCamera(settings.AdditionalCamera);

    if (QWidget* hidden = Control(IDC_STATIC_HIDDEN1))
        hidden->setVisible(false);
    CheckControl(IDC_CUSTOM_TRIM, false);
    CheckControl(IDC_AUTO_TRIM, false);
    CheckControl(IDC_NO_TRIM, true);
    if (!docCamera->Run())
        platform::ShowMessage(messageTexts.cameraBusy, L"", MB_OK | MB_ICONERROR);
    settings.CUTPAGETYPE = 0;
    if (QWidget* preview = Control(IDC_PREVIEW))
        preview->setVisible(false);
    return true;
}
