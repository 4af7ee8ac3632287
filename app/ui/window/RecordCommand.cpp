// The record button: one camera's recording through the recording dialog,
// its preview picture into the strip.
#include <QDir>
#include <QTemporaryFile>

#include "app/ui/dialogs/CVideoToFile.h"
#include "app/ui/window/LumicorDlg.h"
#include "foundation/CaptureNames.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/Folders.h"
#include "platform/Notifier.h"

namespace {

// The largest camera size a recording takes.
constexpr int kRecordMaxWidth = 1600;
constexpr int kRecordMaxHeight = 1200;
// The preview picture kept beside a recording's tile.
constexpr int kPreviewDpi = 96;
constexpr int kPreviewQuality = 90;

const wchar_t* RecordingExtension(int format)
{
    switch (format) {
    case 1: return L".avi";
    case 2: return L".wmv";
    case 3: return L".mp4";
    default: return L".asf";
    }
}

} // namespace

void CLumicorDlg::OnBnClickedRecord()
{
    RecordVideo();
}

void CLumicorDlg::RecordVideo()
{
    if (!docCamera && !portraitCamera && !additionalCamera)
        return;
    const int mode = settings.DeviceMode;
    const bool single = mode == 0 || mode == 1 || mode == 2;
    const bool inPicture = (mode == 3 || mode == 4) && settings.TwoImagesInOne;
    if (!single && !inPicture) {
        platform::ShowMessage(messageTexts.oneDevice, L"", MB_OK | MB_ICONERROR);
        return;
    }
    UpdateData(true);
    SaveNamingState();

    QWidget* preview = Control(IDC_PREVIEW);
    const QPoint topLeft = preview->mapToGlobal(QPoint(0, 0));
    const RECT place{topLeft.x(), topLeft.y(), topLeft.x() + preview->width(), topLeft.y() + preview->height()};

    const CameraSettings& slot =
        mode == 1 ? settings.PortraitCamera : mode == 2 ? settings.AdditionalCamera : settings.DocCamera;
    const int width = slot.FrameWidth, height = slot.FrameHeight;
    if (width > kRecordMaxWidth || height > kRecordMaxHeight) {
        // Fixed text and caption in every language.
        platform::ShowMessage(L"请勿选择超过1600*1200的分辨率进行录像", L"错误", MB_OK);
        return;
    }

    CCVideoToFile dialog(this, width, height, settings.Language, m_services.recordEngineFolder);
    dialog.settings = settings;
    dialog.previewRect = place;
    const std::wstring name = MakeCaptureFileName(settings);
    if (name.empty())
        return;

    // The preview lives in the temporary folder under a name of its own, so
    // no earlier capture is replaced or removed; an empty grab records anyway.
    PrepareWaterMarkText(settings);
    const std::vector<cv::Mat> images = GrabImages();
    QTemporaryFile previewFile(QDir(QString::fromStdString(platform::TempFolder()))
                                   .filePath(QStringLiteral("lumicor-preview-XXXXXX.jpg")));
    std::wstring previewPath;
    if (!images.empty() && !images.front().empty() && previewFile.open()) {
        previewFile.close();
        const std::wstring path = previewFile.fileName().toStdWString();
        if (SaveJpegWithDpi(images.front(), path, kPreviewDpi, kPreviewDpi, kPreviewQuality))
            previewPath = path;
    }

    dialog.outputPath = name + RecordingExtension(settings.VDO_FORMAT);
    int result = IDCANCEL;
    // The camera recorded in modes 1 and 2 is set back to its size; a size
    // that rebuilds it leaves it stopped, so it is run again (a camera that
    // kept running answers at once).
    const auto setBack = [](const std::shared_ptr<ICameraController>& camera, const CameraSettings& size) {
        if (!camera)
            return;
        camera->SetResolution(size.FrameWidth, size.FrameHeight);
        camera->Run();
    };
    if (mode == 1 && portraitCamera) {
        dialog.camera = portraitCamera;
        result = dialog.DoModal();
        setBack(portraitCamera, settings.PortraitCamera);
    } else if (mode == 2 && additionalCamera) {
        dialog.camera = additionalCamera;
        result = dialog.DoModal();
        setBack(additionalCamera, settings.AdditionalCamera);
    } else {
        dialog.camera = docCamera;
        result = dialog.DoModal();
    }
    if (result == IDOK)
        AddThumbnail(dialog.RecordedPath(), previewPath.empty() ? nullptr : previewPath.c_str(), 0);
    previewFile.remove();
    settings = dialog.settings;

    const bool autoTrim = IsChecked(IDC_AUTO_TRIM);
    if (autoTrim)
        settings.CUTPAGETYPE = 1;
    struct View {
        ICameraController* camera;
        int rotation;
        bool several;
        float threshold;
    };
    for (const View& v : {View{docCamera.get(), docRotation, settings.ISMUTICUTPAGE, 0.01f},
                          View{portraitCamera.get(), portraitRotation, false, 0.03f}}) {
        if (!v.camera)
            continue;
        v.camera->SetRotation(v.rotation);
        if (autoTrim) {
            v.camera->EnableAutoCut(true, v.several, v.threshold);
            v.camera->ShowTrackRectangle(false);
            v.camera->SetAutoCut(true);
        }
    }
    settings.INDEX += 1;
    counter += 1;
    UpdateData(false);
}
