#pragma once
// What the display and controller tests share: a fake display window that
// records what the display asks of it, and frames put into a display's
// hand-over slots.
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/CameraUiHooks.h"
#include "camera/capture/CaptureTestSupport.h"
#include "camera/display/ShowVideoPro.h"
#include "camera/display/ShowWindow.h"
#include "camera/frames/FrameBuffer.h"
#include "support/GuiApplication.h"

namespace displaytest {

// What one fake window saw; outlives the window.
struct WindowRecord {
    QObject* parent = nullptr;
    RECT rect{};
    bool visible = true;
    std::atomic<int> repaints{0};
    std::atomic<bool> destroyed{false};
    std::shared_ptr<DisplayScene> scene;
};

class FakeShowWindow final : public ShowWindow {
public:
    explicit FakeShowWindow(std::shared_ptr<WindowRecord> record) : m_record(std::move(record)) {}
    ~FakeShowWindow() override { m_record->destroyed = true; }
    QWidget* Widget() const override { return nullptr; }
    void SetVisible(bool visible) override { m_record->visible = visible; }
    void Move(const RECT& rect) override { m_record->rect = rect; }
    void RequestRepaint() override { ++m_record->repaints; }

private:
    std::shared_ptr<WindowRecord> m_record;
};

// Installs a window factory for its lifetime that makes fake windows, or
// none when refusing. Makes the test program's Qt application first: a
// display makes its window on the GUI thread only.
class FakeWindows {
public:
    explicit FakeWindows(bool refuse = false) : m_saved(GetCameraUiHooks())
    {
        testsupport::NeedGuiApplication();
        CameraUiHooks hooks = m_saved;
        hooks.createShowWindow = [this, refuse](QObject* parent, const RECT& rect,
                                                std::shared_ptr<DisplayScene> scene) -> std::unique_ptr<ShowWindow> {
            if (refuse)
                return nullptr;
            auto record = std::make_shared<WindowRecord>();
            record->parent = parent;
            record->rect = rect;
            record->scene = std::move(scene);
            made.push_back(record);
            return std::make_unique<FakeShowWindow>(record);
        };
        SetCameraUiHooks(hooks);
    }
    ~FakeWindows() { SetCameraUiHooks(m_saved); }
    FakeWindows(const FakeWindows&) = delete;
    FakeWindows& operator=(const FakeWindows&) = delete;

    std::vector<std::shared_ptr<WindowRecord>> made;

private:
    CameraUiHooks m_saved;
};

// Channel-0 frames the display has finished with: shown or dropped.
inline long Handled(const DisplayStatistics& s)
{
    return s.shown + s.limitDrops + s.badDrops + s.staleDrops;
}

// Puts a frame into the slot once the slot is free; false when it stays busy.
inline bool Put(CFrameBuffer& slot, const unsigned char* bytes, int length, int width, int height,
                MediaSubtype subtype)
{
    return capturetest::WaitUntil([&] { return slot.IsFree(); }, capturetest::kPatience) &&
           slot.SetData(bytes, length, width, height, subtype);
}

inline bool Put(CFrameBuffer& slot, const cv::Mat& packedBgr)
{
    return Put(slot, packedBgr.data, static_cast<int>(packedBgr.total() * 3), packedBgr.cols, packedBgr.rows,
               SUBTYPE_PACKED_BGR24);
}

// Puts a channel-0 frame in and waits until the display has shown or dropped it.
inline bool Show(CShowVideoPro& display, const unsigned char* bytes, int length, int width, int height,
                 MediaSubtype subtype)
{
    const long before = Handled(display.Statistics());
    return Put(display.incomingBuffers[0], bytes, length, width, height, subtype) &&
           capturetest::WaitUntil([&] { return Handled(display.Statistics()) > before; }, capturetest::kPatience);
}

inline bool Show(CShowVideoPro& display, const cv::Mat& packedBgr)
{
    return Show(display, packedBgr.data, static_cast<int>(packedBgr.total() * 3), packedBgr.cols, packedBgr.rows,
                SUBTYPE_PACKED_BGR24);
}

} // namespace displaytest
