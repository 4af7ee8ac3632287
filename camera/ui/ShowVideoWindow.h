#pragma once
// The display window: a PreviewWidget titled "ShowVideoWindow" that paints a
// display's surface, made by CreateShowVideoWindow (the factory
// InstallCameraUi installs; ShowWindow.h says what a display expects).
//
// Repaint requests from any thread become at most one queued call to the
// GUI thread. For the probe the window notes which frame it painted and the
// longest GUI-thread time one frame cost (taking the repaint requests plus
// the paint, lock waits included).
#include <memory>

#include "camera/display/ShowWindow.h"
#include "camera/ui/PreviewWidget.h"

class ShowVideoWidget : public PreviewWidget {
    Q_OBJECT
public:
    // The widget keeps the scene alive as long as it lives.
    ShowVideoWidget(std::shared_ptr<DisplayScene> scene, QWidget* parent);

    // Repaints what the surface collected since the last call.
    void Repaint();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<DisplayScene> m_scene;
    long long m_requestMicroseconds = 0;  // taking the requests since the last paint
};

// A child of parent at rect, raised and shown, or a top-level window at
// rect when parent is no widget; null without a QApplication.
std::unique_ptr<ShowWindow> CreateShowVideoWindow(QObject* parent, const RECT& rect,
                                                  std::shared_ptr<DisplayScene> scene);
