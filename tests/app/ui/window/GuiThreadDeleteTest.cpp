/*
 * Proves that an object held through MakeGuiOwned is deleted on the GUI thread wherever its last
 * reference is dropped: at once there, or queued from a worker until events are processed. Watched
 * stores the deleting thread in an atomic that outlives it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QThread>

#include "app/GuiThreadDelete.h"

namespace {

struct Watched {
    explicit Watched(std::atomic<QThread*>* where) : m_where(where) {}
    ~Watched() { m_where->store(QThread::currentThread()); }
    std::atomic<QThread*>* m_where;
};

TEST(GuiThreadDelete, LastReferenceOnAWorkerDeletesOnTheGuiThread)
{
    std::atomic<QThread*> deletedOn{nullptr};
    auto owned = MakeGuiOwned(new Watched(&deletedOn));
    std::weak_ptr<Watched> weak = owned;
    // Moved in, so the worker holds the last reference.
    std::thread worker([held = std::move(owned)]() mutable { held.reset(); });
    worker.join();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(deletedOn.load(), nullptr) << "queued, not run on the worker";
    QCoreApplication::processEvents();
    EXPECT_EQ(deletedOn.load(), QCoreApplication::instance()->thread());

    // On the GUI thread it goes at once.
    auto here = MakeGuiOwned(new Watched(&deletedOn));
    deletedOn = nullptr;
    here.reset();
    EXPECT_EQ(deletedOn.load(), QThread::currentThread());
}

} // namespace
