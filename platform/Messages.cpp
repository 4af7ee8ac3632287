#include "platform/Messages.h"

#include <atomic>

#include <QCoreApplication>

namespace platform {
namespace {

// Qt's event queue hands an event from the poster's thread to the
// receiver's under a lock ThreadSanitizer cannot see; this release and
// acquire pair shows it the hand-over. Costs one atomic add per post.
std::atomic<unsigned> g_posted{0};

} // namespace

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
    auto* event = new MessageEvent(message, wParam, lParam);
    g_posted.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(target, event);
    return true;
}

const MessageEvent* AsMessage(const QEvent* event)
{
    g_posted.load(std::memory_order_acquire);
    if (!event || event->type() != MessageEvent::EventType())
        return nullptr;
    return static_cast<const MessageEvent*>(event);
}

} // namespace platform
