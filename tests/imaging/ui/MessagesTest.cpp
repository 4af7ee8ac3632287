/*
 * Posts messages to a recording receiver and runs the event loop to see what arrives, covering
 * delayed delivery, order, parameters and receivers that are missing or already deleted.
 */
#include <gtest/gtest.h>

#include <memory>

#include "UiTestSupport.h"
#include "platform/Messages.h"

using uitest::MessageSink;

TEST(Messages, PostedMessageArrivesLaterWithItsParametersInOrder)
{
    MessageSink sink;
    ASSERT_TRUE(platform::PostMessage(&sink, WM_USER + 49, 0, 0));
    ASSERT_TRUE(platform::PostMessage(&sink, WM_USER + 80, 3, 2));
    // Negative values check that neither parameter loses its sign or upper bits on the way through
    // the queue.
    ASSERT_TRUE(platform::PostMessage(&sink, WM_USER + 53, static_cast<WPARAM>(-1), -7));
    // Nothing is delivered inside the poster's call.
    EXPECT_TRUE(sink.received.empty());

    uitest::ProcessEvents();
    ASSERT_EQ(sink.received.size(), 3u);
    EXPECT_EQ(sink.received[0].message, WM_USER + 49);
    EXPECT_EQ(sink.received[1].message, WM_USER + 80);
    EXPECT_EQ(sink.received[1].wParam, 3u);
    EXPECT_EQ(sink.received[1].lParam, 2);
    EXPECT_EQ(sink.received[2].wParam, static_cast<WPARAM>(-1));
    EXPECT_EQ(sink.received[2].lParam, -7);
}

TEST(Messages, NoTargetIsRefusedAndADeletedTargetGetsNothing)
{
    EXPECT_FALSE(platform::PostMessage(nullptr, WM_USER + 49));

    auto sink = std::make_unique<MessageSink>();
    // The message is still queued when its receiver is destroyed, so running the events has to
    // drop it.
    platform::PostMessage(sink.get(), WM_USER + 49);
    sink.reset();
    uitest::ProcessEvents();  // must not touch the deleted receiver

    QEvent other(QEvent::User);
    // An event of another type converts to null, so the caller can tell it from a posted message.
    EXPECT_EQ(platform::AsMessage(&other), nullptr);
}
