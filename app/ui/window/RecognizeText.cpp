// The text-recognition button: the document under the document camera to a
// text document through the OCR progress dialog.
#include "app/ui/window/LumicorDlg.h"

#include <exception>

#include "foundation/CaptureNames.h"
#include "imaging/CaptureJob.h"
#include "imaging/GreyImage.h"
#include "imaging/Pipelines.h"
#include "imaging/detection/DocumentDetection.h"
#include "imaging/detection/PrintKept.h"
#include "ocr/ui/OCRProgressDlg.h"
#include "platform/TextCodec.h"

namespace {

// A cut holding less of the frame's print than this left text outside.
constexpr double kKeptPrint = 0.85;
// Desk kept round a document found by automatic trim, frame pixels: the
// recogniser finds the paper by its edge against the desk.
constexpr int kDeskKept = 8;

// Automatic trim for recognition: the frame's own pixels in the upright box
// round the document the capture would cut (the frame when none is found),
// kDeskKept pixels of desk round it. The recogniser finds the paper, levels
// its lines and scales it in one resampling; a cut turned upright is
// resampled once more before that, which blurs small print away, and
// keeps slivers of desk along its edges that read as rows of marks.
cv::Mat DocumentBox(const cv::Mat& frame)
{
    const DetectionArguments& a = kCaptureDetection;
    cv::RotatedRect found;
    try {
        if (!DetectDocument(found, a.medianAperture, a.sobelAperture, a.scale, a.minAreaRatio, frame,
                            a.thresholdFactor))
            return frame;
    } catch (const std::exception&) {
        return frame;
    }
    const cv::Rect box = found.boundingRect();
    const cv::Rect kept = cv::Rect(box.x - kDeskKept, box.y - kDeskKept, box.width + 2 * kDeskKept,
                                   box.height + 2 * kDeskKept) &
                          cv::Rect(0, 0, frame.cols, frame.rows);
    return kept.empty() ? frame : frame(kept).clone();
}

} // namespace

void CLumicorDlg::OnBnClickedOcr()
{
    RecognizeText();
}

void CLumicorDlg::RecognizeText()
{
    const int mode = settings.DeviceMode;
    if (!docCamera || mode == 1 || mode == 2 || mode == 5)
        return;
    UpdateData(true);
    SaveNamingState();
    if (settings.Play)
        PlayShutter();
    CCaptureJob job(settings.Language);
    std::wstring name = MakeCaptureFileName(settings);
    if (name.empty())
        return;
    const cv::Mat frame = docCamera->GetFrame();
    UpdateData(true);
    // Colour, one document, no shadow removal, no straightening, no stamp.
    SettingsRecord copy = settings;
    RECT selection;
    if (docCamera->GetSelectionRect(&selection))
        copy.CutRect = {selection.left, selection.top, selection.right, selection.bottom};
    copy.SHADOW = 0;
    copy.DEFORMATION = 0;
    copy.COLOR = 0;
    copy.DateMark = 0;
    copy.Custom = 0;
    copy.ISMUTICUTPAGE = false;
    job.Settings = copy;
    std::vector<cv::Mat> documents;
    if (copy.CUTPAGETYPE == 1 && !frame.empty() && frame.depth() == CV_8U &&
        (frame.channels() == 1 || frame.channels() == 3))
        documents.push_back(DocumentBox(frame));
    else
        ProcessDocumentImage(frame, documents, &job, cv::Mat());
    if (documents.empty())
        return;
    size_t largest = 0;
    for (size_t i = 1; i < documents.size(); ++i)
        if (documents[i].total() > documents[largest].total())
            largest = i;
    name += L".doc";
    // A cut that leaves the frame's text outside it took a band of desk at
    // the edge of a page filling the view for the page's border: the text is
    // read from the whole frame, as when no document is found.
    cv::Mat document = documents[largest];
    if (copy.CUTPAGETYPE == 1 && PrintKept(frame, document) < kKeptPrint)
        document = frame;

    const int dialogMode = settings.ENGOCR ? 1 : 0;
    std::unique_ptr<COCRProgressDlg> dialog =
        m_services.makeOcrDialog ? m_services.makeOcrDialog(this, settings.Language, dialogMode)
                                 : std::make_unique<COCRProgressDlg>(this, settings.Language, dialogMode);
    if (settings.ENGOCR) {
        dialog->SetImage(ToGrey(document));
    } else {
        dialog->SetImage(document);
        dialog->SetSettings(settings);
    }
    dialog->SetResultPath(platform::WideToUtf8(name));
    dialog->exec();
    // The dialog names a text file when it had to write one instead.
    if (dialog->State() == OCR_STATE_RECOGNIZED)
        AddThumbnail(platform::Utf8ToWide(dialog->GetResultPath()), nullptr, 1);
    dialog.reset();
    settings.INDEX += 1;
    counter += 1;
    UpdateData(false);
}
