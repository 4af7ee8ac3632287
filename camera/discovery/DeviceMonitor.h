#pragma once
// Tells a window when a video device is plugged in or pulled out: the
// "video4linux" events of udev, read through the event loop of the thread that
// made the monitor. The events waiting when the socket wakes are read as one
// batch; a batch holding an "add" or "remove" is posted to the target once
// as WM_DEVICECHANGE (wParam 0, lParam 0).
#include <memory>
#include <optional>
#include <string>

#include <QPointer>

class QObject;
class QSocketNotifier;

// Where the monitor's events come from: udev on the system, a fake in tests.
class DeviceEventSource {
public:
    virtual ~DeviceEventSource() = default;
    // A descriptor that is readable while an event waits.
    virtual int Fd() const = 0;
    // Takes the next waiting event and answers its action ("add", "remove",
    // "change", ...; empty when it has none); nullopt when none waits. Never blocks.
    virtual std::optional<std::string> NextAction() = 0;
};

class DeviceMonitor {
public:
    // Made, used and destroyed on a thread with a Qt event loop (the GUI
    // thread). Starts at once with udev's events; where udev or its netlink
    // socket is unavailable (a container, say) the monitor is not running and
    // does nothing.
    explicit DeviceMonitor(QObject* target);
    // Reads the given source instead (nullptr: not running).
    DeviceMonitor(QObject* target, std::unique_ptr<DeviceEventSource> source);
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    bool IsRunning() const { return m_notifier != nullptr; }
    // Why the monitor is not running; empty while it runs.
    const std::string& Failure() const { return m_failure; }

private:
    void Start();
    void ReadEvents();

    QPointer<QObject> m_target;
    std::unique_ptr<DeviceEventSource> m_source;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::string m_failure;
};
