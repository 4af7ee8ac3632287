#pragma once
// Window messages of the camera layer, posted with platform::PostMessage.
#include "platform/WinTypes.h"

// The camera's own button delivered a still nobody asked for (wParam 0, lParam 0).
constexpr unsigned WM_DEVICE_CAPTURE = WM_USER + 101;
// A video device came or went (wParam and lParam 0).
constexpr unsigned WM_DEVICECHANGE = 0x0219;
