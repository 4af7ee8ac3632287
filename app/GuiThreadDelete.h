#pragma once
// Objects that own widgets must die on the GUI thread. A shared_ptr made by
// MakeGuiOwned deletes its object at once when the last reference drops on
// the GUI thread, and queues the deletion to the GUI thread's event loop when
// it drops anywhere else (a worker that held the last reference).
#include <memory>

#include <QCoreApplication>
#include <QThread>

namespace guithread {

// True on the thread of the application object (or when there is none).
inline bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

template <class T>
void Delete(T* object)
{
    if (OnGuiThread()) {
        delete object;
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [object] { delete object; }, Qt::QueuedConnection);
}

} // namespace guithread

template <class T>
std::shared_ptr<T> MakeGuiOwned(T* object)
{
    return std::shared_ptr<T>(object, [](T* p) { guithread::Delete(p); });
}
