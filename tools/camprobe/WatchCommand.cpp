// camprobe watch [--seconds N]: one line per camera plugged in or out, with
// the capture nodes present afterwards, until N seconds have passed (or
// forever).
#include <cstdio>
#include <stdexcept>
#include <string>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include "Camprobe.h"
#include "camera/CameraMessages.h"
#include "camera/capture/DeviceAccess.h"
#include "camera/capture/VideoNodes.h"
#include "camera/discovery/DeviceMonitor.h"
#include "platform/Messages.h"

namespace camprobe {
namespace {

class Printer : public QObject {
public:
    bool event(QEvent* e) override
    {
        const platform::MessageEvent* m = platform::AsMessage(e);
        if (!m || m->message != WM_DEVICECHANGE)
            return QObject::event(e);
        std::printf("device change:");
        for (const camdev::VideoNode& node : camdev::EnumerateVideoNodes(*camdev::CurrentDevices()))
            std::printf(" %s", node.node.c_str());
        std::printf("\n");
        std::fflush(stdout);
        return true;
    }
};

int Watch(const Args& words)
{
    Args args = words;
    std::vector<std::string> seconds;
    const bool limited = TakeOption(args, "--seconds", 1, seconds);
    if (!args.empty())
        throw std::invalid_argument("only --seconds N expected");
    Printer printer;
    DeviceMonitor monitor(&printer);
    if (!monitor.IsRunning()) {
        std::fprintf(stderr, "camprobe watch: %s\n", monitor.Failure().c_str());
        return 2;
    }
    std::printf("watching video devices\n");
    std::fflush(stdout);
    if (limited)
        QTimer::singleShot(std::stoi(seconds[0]) * 1000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return 0;
}

const Register reg("watch", "[--seconds N]", Watch);

} // namespace
} // namespace camprobe
