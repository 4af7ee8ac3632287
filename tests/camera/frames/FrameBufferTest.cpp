/*
 * Checks a one-frame slot that passes camera frames from a producer thread to a consumer thread.
 * The producer fills it with SetData when IsFree says so, the consumer reads the public fields
 * while IsFilled holds and then calls MarkTaken, so the state decides which side may touch the
 * bytes. A frame that finds the slot occupied is dropped, not queued. The stress test sends
 * self-checking frames through this handover.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "camera/frames/FrameBuffer.h"

namespace {

TEST(FrameBuffer, StateDecidesWhoMayTouchTheSlot)
{
    CFrameBuffer slot;
    EXPECT_TRUE(slot.IsFree()) << "never filled";
    EXPECT_FALSE(slot.IsFilled());

    const unsigned char first[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(slot.SetData(first, 6, 1, 3, MEDIASUBTYPE_YUY2));
    EXPECT_FALSE(slot.IsFree()) << "a producer finding the frame not taken drops its own";
    EXPECT_TRUE(slot.IsFilled());
    EXPECT_EQ(slot.length, 6);
    EXPECT_EQ(slot.width, 1);
    EXPECT_EQ(slot.height, 3);
    EXPECT_EQ(slot.subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(std::memcmp(slot.data, first, 6), 0);

    slot.MarkTaken();
    EXPECT_TRUE(slot.IsFree());
    EXPECT_FALSE(slot.IsFilled());
}

TEST(FrameBuffer, GrowsOnlyForALargerFrame)
{
    CFrameBuffer slot;
    std::vector<unsigned char> bytes(1000, 7);
    ASSERT_TRUE(slot.SetData(bytes.data(), 1000, 10, 10, MEDIASUBTYPE_MJPG));
    const unsigned char* buffer = slot.data;
    EXPECT_EQ(slot.capacity, 1000);

    slot.MarkTaken();
    // The smaller frame keeps the 1000-byte buffer, so readers must go by length; the bytes from
    // 400 on are leftovers of the earlier frame.
    ASSERT_TRUE(slot.SetData(bytes.data(), 400, 10, 10, MEDIASUBTYPE_MJPG));
    EXPECT_EQ(slot.data, buffer);
    EXPECT_EQ(slot.capacity, 1000);
    EXPECT_EQ(slot.length, 400);

    slot.MarkTaken();
    // resize sets just the new last byte to 8, so finding 8 at index 1000 proves that the copy
    // reached the end after growing.
    bytes.resize(1001, 8);
    ASSERT_TRUE(slot.SetData(bytes.data(), 1001, 10, 10, MEDIASUBTYPE_MJPG));
    EXPECT_EQ(slot.capacity, 1001);
    EXPECT_EQ(slot.data[1000], 8);
}

TEST(FrameBuffer, RefusedFrameLeavesTheSlotAsItWas)
{
    struct Case {
        const char* name;
        bool nullBytes;
        int length;
    };
    const Case cases[] = {
        {"negative length", false, -1},
        {"bytes missing", true, 16},
    };
    const unsigned char bytes[16] = {};
    for (const Case& c : cases) {
        CFrameBuffer slot;
        EXPECT_FALSE(slot.SetData(c.nullBytes ? nullptr : bytes, c.length, 4, 2, MEDIASUBTYPE_YUY2)) << c.name;
        // -1 is the state of a slot that was never filled, which IsFree also accepts.
        EXPECT_EQ(slot.state.load(), -1) << c.name;
        EXPECT_EQ(slot.capacity, 0) << c.name;
    }
}

// A frame's bytes: its number, then bytes drawn from it, then a checksum of
// everything before. A frame mixing two producers' writes fails the check.
constexpr std::size_t kHeader = 4;

std::uint32_t Checksum(const unsigned char* bytes, std::size_t n)
{
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

std::vector<unsigned char> NumberedFrame(std::uint32_t number)
{
    // Sizes vary so the slot also grows while frames are in flight.
    const std::size_t length = 64 + (number * 7919u) % 4096;
    std::vector<unsigned char> bytes(length);
    std::memcpy(bytes.data(), &number, kHeader);
    std::uint32_t x = number * 2654435761u + 1;
    for (std::size_t i = kHeader; i < length - 4; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<unsigned char>(x >> 24);
    }
    const std::uint32_t sum = Checksum(bytes.data(), length - 4);
    std::memcpy(bytes.data() + length - 4, &sum, 4);
    return bytes;
}

TEST(FrameBuffer, HandedOverFramesNeverTear)
{
    constexpr std::uint32_t kFrames = 20000;
    CFrameBuffer slot;
    std::atomic<bool> producerDone{false};
    long dropped = 0;

    std::thread producer([&] {
        for (std::uint32_t n = 1; n <= kFrames; ++n) {
            const std::vector<unsigned char> frame = NumberedFrame(n);
            // Asking IsFree first is what keeps the producer off bytes the consumer may still be
            // reading.
            if (slot.IsFree())
                slot.SetData(frame.data(), static_cast<int>(frame.size()), static_cast<int>(n), 1, MEDIASUBTYPE_MJPG);
            else
                ++dropped;  // never queued
        }
        producerDone.store(true, std::memory_order_release);
    });

    long taken = 0, torn = 0;
    std::uint32_t last = 0;
    bool inOrder = true;
    while (true) {
        // The flag is read before the slot. If it is already set and the slot is then not filled,
        // no frame can follow. Read the other way round, the last frame could arrive between the
        // two checks and be left behind, and the final sum would fall short.
        const bool done = producerDone.load(std::memory_order_acquire);
        if (slot.IsFilled()) {
            std::uint32_t number = 0, sum = 0;
            const auto length = static_cast<std::size_t>(slot.length);
            std::memcpy(&number, slot.data, kHeader);
            std::memcpy(&sum, slot.data + length - 4, 4);
            // Width carries the frame number too, so the check covers fields that belong to
            // another frame as well as mixed bytes.
            if (sum != Checksum(slot.data, length - 4) || slot.width != static_cast<int>(number) ||
                length != NumberedFrame(number).size())
                ++torn;
            inOrder = inOrder && number > last;
            last = number;
            ++taken;
            slot.MarkTaken();
        } else if (done) {
            break;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();

    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(inOrder);
    EXPECT_GT(taken, 0);
    // dropped is a plain long written by the producer, so it may be read only after join.
    EXPECT_EQ(taken + dropped, static_cast<long>(kFrames));
}

} // namespace

// A producer handing two frames over back to back waits briefly for the
// consumer to take the first, and gives up after its bound.
TEST(FrameBuffer, WaitFreeLastsUntilTheFrameIsTakenOrTheBound)
{
    CFrameBuffer slot;
    EXPECT_TRUE(slot.WaitFree(std::chrono::microseconds(0))) << "never filled";
    const unsigned char frame[4] = {1, 2, 3, 4};
    ASSERT_TRUE(slot.SetData(frame, 4, 2, 1, MEDIASUBTYPE_MJPG));
    EXPECT_FALSE(slot.WaitFree(std::chrono::milliseconds(1))) << "nobody takes it";

    std::thread consumer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        slot.MarkTaken();
    });
    // The long bound is never waited out: the call returns once the consumer takes the frame after
    // about 3 ms, and a slow machine still passes.
    EXPECT_TRUE(slot.WaitFree(std::chrono::seconds(60)));
    consumer.join();
}
