#pragma once
// Running this thread's Qt event loop while a test waits for something the
// loop brings about (a posted message, a socket served through it).
#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>

#include "platform/LocalMessage.h"

namespace testsupport {

// Runs the loop until done() holds or the limit passes; done()'s last value.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A local message sent from another thread while this one runs the loop
// (which may be the receiver's).
inline platform::LocalSendResult SendWhilePumping(const std::wstring& title, unsigned message, WPARAM wParam,
                                                  LPARAM lParam, std::chrono::milliseconds bound)
{
    platform::LocalSendResult r;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        r = platform::SendLocalMessage(title, message, wParam, lParam, bound);
        done = true;
    });
    PumpUntil([&] { return done.load(); }, bound + std::chrono::seconds(2));
    sender.join();
    return r;
}

} // namespace testsupport
