#pragma once
// What the capture tests share: one Qt application object per test program,
// a window stand-in that records posted messages, and bounded waits.
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QObject>

#include "platform/Messages.h"
#include "support/GuiApplication.h"

namespace capturetest {

// Stands in for the owner window: keeps every posted message number.
class MessageCatcher : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (const platform::MessageEvent* m = platform::AsMessage(e)) {
            messages.push_back(m->message);
            return true;
        }
        return QObject::event(e);
    }
    std::vector<unsigned> messages;
};

// Serves the thread's events until done() holds; false when the limit passed first.
inline bool ServeEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Waits (without events) until done() holds; false when the limit passed first.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Generous: these bound waits for things that happen in milliseconds, also
// under the sanitizers on a busy machine.
constexpr std::chrono::milliseconds kPatience{10000};

} // namespace capturetest
