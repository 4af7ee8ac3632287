/*
 * Passes one frame at a time through a slot that keeps its buffer between frames. SetData reserves
 * room, copies the bytes and publishes; a decoder can call Reserve and Publish around its own
 * writing instead. The state store follows the size and subtype, so a consumer that sees 0 sees
 * them too.
 */
#include "camera/frames/FrameBuffer.h"

#include <cstring>
#include <new>
#include <thread>

#include "platform/MemoryTuning.h"

CFrameBuffer::~CFrameBuffer()
{
    delete[] data;
}

bool CFrameBuffer::SetData(const unsigned char* bytes, int length_, int width_, int height_, MediaSubtype subtype_)
{
    if (length_ > 0 && !bytes)
        return false;
    unsigned char* target = Reserve(length_);
    if (!target)
        return false;
    if (length_ > 0)
        std::memcpy(target, bytes, static_cast<std::size_t>(length_));
    Publish(length_, width_, height_, subtype_);
    return true;
}

unsigned char* CFrameBuffer::Reserve(int length_)
{
    if (length_ < 0)
        return nullptr;
    // Testing data as well gives an empty first frame a buffer, so null here means failure alone.
    if (length_ > capacity || !data) {
        // The slack lets decoders read a few bytes past the end safely.
        unsigned char* grown = new (std::nothrow) unsigned char[static_cast<std::size_t>(length_) + 64];
        if (!grown)
            return nullptr;
        platform::PreferHugePages(grown, static_cast<std::size_t>(length_));
        // The old buffer goes only once its replacement exists, so a failed allocation leaves the
        // slot unchanged.
        delete[] data;
        data = grown;
        capacity = length_;
    }
    return data;
}

void CFrameBuffer::Publish(int length_, int width_, int height_, MediaSubtype subtype_)
{
    length = length_;
    width = width_;
    height = height_;
    subtype = subtype_;
    state.store(0, std::memory_order_release);
    if (IFrameArrival* consumer = arrival.load(std::memory_order_acquire))
        consumer->FrameArrived();
}

bool CFrameBuffer::WaitFree(std::chrono::microseconds bound) const
{
    constexpr auto kStep = std::chrono::microseconds(250);
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!IsFree()) {
        // The state is tested before the deadline, so a bound of zero still checks once.
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(kStep);
    }
    return true;
}
