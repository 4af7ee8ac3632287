// camview: the preview surface on a picture file, as the live view shows a
// camera frame, or cameras shown live through their controllers.
//
//   camview IMAGE [--zoom N] [--rotate 90|180|270] [--screenshot OUT.png]
//   camview --fake [--cameras N] | --device VID:PID | --kolt
//           [--seconds S] [--report] [--record OUT.asf] [--screenshot OUT.png]
//
// A picture gets a selected crop rectangle, a picture-in-picture box (the
// picture itself, reduced) and a time-and-text watermark; --zoom steps in
// from the fitted view until the zoom reaches N (a ladder step); --rotate
// turns the view as the display does when its rotation changes.
//
// Live, each camera (the fake ones: 1920 x 1080 MJPG at 30 fps; --kolt: the
// network camera a scan through the camera module finds, the simulated one
// with LUMICOR_FAKE_KOLT=1) runs with automatic cut on, a crop rectangle and
// a watermark. --record records the first camera's display into an ASF file
// at the camera's size, 15 fps, until the run ends. --seconds ends the run;
// --report then prints per camera the frames per second, the CPU time of its
// display threads, the frames each stage dropped, and for the process its
// peak resident memory and the longest time the GUI thread spent on one
// frame, against their goals.
//
// --screenshot saves the window instead of leaving it open (works under
// QT_QPA_PLATFORM=offscreen). Exit 0, or 2 on an error.
#include <QApplication>

#include "Camview.h"
#include "camera/ui/InstallCameraUi.h"
#include "platform/MemoryTuning.h"
#include "platform/ProcessSignals.h"

int main(int argc, char** argv)
{
    platform::KeepImageBuffersInHeap();
    platform::CatchFileSizeSignal();
    QApplication app(argc, argv);
    InstallCameraUi();
    camview::Options options;
    std::string error;
    if (!camview::Parse(QApplication::arguments(), options, error))
        return camview::Fail(error);
    return options.Live() ? camview::RunLive(options) : camview::RunPicture(options);
}
