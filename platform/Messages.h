#pragma once
// Window messages between Qt objects: a posted message is one custom event
// carrying (message, wParam, lParam), delivered later by the receiver's event
// loop. Message numbers stay the WM_USER+N values the program has always used.
#include <cstdint>

#include <QEvent>

#include "platform/WinTypes.h"

class QObject;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

namespace platform {

class MessageEvent : public QEvent {
public:
    MessageEvent(unsigned message, WPARAM wParam, LPARAM lParam);

    // The event type every posted message uses.
    static QEvent::Type EventType();

    unsigned message;
    WPARAM wParam;
    LPARAM lParam;
};

// Queues the message for the target; the target's event() sees a
// MessageEvent after the caller has returned to the event loop. False when
// there is no target.
bool PostMessage(QObject* target, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// The message an event carries, or nullptr when it is no posted message.
const MessageEvent* AsMessage(const QEvent* event);

} // namespace platform
