#include "platform/Messages.h"

#include <QCoreApplication>

namespace platform {

MessageEvent::MessageEvent(unsigned message, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam)
{
}

QEvent::Type MessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostMessage(QObject* target, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!target)
        return false;
    QCoreApplication::postEvent(target, new MessageEvent(message, wParam, lParam));
    return true;
}

const MessageEvent* AsMessage(const QEvent* event)
{
    if (!event || event->type() != MessageEvent::EventType())
        return nullptr;
    return static_cast<const MessageEvent*>(event);
}

} // namespace platform
