#pragma once
// Makes the video source of a kind: the camera controller's sources, and the
// main window's temporary ones for probing.
#include <memory>

#include "camera/VideoBaseClass.h"

// Source kinds.
constexpr int kSourceUsbCamera = 0;
constexpr int kSourceCameraService = 1;
constexpr int kSourceCameraModule = 2;

// kSourceCameraService: a camera-service client (TcpRemoteData.h);
// kSourceCameraModule: a network camera through the camera module
// (KoltStreamerData.h); any other kind: a USB camera on the device access in
// force. Null when the object cannot be made.
std::unique_ptr<CVideoBaseClass> CreateVideoSource(int kind);
