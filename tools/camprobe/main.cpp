#include <QCoreApplication>

#include "Camprobe.h"
#include "camera/capture/DeviceAccess.h"
#include "camera/capture/FakeDevice.h"
#include "platform/MemoryTuning.h"

int main(int argc, char** argv)
{
    platform::KeepImageBuffersInHeap();
    // Stills wait in a Qt event loop and the device monitor reads through one.
    QCoreApplication app(argc, argv);
    probe::Args args(argv + 1, argv + argc);
    std::shared_ptr<camdev::FakeDevice> fake;
    if (probe::TakeFlag(args, "--fake")) {
        fake = camprobe::MakeFakeCameras();
        camdev::SetCurrentDevices(fake);
    }
    const int code = probe::Dispatch("camprobe", args);
    camdev::SetCurrentDevices(nullptr);
    return code;
}
