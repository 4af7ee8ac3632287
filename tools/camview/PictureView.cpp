/*
 * Shows a picture file on the preview surface with the objects a live view carries, and either
 * stays open or saves a screenshot. RunPicture shows the widget first, then fills, turns and zooms
 * the surface while holding the mutex it shares with the widget, and flushes the invalidation
 * after letting the mutex go.
 */
#include <algorithm>
#include <mutex>

#include <QApplication>
#include <QPixmap>
#include <QString>

#include <opencv2/imgproc.hpp>

#include "Camview.h"
#include "camera/display/ObjectContainer.h"
#include "camera/display/ViewGeometry.h"
#include "camera/ui/PreviewWidget.h"
#include "imaging/formats/PictureReader.h"

namespace camview {
namespace {

constexpr int kClientWidth = 1280;
constexpr int kClientHeight = 720;

// The objects a live view carries, placed around the picture's centre so
// that a view zoomed in on the centre still shows all three.
void AddObjects(CObjectContainer& surface, const cv::Mat& picture)
{
    const int w = picture.cols, h = picture.rows;
    // For a 1600 x 800 picture the crop rectangle runs from 600,300 to 750,350, up and left of the
    // centre at 800,400. The reduced picture goes to the other side, from 850,440 to 1010,520.
    surface.SetTrackRect(RECT{w * 3 / 8, h * 3 / 8, w / 2 - w / 32, h / 2 - h / 16}, false);
    surface.TrackRect()->Select(true);

    cv::Mat reduced;
    // A picture less than 10 pixels wide or high would give a size of 0, which cv::resize refuses,
    // hence the lower limit of 1.
    cv::resize(picture, reduced, cv::Size(std::max(w / 10, 1), std::max(h / 10, 1)), 0, 0, cv::INTER_AREA);
    const int left = w / 2 + w / 32, top = h / 2 + h / 20;
    surface.SetSubImageRect(left, top, left + reduced.cols, top + reduced.rows);
    surface.SubImageBox()->SetPicture(reduced.data, reduced.cols, reduced.rows);

    WaterMarkParams mark;
    mark.Color = 0x0000FF;  // red
    mark.Mode = 3;
    mark.Right = w;
    mark.Bottom = h;
    mark.Text = L"camview";
    mark.Transparency = 20;
    mark.Size = std::max(12, h / 20);
    surface.SetWaterMark(mark);
}

} // namespace

int RunPicture(const Options& options)
{
    const cv::Mat picture = LoadImageFileToMat(QString::fromStdString(options.image).toStdWString());
    if (picture.empty())
        return Fail("cannot read " + options.image);

    CObjectContainer surface;
    std::mutex lock;
    PreviewWidget widget(surface, lock);
    widget.setWindowTitle(QStringLiteral("camview"));
    widget.resize(kClientWidth, kClientHeight);
    widget.show();
    QApplication::processEvents();

    {
        std::lock_guard guard(lock);
        surface.SetImage(picture);
        AddObjects(surface, picture);
        if (options.rotate != 0) {
            // The display turns the view, then delivers its frames turned.
            cv::Mat turned;
            if (options.rotate == 90) {
                surface.RotateView90();
                turned = RotateImage90(picture);
            } else if (options.rotate == 180) {
                surface.RotateView180();
                turned = RotateImage180(picture);
            } else {
                surface.RotateView270();
                turned = RotateImage270(picture);
            }
            surface.SetImage(turned);
        }
        // Steps in until the zoom reaches the wanted value or ZoomIn no longer changes it, which
        // would otherwise loop for ever. A zoom of 0 skips the loop, and a value at or below the
        // fitted zoom leaves the view as it is.
        while (options.zoom > 0 && surface.Zoom() < options.zoom) {
            const float before = surface.Zoom();
            surface.ZoomIn();
            if (surface.Zoom() == before)
                break;
        }
    }
    widget.FlushInvalidation();

    if (options.screenshot.empty())
        return QApplication::exec();
    // No event loop runs on this path, so pending events are handled here before the grab.
    QApplication::processEvents();
    if (!widget.grab().save(QString::fromStdString(options.screenshot)))
        return Fail("cannot write " + options.screenshot);
    return 0;
}

} // namespace camview
