// Display modes: which cameras the preview area shows and how they share it.
// A mode routine may run again while its mode stands (after every resize):
// it stops nothing it shows, places the displays again and runs the cameras
// again, which a running camera answers at once.
#include "app/ui/window/LumicorDlg.h"

#include "foundation/CaptureNames.h"

namespace {

// The small boxes of the two- and three-camera modes, and where the
// document display starts below the preview's top.
constexpr int kBoxWidth = 150;
// One less than kDocumentBelow, so a box ends a pixel row above the document display. With the
// preview's top at 100, the box takes rows 100 to 238 and the document starts at 240, leaving row
// 239 free.
constexpr int kBoxHeight = 139;
constexpr int kDocumentBelow = 140;

} // namespace

// A null camera is accepted, so the mode routines can pass the controllers they don't show without
// asking whether those exist.
void CLumicorDlg::StopAndHide(ICameraController* camera)
{
    if (!camera)
        return;
    camera->Stop();
    if (camera->HasDisplay())
        camera->ShowDisplay(false);
}

void CLumicorDlg::Place(ICameraController* camera, const RECT& rect)
{
    if (!camera)
        return;
    camera->SetDisplayRect(rect);
    camera->MoveVideoWindow();
}

// The camera must not be null here, as it is asked for its size before UpdatePreviewWatermark
// makes its own check. The mode routines call this last, once the camera runs and its place is
// set.
void CLumicorDlg::RefreshWatermark(ICameraController* camera)
{
    // Centred in the picture as shown and saved: a turned view shows the
    // camera's height across.
    int width = 0, height = 0;
    camera->GetShownFrameSize(&width, &height);
    UpdatePreviewWatermark(camera, {0, 0, width, height});
}

void CLumicorDlg::SetModeExposureControls(int mode)
{
    // Only a document camera that reports an exposure range has any: the
    // controls of one without stay off, whatever the mode.
    switch (mode) {
    case 0:
        // As at start-up: the slider works while exposure is set by hand.
        EnableControl(IDC_EXPOSURE_SLIDER, m_exposureRange && !settings.AutoExposure);
        EnableControl(IDC_AUTO_EXPOSURE, m_exposureRange);
        break;
    case 1:
    case 2:
    case 5:
        EnableControl(IDC_EXPOSURE_SLIDER, false);
        EnableControl(IDC_AUTO_EXPOSURE, false);
        break;
    // Modes 3, 4 and 6, which show the document camera along with others. Here the slider depends
    // on the range alone and not on AutoExposure as in mode 0.
    default:
        EnableControl(IDC_EXPOSURE_SLIDER, m_exposureRange);
        EnableControl(IDC_AUTO_EXPOSURE, m_exposureRange);
        break;
    }
}

// The shared routine of modes 0, 1 and 2. DeviceMode is written only after the camera runs and is
// placed, so a false result leaves the old mode number standing, although the other two cameras
// may already be stopped and hidden.
bool CLumicorDlg::ShowSingle(std::shared_ptr<ICameraController>& shown, int mode, ICameraController* other1,
                             ICameraController* other2)
{
    if (!shown)
        return false;
    StopAndHide(other1);
    StopAndHide(other2);
    if (!shown->Run() || !shown->HasDisplay())
        return false;
    shown->ShowDisplay(true);
    // Modes 3 and 4 may have left a second camera's box open inside the document display, and mode
    // 0 shows the document alone.
    if (mode == 0)
        shown->CloseSecondVideo();
    Place(shown.get(), previewRect);
    // docDisplayRect follows the document display only. Modes 1, 2 and 5 leave it at its last
    // value.
    if (mode == 0)
        docDisplayRect = previewRect;
    settings.DeviceMode = mode;
    SetModeExposureControls(mode);
    RefreshWatermark(shown.get());
    return true;
}

bool CLumicorDlg::ShowDocumentCamera()
{
    return ShowSingle(docCamera, 0, portraitCamera.get(), additionalCamera.get());
}

bool CLumicorDlg::ShowPortraitCamera()
{
    return ShowSingle(portraitCamera, 1, docCamera.get(), additionalCamera.get());
}

bool CLumicorDlg::ShowAdditionalCamera()
{
    return ShowSingle(additionalCamera, 2, docCamera.get(), portraitCamera.get());
}

// The shared routine of modes 3 and 4, which differ only in which camera is second and which is
// stopped as third. secondSlot must describe the same device as second, because the one-image
// layout opens it by the slot's Vid and Pid instead of through its controller.
bool CLumicorDlg::ShowDocumentAndSecond(int mode, ICameraController* second, ICameraController* third,
                                        const CameraSettings& secondSlot)
{
    if (!docCamera || !second)
        return false;
    StopAndHide(third);
    const RECT& p = previewRect;
    if (settings.TwoImagesInOne) {
        // The second camera is opened again as the document display's box;
        // its own controller stays stopped.
        if (!second->Stop() || !second->HasDisplay())
            return false;
        second->ShowDisplay(false);
        if (!docCamera->Run() || !docCamera->HasDisplay())
            return false;
        docCamera->ShowDisplay(true);
        Place(docCamera.get(), p);
        docDisplayRect = p;
        // Zero is success here, unlike the true of Run and Stop. The rectangle passes the slot's
        // frame size, with its origin at 0, 0.
        if (docCamera->ShowSecondVideo(secondSlot.Vid, secondSlot.Pid,
                                       {0, 0, secondSlot.FrameWidth, secondSlot.FrameHeight}) != 0)
            return false;
    } else {
        // For a preview of 0, 0, 800, 600 the document gets 0, 140, 800, 600 and the second camera
        // the top right corner, 650, 0, 800, 139.
        const RECT documentRect{p.left, p.top + kDocumentBelow, p.right, p.bottom};
        Place(docCamera.get(), documentRect);
        docDisplayRect = documentRect;
        Place(second, {p.right - kBoxWidth, p.top, p.right, p.top + kBoxHeight});
        for (ICameraController* camera : {docCamera.get(), second})
            if (camera->HasDisplay())
                camera->ShowDisplay(true);
        if (!docCamera->Run() || !second->Run())
            return false;
    }
    settings.DeviceMode = mode;
    SetModeExposureControls(mode);
    RefreshWatermark(docCamera.get());
    return true;
}

bool CLumicorDlg::ShowDocumentAndPortrait()
{
    return ShowDocumentAndSecond(3, portraitCamera.get(), additionalCamera.get(), settings.PortraitCamera);
}

bool CLumicorDlg::ShowDocumentAndAdditional()
{
    return ShowDocumentAndSecond(4, additionalCamera.get(), portraitCamera.get(), settings.AdditionalCamera);
}

bool CLumicorDlg::ShowPortraitAndAdditional()
{
    if (!portraitCamera || !additionalCamera)
        return false;
    StopAndHide(docCamera.get());
    const RECT& p = previewRect;
    // Integer division drops an odd column at the right. A preview 800 wide and 600 high gives w =
    // 400, h = 300 and y = 150 from a top of 0, so the portrait box is 400, 150, 800, 451 and the
    // additional one 1, 151, 399, 449.
    const int w = (p.right - p.left) / 2;
    const int h = (3 * w) / 4;
    const int y = p.top + ((p.bottom - p.top) - h) / 2;
    // Two 4:3 boxes side by side: the portrait camera right, the additional
    // camera left and a pixel smaller all round.
    Place(portraitCamera.get(), {p.left + w, y, p.left + 2 * w, y + h + 1});
    Place(additionalCamera.get(), {p.left + 1, y + 1, p.left + w - 1, y + h - 1});
    for (ICameraController* camera : {portraitCamera.get(), additionalCamera.get()})
        if (camera->HasDisplay())
            camera->ShowDisplay(true);
    if (!portraitCamera->Run() || !additionalCamera->Run())
        return false;
    settings.DeviceMode = 5;
    SetModeExposureControls(5);
    RefreshWatermark(portraitCamera.get());
    return true;
}

bool CLumicorDlg::ShowAllCameras()
{
    if (!docCamera || !portraitCamera || !additionalCamera)
        return false;
    const RECT& p = previewRect;
    // Closed before the cameras run, since the box may still show a camera that is about to run
    // under its own controller.
    docCamera->CloseSecondVideo();
    const RECT documentRect{p.left, p.top + kDocumentBelow, p.right, p.bottom};
    Place(docCamera.get(), documentRect);
    docDisplayRect = documentRect;
    portraitCamera->CloseSecondVideo();
    Place(portraitCamera.get(), {p.right - kBoxWidth, p.top, p.right, p.top + kBoxHeight});
    Place(additionalCamera.get(), {p.left, p.top, p.left + kBoxWidth, p.top + kBoxHeight});
    for (ICameraController* camera : {docCamera.get(), portraitCamera.get(), additionalCamera.get()})
        if (camera->HasDisplay())
            camera->ShowDisplay(true);
    for (ICameraController* camera : {docCamera.get(), portraitCamera.get(), additionalCamera.get()})
        if (!camera->Run())
            return false;
    settings.DeviceMode = 6;
    SetModeExposureControls(6);
    RefreshWatermark(docCamera.get());
    return true;
}

// False means either an unknown number or a mode that could not be shown. The switch button takes
// both as a reason to try the next number.
bool CLumicorDlg::ShowMode(int mode)
{
    switch (mode) {
    case 0:
        return ShowDocumentCamera();
    case 1:
        return ShowPortraitCamera();
    case 2:
        return ShowAdditionalCamera();
    case 3:
        return ShowDocumentAndPortrait();
    case 4:
        return ShowDocumentAndAdditional();
    case 5:
        return ShowPortraitAndAdditional();
    case 6:
        return ShowAllCameras();
    default:
        return false;
    }
}

void CLumicorDlg::OnBnClickedSwitch()
{
    // The lambda enters this handler again from the start, so the current mode is read only by the
    // call that gets past this point.
    if (WhenNoStill([this] { OnBnClickedSwitch(); }))
        return;
    const int from = settings.DeviceMode;
    bool shown = false;
    // Modes that lack a camera fail and are passed over. From mode 0 with no portrait camera, 1
    // fails and 2 is tried. From mode 6 the loop does not run at all, and the single cameras below
    // close the circle.
    for (int mode = from + 1; mode <= 6 && !shown; ++mode)
        shown = ShowMode(mode);
    if (!shown) {
        // Back to the first single camera that discovery found and that runs.
        if (settings.DocCamera.DeviceType != -1)
            shown = ShowDocumentCamera();
        if (!shown && settings.PortraitCamera.DeviceType != -1)
            shown = ShowPortraitCamera();
        if (!shown && settings.AdditionalCamera.DeviceType != -1)
            ShowAdditionalCamera();
    }
    UpdateTrimButtons();
}

void CLumicorDlg::UpdateTrimButtons()
{
    // Every button is first enabled and unchecked, because the mode left behind may have disabled
    // some. The cases below then only take away or check.
    for (int id : {IDC_AUTO_TRIM, IDC_CUSTOM_TRIM, IDC_NO_TRIM}) {
        CheckControl(id, false);
        EnableControl(id, true);
    }
    RECT selection;
    switch (settings.DeviceMode) {
    case 0:
    case 3:
    case 4:
    case 6:
        EnableControl(IDC_AUTO_TRIM, true);
        // Automatic trimming is asked first and wins over a selection. Without a document camera
        // both tests fail, and no trimming is checked.
        if (docCamera && docCamera->AutoCut()) {
            settings.CUTPAGETYPE = 1;
            CheckControl(IDC_AUTO_TRIM, true);
        } else if (docCamera && docCamera->GetSelectionRect(&selection)) {
            settings.CUTPAGETYPE = 2;
            CheckControl(IDC_CUSTOM_TRIM, true);
        } else {
            settings.CUTPAGETYPE = 0;
            CheckControl(IDC_NO_TRIM, true);
        }
        break;
    case 1:
    case 2: {
        EnableControl(IDC_AUTO_TRIM, false);
        ICameraController* camera = settings.DeviceMode == 1 ? portraitCamera.get() : additionalCamera.get();
        // A missing camera counts as having no selection. CUTPAGETYPE is left as it was in these
        // modes.
        CheckControl(camera && camera->GetSelectionRect(&selection) ? IDC_CUSTOM_TRIM : IDC_NO_TRIM, true);
        break;
    }
    case 5:
        for (int id : {IDC_NO_TRIM, IDC_AUTO_TRIM, IDC_CUSTOM_TRIM})
            EnableControl(id, false);
        break;
    default:
        break;
    }
}

void CLumicorDlg::UpdatePreviewWatermark(ICameraController* camera, RECT frame)
{
    if (!camera)
        return;
    // With no kind of mark chosen, or the preview mark switched off, the call clears a mark set
    // earlier. It can therefore be made after any change of the settings.
    if ((!settings.DateMark && !settings.Custom && !settings.Verification) || !settings.WaterMarkPreview) {
        if (camera->HasDisplay())
            camera->RemoveWaterMark();
        return;
    }
    // Must come before WaterMarkText is copied into the parameters below.
    PrepareWaterMarkText(settings);
    WaterMarkParams params;
    params.Color = static_cast<COLORREF>(settings.WaterMarkColor);
    // The date alone gives 2, the date with custom text or verification gives 3, and either of
    // those without the date gives 0. Zero never stands for no mark at all, since that case has
    // returned above.
    params.Mode = !settings.DateMark ? 0 : (settings.Custom || settings.Verification) ? 3 : 2;
    params.Left = frame.left;
    params.Top = frame.top;
    params.Right = frame.right;
    params.Bottom = frame.bottom;
    params.Text = settings.WaterMarkText;
    params.Transparency = settings.WaterMarkTransparency;
    params.Size = settings.WaterMarkSize;
    params.Angle = 0.0f;
    camera->SetWaterMark(params);
}
