// The right panel's camera controls: rotation, exposure, focus, the camera's
// own controls, colour mode and trim mode. Each acts on the camera the
// display mode puts in front and does nothing when that camera is absent.
// What drives a camera waits while a still is being taken (WhenNoStill).
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include "app/ui/window/LumicorDlg.h"
#include "camera/VideoBaseClass.h"
#include "imaging/ui/ShowImageDlg.h"
#include "platform/Notifier.h"

namespace {

// How far above the focus range automatic focus is asked for, and the
// trim modes' detection thresholds.
constexpr long kFocusAutoAbove = 10;
constexpr float kDocumentTrimThreshold = 0.01f;
constexpr float kPictureTrimThreshold = 0.03f;

} // namespace

// Maps the display mode to its camera and, if asked, to the field holding that camera's angle. The
// camera may be null while the angle pointer is set, so callers test the camera; an unknown mode
// gives null for both.
ICameraController* CLumicorDlg::CurrentCamera(int** rotation)
{
    int* r = nullptr;
    ICameraController* camera = nullptr;
    switch (settings.DeviceMode) {
    case 0:
    case 3:
    case 4:
    case 6:
        camera = docCamera.get();
        r = &docRotation;
        break;
    case 1:
    case 5:
        camera = portraitCamera.get();
        r = &portraitRotation;
        break;
    case 2:
        camera = additionalCamera.get();
        r = &additionalRotation;
        break;
    default:
        break;
    }
    if (rotation)
        *rotation = r;
    return camera;
}

void CLumicorDlg::RotateCamera(ICameraController* camera, int& rotation, int step)
{
    if (!camera)
        return;
    // Steps are positive, left being 270 rather than -90, so an angle that starts at zero or above
    // never turns negative: 270 + 180 = 450 becomes 90. The reference writes it back to the
    // camera's own field, so each camera keeps its angle across mode changes.
    rotation = (rotation + step) % 360;
    camera->SetRotation(rotation);
    RefreshWatermark(camera);
}

void CLumicorDlg::Rotate(int step)
{
    int* rotation = nullptr;
    if (ICameraController* camera = CurrentCamera(&rotation))
        RotateCamera(camera, *rotation, step);
}

void CLumicorDlg::OnBnClickedRotateRight()
{
    Rotate(90);
}

void CLumicorDlg::OnBnClickedRotate180()
{
    Rotate(180);
}

void CLumicorDlg::OnBnClickedRotateLeft()
{
    Rotate(270);
}

void CLumicorDlg::OnHScroll()
{
    // True means the call has been put off and must end here. The lambda runs the whole handler
    // again, so camera and slider are then read afresh.
    if (WhenNoStill([this] { OnHScroll(); }))
        return;
    if (!docCamera)
        return;
    if (exposureSlider->value() == exposureValue)
        return;
    long min = 0, max = 0, step = 0, def = 0, flags = 0;
    docCamera->GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags);
    // One step towards the thumb per notification; the thumb comes back to it.
    const int position = exposureSlider->value();
    if (position != exposureValue) {
        // With exposureValue at -6 and the thumb at -3, the camera and the slider both go to -5.
        exposureValue += position > exposureValue ? 1 : -1;
        {
            // Moving the thumb back must not raise another change notification.
            const QSignalBlocker quiet(exposureSlider);
            exposureSlider->setValue(exposureValue);
        }
        docCamera->SetCameraControl(CameraControl_Exposure, exposureValue);
    }
    settings.Exposure = exposureValue;
    UpdateData(false);
}

void CLumicorDlg::OnBnClickedAutoExposure()
{
    if (WhenNoStill([this] { OnBnClickedAutoExposure(); }))
        return;
    if (!docCamera)
        return;
    if (IsChecked(IDC_AUTO_EXPOSURE)) {
        EnableControl(IDC_EXPOSURE_SLIDER, false);
        settings.AutoExposure = true;
        // A value just above the camera's range selects automatic exposure.
        long min = 0, max = 0, step = 0, def = 0, flags = 0;
        if (SUCCEEDED(docCamera->GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags)))
            docCamera->SetCameraControl(CameraControl_Exposure, max + 1);
        return;
    }
    // Leaving automatic takes over the exposure the camera reports at that moment: it goes to the
    // settings, the slider and exposureValue and is sent back as a fixed value, so the picture
    // starts from what automatic had reached.
    settings.AutoExposure = false;
    long value = 0, flags = 0;
    docCamera->GetCameraControl(CameraControl_Exposure, &value, &flags);
    settings.Exposure = static_cast<int>(value);
    {
        const QSignalBlocker quiet(exposureSlider);
        exposureSlider->setValue(settings.Exposure);
    }
    // Must equal the slider's value, or OnHScroll would see a difference and start stepping.
    exposureValue = settings.Exposure;
    UpdateData(false);
    docCamera->SetCameraControl(CameraControl_Exposure, value);
    EnableControl(IDC_EXPOSURE_SLIDER, true);
}

void CLumicorDlg::OnBnClickedAutoFocus()
{
    if (WhenNoStill([this] { OnBnClickedAutoFocus(); }))
        return;
    if (!docCamera || settings.DocCamera.DeviceType != 5)
        return;
    long min = 0, max = 0, step = 0, def = 0, flags = 0;
    if (FAILED(docCamera->GetCameraControlRange(CameraControl_Focus, &min, &max, &step, &def, &flags)))
        return;
    // For a range ending at 250 this asks for 260.
    docCamera->SetCameraControl(CameraControl_Focus, max + kFocusAutoAbove);
    // Automatic focus gets half the camera's width in milliseconds; what it
    // found is then kept by hand. The window stays live meanwhile.
    const int wait = settings.DocCamera.FrameWidth > 0 ? settings.DocCamera.FrameWidth / 2 : 0;
    // The weak pointer lets the camera go away during the wait; keep then does nothing. A
    // 1920-wide frame waits 960 ms.
    std::weak_ptr<ICameraController> weak = docCamera;
    const std::function<void()> keep = [weak] {
        if (auto camera = weak.lock()) {
            long value = 0, valueFlags = 0;
            camera->GetCameraControl(CameraControl_Focus, &value, &valueFlags);
            camera->SetCameraControl(CameraControl_Focus, value);
        }
    };
    // With the window as context the timer is dropped when the window goes. A still may have begun
    // during the wait, so the check is made again; a put-off keep needs no window, since it
    // captures only the weak pointer.
    QTimer::singleShot(wait, this, [this, keep] {
        if (!WhenNoStill(keep))
            keep();
    });
}

// Opens the property pages of the mode's cameras. Modes 1 and 5 take both the portrait and the
// additional one, which is why CurrentCamera is not enough here. With no camera present it ends
// silently; if none of those present has a page, a message says so.
void CLumicorDlg::OnBnClickedVideoParam()
{
    if (WhenNoStill([this] { OnBnClickedVideoParam(); }))
        return;
    const int mode = settings.DeviceMode;
    const bool document = mode == 0 || mode == 3 || mode == 4 || mode == 6;
    std::vector<ICameraController*> cameras;
    if (document)
        cameras = {docCamera.get()};
    else if (mode == 1 || mode == 5)
        cameras = {portraitCamera.get(), additionalCamera.get()};
    else if (mode == 2)
        cameras = {additionalCamera.get()};
    // Null entries go first because the next filter calls each remaining camera.
    std::erase(cameras, nullptr);
    if (cameras.empty())
        return;
    std::erase_if(cameras, [](ICameraController* c) { return !c->HasMainSource() || !c->HasFilterPropertyPage(); });
    if (cameras.empty()) {
        // Nothing to show: the camera's settings stay exactly as they are.
        platform::ShowMessage(messageTexts.noPropertyPages, L"", MB_OK | MB_ICONINFORMATION);
        return;
    }
    for (ICameraController* camera : cameras)
        camera->ShowFilterPropertyPage(this);
    // Only the document camera's exposure is tied to the slider. In these modes the list held
    // docCamera alone, so getting this far means it was present.
    if (!document)
        return;
    // The page may have changed the exposure: the controls follow the camera.
    long value = 0, flags = 0;
    if (FAILED(docCamera->GetCameraControl(CameraControl_Exposure, &value, &flags)))
        return;
    settings.AutoExposure = flags == PropertyFlags_Auto;
    EnableControl(IDC_EXPOSURE_SLIDER, !settings.AutoExposure);
    CheckControl(IDC_AUTO_EXPOSURE, settings.AutoExposure);
    settings.Exposure = static_cast<int>(value);
    exposureValue = settings.Exposure;
    {
        const QSignalBlocker quiet(exposureSlider);
        exposureSlider->setValue(settings.Exposure);
    }
    UpdateData(false);
}

void CLumicorDlg::OnShowPinProperties()
{
    if (WhenNoStill([this] { OnShowPinProperties(); }))
        return;
    if (docCamera && docCamera->HasMainSource())
        docCamera->ShowPinPropertyPage(this);
}

void CLumicorDlg::SetColorMode(int color)
{
    // The merge dialog works from its own m_Settings, so an existing one is given the settings
    // again with each change.
    settings.COLOR = color;
    if (mergeDlg)
        mergeDlg->m_Settings = settings;
}

void CLumicorDlg::OnBnClickedColor()
{
    UpdateData(true);
    SetColorMode(0);
}

void CLumicorDlg::OnBnClickedGray()
{
    UpdateData(true);
    SetColorMode(1);
}

void CLumicorDlg::OnBnClickedBlackWhite()
{
    SetColorMode(2);
}

void CLumicorDlg::OnBnClickedInvert()
{
    SetColorMode(3);
}

void CLumicorDlg::OnBnClickedNoTrim()
{
    // The choice is stored before the camera is looked up, so it holds even when no camera is
    // present.
    if (IsChecked(IDC_NO_TRIM))
        settings.CUTPAGETYPE = 0;
    ICameraController* camera = CurrentCamera();
    if (!camera)
        return;
    camera->ShowTrackRectangle(false);
    camera->EnableAutoCut(false, false, kPictureTrimThreshold);
    camera->SetAutoCut(false);
}

void CLumicorDlg::OnBnClickedAutoTrim()
{
    if (IsChecked(IDC_AUTO_TRIM))
        settings.CUTPAGETYPE = 1;
    ICameraController* camera = CurrentCamera();
    if (!camera)
        return;
    camera->ShowTrackRectangle(false);
    // The document camera alone gets the lower threshold, 0.01 against 0.03, and the ISMUTICUTPAGE
    // setting; the others pass false.
    if (camera == docCamera.get())
        camera->EnableAutoCut(true, settings.ISMUTICUTPAGE, kDocumentTrimThreshold);
    else
        camera->EnableAutoCut(true, false, kPictureTrimThreshold);
    camera->ShowTrackRectangle(false);
    camera->SetAutoCut(true);
}

void CLumicorDlg::OnBnClickedCustomTrim()
{
    if (!docCamera)
        return;
    if (IsChecked(IDC_CUSTOM_TRIM))
        settings.CUTPAGETYPE = 2;
    ICameraController* camera = CurrentCamera();
    if (!camera)
        return;
    // Automatic trimming is switched off before the rectangle appears, so the two modes do not run
    // together.
    camera->EnableAutoCut(false, false, kPictureTrimThreshold);
    camera->SetAutoCut(false);
    camera->EnableAutoCut(false, false, kPictureTrimThreshold);
    camera->ShowTrackRectangle(true);
}
