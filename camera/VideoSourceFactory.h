#pragma once
// Makes the video source of a kind: the camera controller's sources, and the
// main window's temporary ones for probing.
#include <memory>

#include "camera/VideoBaseClass.h"

// Source kinds.
constexpr int kSourceUsbCamera = 0;
constexpr int kSourceCameraService = 1;
constexpr int kSourceCameraModule = 2;

// kSourceCameraService and kSourceCameraModule: null (no such source is
// built yet); any other kind: a USB camera on the device access in force.
// Null also when the object cannot be made.
std::unique_ptr<CVideoBaseClass> CreateVideoSource(int kind);
