/*
 * Turns udev events for video4linux devices into one window message. The event source hides the
 * netlink socket; DeviceMonitor hangs a QSocketNotifier on its descriptor and, when that becomes
 * readable, drains the waiting events and posts WM_DEVICECHANGE if one of them was an add or a
 * remove. When the source cannot be opened, the reason stays in m_failure, no notifier is made and
 * no message is ever posted.
 */
#include "camera/discovery/DeviceMonitor.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <libudev.h>

#include "camera/CameraMessages.h"
#include "platform/Messages.h"

namespace {

class UdevVideoEvents : public DeviceEventSource {
public:
    // nullptr, with the reason in failure, when udev cannot be listened to.
    static std::unique_ptr<DeviceEventSource> Open(std::string& failure)
    {
        // Owned from the first line, so that each early return below runs the destructor and
        // releases whatever was made so far.
        std::unique_ptr<UdevVideoEvents> events(new UdevVideoEvents);
        events->m_udev = udev_new();
        if (!events->m_udev) {
            failure = "udev is not available";
            return nullptr;
        }
        // The "udev" group delivers events after the udev rules have run, when the device node is
        // in place; the "kernel" group would be earlier.
        events->m_monitor = udev_monitor_new_from_netlink(events->m_udev, "udev");
        if (!events->m_monitor) {
            failure = std::string("no udev netlink socket: ") + std::strerror(errno);
            return nullptr;
        }
        // Filtered before receiving is enabled, so that events of other subsystems do not queue up
        // in between. These calls return a negated errno, hence the -rc in the texts.
        if (const int rc = udev_monitor_filter_add_match_subsystem_devtype(events->m_monitor, "video4linux", nullptr);
            rc < 0) {
            failure = std::string("udev filter on video4linux refused: ") + std::strerror(-rc);
            return nullptr;
        }
        if (const int rc = udev_monitor_enable_receiving(events->m_monitor); rc < 0) {
            failure = std::string("udev monitor cannot receive: ") + std::strerror(-rc);
            return nullptr;
        }
        return events;
    }

    ~UdevVideoEvents() override
    {
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
    }

    int Fd() const override { return udev_monitor_get_fd(m_monitor); }

    std::optional<std::string> NextAction() override
    {
        // The socket does not block: no device means nothing waits.
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (!device)
            return std::nullopt;
        const char* action = udev_device_get_action(device);
        // The action belongs to the device and is copied before the unref. A missing one becomes
        // an empty text, since nullopt would end the caller's loop with events still waiting.
        std::string text = action ? action : "";
        udev_device_unref(device);
        return text;
    }

private:
    UdevVideoEvents() = default;

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

} // namespace

DeviceMonitor::DeviceMonitor(QObject* target) : m_target(target)
{
    m_source = UdevVideoEvents::Open(m_failure);
    Start();
}

DeviceMonitor::DeviceMonitor(QObject* target, std::unique_ptr<DeviceEventSource> source)
    : m_target(target), m_source(std::move(source))
{
    if (!m_source)
        m_failure = "no event source";
    Start();
}

DeviceMonitor::~DeviceMonitor() = default;

void DeviceMonitor::Start()
{
    if (!m_source)
        return;
    // The notifier fires through the Qt event loop of the thread that creates it, so the monitor
    // has to be built on a thread that runs one.
    m_notifier = std::make_unique<QSocketNotifier>(m_source->Fd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
}

void DeviceMonitor::ReadEvents()
{
    // One message per batch: a camera brings several nodes, and each
    // message makes the window probe and perhaps rebuild its cameras.
    bool changed = false;
    // Goes on reading after a change is found: an event left behind would fire the notifier again
    // and bring a second message. Other actions are read and ignored.
    while (const std::optional<std::string> action = m_source->NextAction())
        changed = changed || *action == "add" || *action == "remove";
    if (changed)
        platform::PostMessage(m_target.data(), WM_DEVICECHANGE, 0, 0);
}
