// Draws the frames the simulated network camera serves by default into JPEG
// files:
//   make_kolt_frames <output folder>
// desk_1920x1080.jpg and desk_1280x720.jpg: a page lying slightly turned on a
// desk, the same scene at both sizes, so a size change shows the same view.
#include <cstdio>

#include <QDir>
#include <QImage>
#include <QString>

#include "tests/imaging/DeskScene.h"

namespace {

bool WriteScene(const QString& folder, int width, int height)
{
    const cv::Size size(width, height);
    const auto page = deskscene::RotatedQuad(cv::Point2f(width * 0.5f, height * 0.52f),
                                             cv::Size2f(height * 0.62f, height * 0.62f * 1.414f * 0.9f), -6.0f);
    const cv::Mat frame = deskscene::Frame(size, page);  // BGR
    const QImage image(frame.data, frame.cols, frame.rows, static_cast<qsizetype>(frame.step),
                       QImage::Format_BGR888);
    const QString path = folder + QString("/desk_%1x%2.jpg").arg(width).arg(height);
    if (!image.save(path, "JPEG", 85)) {
        std::fprintf(stderr, "make_kolt_frames: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_kolt_frames <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_kolt_frames: cannot create %s\n", argv[1]);
        return 1;
    }
    return WriteScene(folder, 1920, 1080) && WriteScene(folder, 1280, 720) ? 0 : 1;
}
