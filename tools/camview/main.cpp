// camview: the preview surface on a picture file, as the live view shows a
// camera frame: a selected crop rectangle, a picture-in-picture box (the
// picture itself, reduced) and a time-and-text watermark.
//
//   camview IMAGE [--zoom N] [--rotate 90|180|270] [--screenshot OUT.png]
//
// --zoom steps in from the fitted view until the zoom reaches N (a ladder
// step); --rotate turns the view as the display does when its rotation
// changes; --screenshot saves the widget instead of showing it (works under
// QT_QPA_PLATFORM=offscreen). Exit 0, or 2 on an error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <QApplication>
#include <QPixmap>
#include <QString>

#include <opencv2/imgproc.hpp>

#include "camera/display/ObjectContainer.h"
#include "camera/display/ViewGeometry.h"
#include "camera/ui/PreviewWidget.h"
#include "imaging/formats/PictureReader.h"
#include "platform/MemoryTuning.h"

namespace {

constexpr int kClientWidth = 1280;
constexpr int kClientHeight = 720;

int Fail(const std::string& message)
{
    std::fprintf(stderr, "camview: %s\nusage: camview IMAGE [--zoom N] [--rotate 90|180|270] "
                         "[--screenshot OUT.png]\n",
                 message.c_str());
    return 2;
}

struct Options {
    std::string image;
    float zoom = 0;  // 0: fitted
    int rotate = 0;
    std::string screenshot;
};

bool Parse(const QStringList& args, Options& o, std::string& error)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--zoom" && hasValue) {
            bool ok = false;
            o.zoom = args[++i].toFloat(&ok);
            if (!ok || !IsZoomStep(o.zoom)) {
                error = "--zoom takes a zoom step (0.125, 0.25, 0.5, 1 .. 8)";
                return false;
            }
        } else if (a == "--rotate" && hasValue) {
            o.rotate = args[++i].toInt();
            if (o.rotate != 90 && o.rotate != 180 && o.rotate != 270) {
                error = "--rotate takes 90, 180 or 270";
                return false;
            }
        } else if (a == "--screenshot" && hasValue) {
            o.screenshot = args[++i].toStdString();
        } else if (!a.startsWith("--") && o.image.empty()) {
            o.image = a.toStdString();
        } else {
            error = "unexpected argument " + a.toStdString();
            return false;
        }
    }
    if (o.image.empty()) {
        error = "no picture given";
        return false;
    }
    return true;
}

// The objects a live view carries, placed around the picture's centre so
// that a view zoomed in on the centre still shows all three.
void AddObjects(CObjectContainer& surface, const cv::Mat& picture)
{
    const int w = picture.cols, h = picture.rows;
    surface.SetTrackRect(RECT{w * 3 / 8, h * 3 / 8, w / 2 - w / 32, h / 2 - h / 16}, false);
    surface.TrackRect()->Select(true);

    cv::Mat reduced;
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

int main(int argc, char** argv)
{
    platform::KeepImageBuffersInHeap();
    QApplication app(argc, argv);
    Options options;
    std::string error;
    if (!Parse(QApplication::arguments(), options, error))
        return Fail(error);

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
        while (options.zoom > 0 && surface.Zoom() < options.zoom) {
            const float before = surface.Zoom();
            surface.ZoomIn();
            if (surface.Zoom() == before)
                break;
        }
    }
    widget.FlushInvalidation();

    if (options.screenshot.empty())
        return app.exec();
    QApplication::processEvents();
    if (!widget.grab().save(QString::fromStdString(options.screenshot)))
        return Fail("cannot write " + options.screenshot);
    return 0;
}
