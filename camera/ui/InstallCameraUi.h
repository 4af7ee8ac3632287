#pragma once
// Installs the camera library's widget hooks (CameraUiHooks.h): property
// pages as CameraPropertyDialog, combo-box entries added to a QComboBox,
// display windows as ShowVideoWindow. Called once by the program's main()
// and by every tool that shows camera dialogs or displays, before any camera
// object exists.
void InstallCameraUi();
