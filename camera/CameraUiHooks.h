#pragma once
// The camera library links no widgets: the few operations that need one go
// through hooks that the widget library installs (InstallCameraUi() in
// camera/ui), called once by the program's main() and by every tool that
// shows camera dialogs or a live display. Without hooks those operations do
// nothing, and a display gets no window.
#include <functional>
#include <string>

#include "camera/display/ShowWindow.h"

class CVideoBaseClass;
class QWidget;

enum class PropertyPageKind {
    Stream,    // the stream format and size (the capture pin's page)
    Controls,  // the camera's controls (the capture filter's page)
};

struct CameraUiHooks {
    // Shows the page for the source, modal to owner (may be null).
    std::function<void(QWidget* owner, CVideoBaseClass& source, PropertyPageKind kind)> showPropertyPage;
    // Adds one entry to a combo box.
    std::function<void(QWidget* comboBox, const std::wstring& text)> addComboBoxItem;
    // Makes a display's window (ShowWindow.h).
    ShowWindowFactory createShowWindow;
};

void SetCameraUiHooks(CameraUiHooks hooks);
const CameraUiHooks& GetCameraUiHooks();
