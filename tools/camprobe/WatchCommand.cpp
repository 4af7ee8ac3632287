// camprobe watch [--seconds N] [VID PID]: one line per batch of udev events
// with a camera plugged in or out, with the capture nodes present afterwards
// (and, given VID PID, how many capture devices have those ids), until N
// seconds have passed (or forever).
#include <cctype>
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
    std::wstring vid, pid;  // counted when set

    bool event(QEvent* e) override
    {
        const platform::MessageEvent* m = platform::AsMessage(e);
        if (!m || m->message != WM_DEVICECHANGE)
            return QObject::event(e);
        std::printf("device change:");
        int matching = 0;
        for (const camdev::VideoNode& node : camdev::EnumerateVideoNodes(*camdev::CurrentDevices())) {
            std::printf(" %s", node.node.c_str());
            matching += node.vid == vid && node.pid == pid;
        }
        if (!vid.empty())
            std::printf(" | %ls:%ls: %d", vid.c_str(), pid.c_str(), matching);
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
    if (!args.empty() && args.size() != 2)
        throw std::invalid_argument("only --seconds N and VID PID expected");
    Printer printer;
    if (args.size() == 2) {
        for (std::string* id : {&args[0], &args[1]})
            for (char& c : *id)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        printer.vid.assign(args[0].begin(), args[0].end());
        printer.pid.assign(args[1].begin(), args[1].end());
    }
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

const Register reg("watch", "[--seconds N] [VID PID]", Watch);

} // namespace
} // namespace camprobe
