// The orientation thread: every cycle it reads the text on the desk and asks
// the window to turn the document camera upright.
#include <condition_variable>
#include <mutex>

#include "app/ui/window/LumicorDlg.h"
#include "imaging/detection/DocumentDetection.h"
#include "imaging/detection/FrameChecks.h"
#include "ocr/prepare/TextOrientationDetector.h"
#include "platform/Folders.h"

namespace {

// The pause between two looks at the desk; the only pacing.
constexpr std::chrono::milliseconds kOrientationCycle(300);
// The whole cut-out document is read, no margin taken off.
constexpr int kOrientationCropMargin = 0;

} // namespace

void CLumicorDlg::OrientationThreadProc(std::stop_token stop, QObject* window,
                                        std::weak_ptr<ICameraController> camera, std::string templatePath,
                                        std::shared_ptr<std::atomic<bool>> ended)
{
    // Marked before the message, so its handler may join this thread.
    auto endBySelf = [&] {
        ended->store(true);
        platform::PostMessage(window, WM_ORIENTATION_RESULT, 0, 0);
    };
    CTextOrientationDetector detector;
    detector.thresholdC = kOrientationThresholdC;
    detector.minBoxArea = kOrientationMinBoxArea;
    detector.minSideRatio = kOrientationMinSideRatio;
    if (!detector.Initialize(templatePath.c_str())) {
        endBySelf();
        return;
    }
    std::mutex m;
    std::condition_variable_any wake;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m);
            if (wake.wait_for(lock, stop, kOrientationCycle, [] { return false; }) || stop.stop_requested())
                break;
        }
        const std::shared_ptr<ICameraController> controller = camera.lock();
        if (!controller) {
            endBySelf();
            break;
        }
        const cv::Mat frame = controller->GetFrame();
        cv::Mat document;
        const DetectionArguments& a = kCaptureDetection;
        if (!CropDetectedDocument(document, kOrientationCropMargin, a.medianAperture, a.sobelAperture, a.scale,
                                  a.minAreaRatio, frame, a.thresholdFactor) ||
            document.empty())
            document = frame;
        // A page that fills the frame has no edge to find: the detection then
        // cuts out a cluster of lines too small to read, so the whole frame
        // gets its turn.
        int angle = 0;
        if (DetectCameraOrientation(detector, document, angle) ||
            (document.data != frame.data && DetectCameraOrientation(detector, frame, angle)))
            platform::PostMessage(window, WM_ORIENTATION_RESULT, 1, angle);
    }
    detector.Release();
}

void CLumicorDlg::StartOrientationThread()
{
    if (m_orientationThread.joinable()) {
        if (!m_orientationEnded->load())
            return;
        m_orientationThread.join();  // ended by itself; its message is still queued
    }
    std::string templatePath = m_services.orientationTemplate;
    if (templatePath.empty())
        templatePath = platform::ExecutableFolder() + "/OCR_RLDA_LN_Gra.tpl";
    m_orientationEnded = std::make_shared<std::atomic<bool>>(false);
    m_orientationThread = std::jthread(&CLumicorDlg::OrientationThreadProc, this,
                                       std::weak_ptr<ICameraController>(docCamera), std::move(templatePath),
                                       m_orientationEnded);
}

void CLumicorDlg::StopOrientationThread()
{
    if (!m_orientationThread.joinable())
        return;
    m_orientationThread.request_stop();
    m_orientationThread.join();
    m_orientationThread = std::jthread();
    m_orientationEnded.reset();
}

void CLumicorDlg::OnOrientationResult(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0 && lParam == 0) {
        // Only the thread that marked itself ended: a stale message from an
        // earlier thread leaves a newer one alone.
        if (m_orientationThread.joinable() && m_orientationEnded->load()) {
            m_orientationThread.join();
            m_orientationThread = std::jthread();
            m_orientationEnded.reset();
        }
        return;
    }
    if (wParam != 1)
        return;
    docRotation = static_cast<int>(((docRotation - lParam) % 360 + 360) % 360);
    if (docCamera) {
        docCamera->SetRotation(docRotation);
        RefreshWatermark(docCamera.get());
    }
}
