/*
 * Tests that DeviceMonitor turns device events into WM_DEVICECHANGE messages for a target object.
 * PipeEvents supplies the actions through a real pipe, the monitor picks them up when the event
 * loop runs, and MessageRecorder keeps what is posted to it. Everything runs on the test's thread,
 * so nothing arrives until DeliverEvents is called, and actions pushed before that call form one
 * batch.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <deque>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/CameraMessages.h"
#include "camera/discovery/DeviceMonitor.h"
#include "platform/Messages.h"
#include "support/GuiApplication.h"

namespace {

// Events written into a pipe, so the monitor's socket notifier sees them.
class PipeEvents : public DeviceEventSource {
public:
    PipeEvents()
    {
        // Non-blocking, because NextAction is called until nothing is left and a blocking read on
        // the drained pipe would hang the test.
        if (pipe2(m_fds, O_NONBLOCK | O_CLOEXEC) != 0)
            ADD_FAILURE() << "no pipe";
    }
    ~PipeEvents() override
    {
        close(m_fds[0]);
        close(m_fds[1]);
    }

    void Push(const std::string& action)
    {
        // One byte goes into the pipe for each queued action, so the descriptor stays readable
        // exactly as long as actions are waiting.
        m_actions.push_back(action);
        ASSERT_EQ(write(m_fds[1], "e", 1), 1);
    }

    int Fd() const override { return m_fds[0]; }

    std::optional<std::string> NextAction() override
    {
        char byte;
        // The read takes this action's byte out of the pipe. Once the pipe is empty it fails, and
        // nullopt marks the end of the batch.
        if (read(m_fds[0], &byte, 1) != 1 || m_actions.empty())
            return std::nullopt;
        std::string action = m_actions.front();
        m_actions.pop_front();
        return action;
    }

private:
    int m_fds[2] = {-1, -1};
    std::deque<std::string> m_actions;
};

class MessageRecorder : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (const platform::MessageEvent* m = platform::AsMessage(e)) {
            // Stored as a copy, since Qt deletes a posted event once it has been delivered.
            messages.push_back(*m);
            return true;
        }
        return QObject::event(e);
    }
    std::vector<platform::MessageEvent> messages;
};

void DeliverEvents()
{
    QCoreApplication::processEvents();  // the notifier reads the waiting events
    // Flushes messages that the notifier's handler posted during the call above, so the caller can
    // check them at once.
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(DeviceMonitor, PostsOneDeviceChangePerBatchWithAnAddOrRemove)
{
    testsupport::NeedGuiApplication();
    MessageRecorder window;
    auto events = std::make_unique<PipeEvents>();
    // Ownership moves into the monitor on the next line; this pointer is good only while the
    // monitor lives.
    PipeEvents* source = events.get();
    DeviceMonitor monitor(&window, std::move(events));
    ASSERT_TRUE(monitor.IsRunning());

    for (const char* action : {"add", "change", "bind", "remove", "", "unbind", "add"})
        source->Push(action);
    DeliverEvents();

    // Seven actions, three of them add or remove, still make a single message.
    ASSERT_EQ(window.messages.size(), 1u);
    for (const platform::MessageEvent& m : window.messages) {
        EXPECT_EQ(m.message, WM_DEVICECHANGE);
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam, 0);
    }

    source->Push("remove");  // the monitor keeps listening
    DeliverEvents();
    EXPECT_EQ(window.messages.size(), 2u);

    for (const char* action : {"change", "bind"})  // a batch without add or remove
        source->Push(action);
    DeliverEvents();
    EXPECT_EQ(window.messages.size(), 2u);
}

TEST(DeviceMonitor, WithoutEventsOrTargetItDoesNothing)
{
    testsupport::NeedGuiApplication();
    MessageRecorder window;
    DeviceMonitor failed(&window, nullptr);
    EXPECT_FALSE(failed.IsRunning());
    EXPECT_FALSE(failed.Failure().empty());

    auto events = std::make_unique<PipeEvents>();
    PipeEvents* source = events.get();
    {
        auto target = std::make_unique<MessageRecorder>();
        DeviceMonitor orphan(target.get(), std::move(events));
        target.reset();  // the window goes before its monitor
        // The source is still alive inside the monitor, so the event does get read, with no target
        // left to post to. The test passes if this runs through without a crash.
        source->Push("add");
        DeliverEvents();
    }
    EXPECT_TRUE(window.messages.empty());
}

TEST(DeviceMonitor, SystemMonitorStartsOrSaysWhyNot)
{
    testsupport::NeedGuiApplication();
    MessageRecorder window;
    DeviceMonitor monitor(&window);  // udev may be missing here (a container)
    // Holds with or without udev: a running monitor has no failure text, and a stopped one must
    // give a reason.
    EXPECT_EQ(monitor.IsRunning(), monitor.Failure().empty()) << monitor.Failure();
    DeliverEvents();
}
