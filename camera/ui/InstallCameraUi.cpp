/*
 * Connects the camera code to Qt by filling one CameraUiHooks table and handing it over in a
 * single call.
 */
#include "camera/ui/InstallCameraUi.h"

#include <QComboBox>
#include <QString>

#include "camera/CameraUiHooks.h"
#include "camera/capture/USBCamra.h"
#include "camera/ui/CameraPropertyDialog.h"
#include "camera/ui/ShowVideoWindow.h"

void InstallCameraUi()
{
    CameraUiHooks hooks;
    hooks.showPropertyPage = [](QWidget* owner, CVideoBaseClass& source, PropertyPageKind kind) {
        // Only the USB camera has stream settings to show.
        const auto* usb = dynamic_cast<const CUSBCamra*>(&source);
        // A source that is not a CUSBCamra makes the cast null, so FORMAT_YUY2 is passed.
        CameraPropertyDialog dialog(source, usb ? usb->FormatCode() : FORMAT_YUY2, kind, owner);
        dialog.exec();
    };
    hooks.addComboBoxItem = [](QWidget* comboBox, const std::wstring& text) {
        // Null or another widget type adds nothing.
        if (auto* combo = qobject_cast<QComboBox*>(comboBox))
            combo->addItem(QString::fromStdWString(text));
    };
    hooks.createShowWindow = CreateShowVideoWindow;
    SetCameraUiHooks(std::move(hooks));
}
