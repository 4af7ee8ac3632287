/*
 * Turns camera pictures into finished capture images in two stages. FetchGrab copies the settings
 * and collects what the mode needs from the controllers into a GrabInput; FinishGrab works on that
 * record alone, fitting the pictures to the configured sizes, processing them and joining them.
 * For a still capture FetchGrab leaves the document picture empty and sets stillCamera, so the
 * picture must be put in before FinishGrab, which otherwise returns no images. Fitting and joining
 * change the input's pictures in place, so a GrabInput serves one FinishGrab.
 */
#include "app/CaptureGrab.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "imaging/CaptureJob.h"
#include "imaging/Pipelines.h"

namespace {

bool InWindow(double r)
{
    // A ratio inside the window, ends included, counts as fitting already, which spares the
    // picture a resampling.
    return r >= kFitRatioLow && r <= kFitRatioHigh;
}

// configured / actual; 1 (nothing to fit) when either is unknown.
double Ratio(int configured, int actual)
{
    return configured > 0 && actual > 0 ? static_cast<double>(configured) / actual : 1.0;
}

void Resize(cv::Mat& picture, const FitFactors& f)
{
    if (f.resize && !picture.empty())
        cv::resize(picture, picture, cv::Size(), f.fx, f.fy, cv::INTER_LINEAR);
}

SettingsRect ToSettings(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

CameraPicture Preview(ICameraController& camera)
{
    // The size is the resolution the camera reports, which can differ from that of the picture
    // fetched later; the fitting ratios are mostly taken from it.
    CameraPicture p;
    camera.GetCurrentResolution(&p.width, &p.height);
    return p;
}

void FetchDocument(GrabInput& in, ICameraController& camera)
{
    in.document = Preview(camera);
    // Picture in picture needs both frames, since FinishGrab passes the shown one along with the
    // picture. ready is only ever narrowed here, so an earlier false stays.
    if (in.pictureInPicture) {
        in.document.picture = camera.GetFrame();
        in.document.shown = camera.GetFrameImage();
        in.ready = in.ready && !in.document.picture.empty() && !in.document.shown.empty();
    } else if (!in.still) {
        in.document.picture = in.mode == 0 ? camera.GetFrameImage() : camera.GetFrame();
        in.ready = in.ready && !in.document.picture.empty();
    }
    // Without a crop rectangle the call leaves selection untouched, so its result need not be
    // tested.
    camera.GetSelectionRect(&in.document.selection);
}

// Only the first cut is used. An empty list leaves the picture empty without clearing ready;
// FinishGrab decides for each mode what a lacking side picture means.
void FetchSide(CameraPicture& out, ICameraController& camera)
{
    out = Preview(camera);
    std::vector<cv::Mat> cuts = camera.GetCutImages();
    if (!cuts.empty())
        out.picture = cuts.front();
}

// Rule D and rule P: the document picture (and the shown one) fitted, the
// crop rectangle scaled by exactly the factors the picture took, so it
// keeps framing the same content.
RECT FitDocument(GrabInput& in)
{
    const SettingsRecord& s = in.settings;
    CameraPicture& doc = in.document;
    RECT rect = doc.selection;
    if (in.pictureInPicture) {
        const double rx = Ratio(s.DocCamera.FrameWidth, doc.width);
        const double ry = Ratio(s.DocCamera.FrameHeight, doc.height);
        if (!InWindow(rx) || !InWindow(ry)) {
            // The ratios belong to the unturned frame, so a picture that is not wider than high
            // takes them swapped. Configured 1920 x 1080 against 1280 x 960 gives 1.5 and 1.125;
            // an upright picture then gets fx 1.125 and fy 1.5.
            const bool wide = doc.picture.cols > doc.picture.rows;
            FitFactors f = WithDpi({wide ? rx : ry, wide ? ry : rx, true}, s);
            Resize(doc.picture, f);
            Resize(doc.shown, f);
            // ScaleRect takes the vertical factor first, so fy comes before fx.
            rect = ScaleRect(rect, f.fy, f.fx);
        }
        return rect;
    }
    if (in.still) {
        const cv::Mat& p = doc.picture;
        // The still has its own size and may be turned, so its longer side is compared with the
        // configured width.
        const double r = Ratio(s.DocCamera.FrameWidth, std::max(p.rows, p.cols));
        // The rectangle is in preview pixels: first to configured pixels,
        // then by the DPI correction the picture took.
        const double toConfigured = Ratio(s.DocCamera.FrameWidth, doc.width);
        FitFactors f{1.0, 1.0, false};
        if (!InWindow(r)) {
            f = WithDpi({r, r, true}, s);
            Resize(doc.picture, f);
        }
        // The still and the preview can need different factors. Take a configured width of 4000, a
        // preview of 2000, a still of 8000 and a DPI factor of 1.5: if 0.5 is outside the window,
        // the still shrinks by 0.75 to 6000, while the rectangle grows by 2 x 1.5, so a preview
        // edge at 2000 also lands on 6000. An unresized picture took no DPI factor, so the
        // rectangle takes none.
        const FitFactors dpi = f.resize ? WithDpi({1.0, 1.0, true}, s) : FitFactors{};
        return ScaleRect(rect, toConfigured * dpi.fy, toConfigured * dpi.fx);
    }
    const double r = Ratio(s.DocCamera.FrameWidth, doc.width);
    if (!InWindow(r)) {
        const FitFactors f = WithDpi({r, r, true}, s);
        Resize(doc.picture, f);
        rect = ScaleRect(rect, f.fy, f.fx);
    }
    return rect;
}

void FitSide(CameraPicture& p, const CameraSettings& slot, const SettingsRecord& s, bool dpi)
{
    FitFactors f = SideCameraFactors(p.picture, slot.FrameWidth, slot.FrameHeight, p.width, p.height);
    // The DPI correction goes only with a resize; a picture that already fits is left alone.
    if (dpi && f.resize)
        f = WithDpi(f, s);
    Resize(p.picture, f);
}

// Rule S: only the width is tested, no DPI.
void FitWidthOnly(CameraPicture& p, const CameraSettings& slot)
{
    const double r = Ratio(slot.FrameWidth, p.width);
    Resize(p.picture, {r, r, !InWindow(r)});
}

int JoinType(const cv::Mat& document)
{
    return document.channels() == 3 ? CV_8UC3 : CV_8UC1;
}

void CopyInto(cv::Mat& canvas, const cv::Mat& picture, int x, int y)
{
    // The region is a view into the canvas, so it must lie inside it and have the picture's type.
    // With another type copyTo would allocate a new matrix and the canvas would stay blank, which
    // is why the joins call ToType first.
    picture.copyTo(canvas(cv::Rect(x, y, picture.cols, picture.rows)));
}

void ToType(cv::Mat& m, int type)
{
    if (type == CV_8UC1 && m.channels() > 1)
        cv::cvtColor(m, m, cv::COLOR_BGR2GRAY);
    else if (type == CV_8UC3 && m.channels() == 1)
        cv::cvtColor(m, m, cv::COLOR_GRAY2BGR);
}

} // namespace

FitFactors WithDpi(FitFactors f, const SettingsRecord& s)
{
    // Without a positive REFDPI the factors pass unchanged. An effective 300 over a REFDPI of 200
    // turns a factor of 2 into 3.
    if (s.REFDPI > 0.0f) {
        // A stored resolution below 1 counts as 96, as the writers take it.
        f.fx *= EffectiveDpi(s.XDPI) / static_cast<double>(s.REFDPI);
        f.fy *= EffectiveDpi(s.YDPI) / static_cast<double>(s.REFDPI);
    }
    return f;
}

FitFactors SideCameraFactors(const cv::Mat& picture, int cw, int ch, int w, int h)
{
    const double rx = Ratio(cw, w);
    const double ry = Ratio(ch, h);
    if (InWindow(rx) && InWindow(ry))
        return {};
    if (picture.cols > picture.rows)
        return {rx, ry, true};
    return {ry, rx, true};
}

RECT ScaleRect(RECT r, double vertical, double horizontal)
{
    // Cuts toward zero: 101 at a factor of 1.5 gives 151.
    auto scale = [](int v, double f) { return static_cast<int>(std::trunc(v * f)); };
    return {scale(r.left, horizontal), scale(r.top, vertical), scale(r.right, horizontal), scale(r.bottom, vertical)};
}

cv::Mat CombineTwoImages(cv::Mat& lower, cv::Mat& upper, int type)
{
    if (lower.empty() || upper.empty())
        return {};
    ToType(lower, type);
    ToType(upper, type);
    // An upper picture of 800 x 600 over a lower one of 1000 x 400 gives 1000 x 1000, with a white
    // strip 200 wide to the right of the upper one.
    cv::Mat out(lower.rows + upper.rows, std::max(lower.cols, upper.cols), type, cv::Scalar::all(255));
    CopyInto(out, upper, 0, 0);
    CopyInto(out, lower, 0, upper.rows);
    return out;
}

cv::Mat CombineThreeImages(cv::Mat& lower, cv::Mat& upperRight, cv::Mat& upperLeft, int type)
{
    if (lower.empty() || upperRight.empty() || upperLeft.empty())
        return {};
    ToType(lower, type);
    ToType(upperRight, type);
    ToType(upperLeft, type);
    const int width = std::max(lower.cols, upperLeft.cols + upperRight.cols);
    // The upper pictures stand on the lower edge of a common band. With heights of 200 on the left
    // and 500 on the right the band is 500, and the left one starts at y 300 under white.
    const int band = std::max(upperLeft.rows, upperRight.rows);
    cv::Mat out(band + lower.rows, width, type, cv::Scalar::all(255));
    CopyInto(out, upperLeft, 0, band - upperLeft.rows);
    CopyInto(out, upperRight, upperLeft.cols, band - upperRight.rows);
    CopyInto(out, lower, 0, band);
    return out;
}

GrabInput FetchGrab(const SettingsRecord& settings, const std::shared_ptr<ICameraController>& document,
                    const std::shared_ptr<ICameraController>& portrait,
                    const std::shared_ptr<ICameraController>& additional)
{
    GrabInput in;
    in.settings = settings;
    in.mode = settings.DeviceMode;
    in.pictureInPicture = (in.mode == 3 || in.mode == 4) && settings.TwoImagesInOne;
    in.still = settings.StillCapture && !in.pictureInPicture;
    const bool needsDocument = in.mode == 0 || in.mode == 3 || in.mode == 4 || in.mode == 6;
    // With picture in picture the second camera is already part of the document camera's frame, so
    // modes 3 and 4 do not fetch it separately.
    const bool needsPortrait = in.mode == 1 || in.mode == 5 || in.mode == 6 || (in.mode == 3 && !in.pictureInPicture);
    const bool needsAdditional =
        in.mode == 2 || in.mode == 5 || in.mode == 6 || (in.mode == 4 && !in.pictureInPicture);
    // Only the controllers the mode needs must be present; the dereferences below rely on this
    // test.
    in.ready = in.mode >= 0 && in.mode <= 6 && (!needsDocument || document) && (!needsPortrait || portrait) &&
               (!needsAdditional || additional);
    if (!in.ready)
        return in;
    if (needsDocument) {
        FetchDocument(in, *document);
        if (in.still)
            in.stillCamera = document;
    }
    if (needsPortrait)
        FetchSide(in.portrait, *portrait);
    if (needsAdditional)
        FetchSide(in.additional, *additional);
    return in;
}

GrabOutput FinishGrab(GrabInput& in)
{
    GrabOutput out;
    if (!in.ready)
        return out;
    CCaptureJob job(0);
    job.Settings = in.settings;
    // The cases below change job.Settings for their own processing, while s goes on reading the
    // grab's settings.
    const SettingsRecord& s = in.settings;
    switch (in.mode) {
    case 1:
    case 2: {
        CameraPicture& p = in.mode == 1 ? in.portrait : in.additional;
        if (p.picture.empty())
            return out;
        // A side camera on its own is fitted without the DPI correction; joined to a document in
        // modes 3, 4 and 6 it takes it.
        FitSide(p, in.mode == 1 ? s.PortraitCamera : s.AdditionalCamera, s, false);
        job.Settings.SHADOW = 0;
        cv::Mat image = ProcessPictureImage(&job, p.picture);
        if (!image.empty())
            out.images.push_back(image);
        return out;
    }
    case 5: {
        if (in.portrait.picture.empty() || in.additional.picture.empty())
            return out;
        FitWidthOnly(in.portrait, s.PortraitCamera);
        FitWidthOnly(in.additional, s.AdditionalCamera);
        // The portrait picture goes below and the additional one above; the joined sheet is then
        // processed as one document.
        cv::Mat joined = CombineTwoImages(in.portrait.picture, in.additional.picture, CV_8UC3);
        if (joined.empty())
            return out;
        job.Settings.CUTPAGETYPE = 0;
        ProcessDocumentImage(joined, out.images, &job);
        return out;
    }
    default:
        break;
    }
    // The document camera: modes 0, 3, 4 and 6.
    if (in.document.picture.empty())
        return out;
    // Must come before processing: it resizes the picture and returns the rectangle in the resized
    // picture's pixels.
    const RECT cut = FitDocument(in);
    job.Settings.CutRect = ToSettings(cut);
    if (in.pictureInPicture) {
        out.mainCutRect = job.Settings.CutRect;
        ProcessDocumentImage(in.document.picture, out.images, &job, in.document.shown);
        return out;
    }
    std::vector<cv::Mat> documents;
    ProcessDocumentImage(in.document.picture, documents, &job);
    if (in.mode == 0 || documents.empty()) {
        out.images = std::move(documents);
        return out;
    }
    if (in.mode == 6) {
        // Mode 6 gives no images unless both side pictures are there, whereas modes 3 and 4 fall
        // back to the documents alone.
        if (in.portrait.picture.empty() || in.additional.picture.empty())
            return out;
        // Fitted once, before the loop, since a second pass would scale them again.
        FitSide(in.portrait, s.PortraitCamera, s, true);
        FitSide(in.additional, s.AdditionalCamera, s, true);
        for (cv::Mat& d : documents) {
            // Each join converts its inputs in place: the side pictures stay
            // the caller's for the next document.
            cv::Mat left = in.portrait.picture.clone(), right = in.additional.picture.clone();
            out.images.push_back(CombineThreeImages(d, right, left, JoinType(d)));
        }
        return out;
    }
    CameraPicture& second = in.mode == 3 ? in.portrait : in.additional;
    if (!second.picture.empty())
        FitSide(second, in.mode == 3 ? s.PortraitCamera : s.AdditionalCamera, s, true);
    if (second.picture.empty()) {
        out.images = std::move(documents);
        return out;
    }
    for (cv::Mat& d : documents) {
        // The join may convert its inputs to the document's type, so each document gets a fresh
        // copy of the second picture.
        cv::Mat upper = second.picture.clone();
        out.images.push_back(CombineTwoImages(d, upper, JoinType(d)));
    }
    return out;
}
