#pragma once
// The video-processing and camera-control properties of the video-source
// interface on a V4L2 node's controls.
//
//   video processing: 0 brightness, 1 contrast, 2 hue (+ hue auto),
//   3 saturation, 4 sharpness, 5 gamma, 7 white balance temperature
//   (+ automatic white balance), 8 backlight compensation, 9 gain (+ auto
//   gain); 6 (colour enable) has no V4L2 control.
//   camera control: 0 pan, 1 tilt, 3 zoom, 4 exposure (+ exposure auto),
//   5 iris, 6 focus (+ focus auto), all absolute; 2 (roll) has none.
//
// The "+" control is the property's automatic companion: a property is
// automatic (flag 1) when its companion says so, else manual (flag 2).
//
// Exposure is given in the interface's own unit, log2 of the exposure time
// in seconds (-3 = 1/8 s), converted to and from V4L2's 100 us units: the
// program's stored exposure, its one-step slider and its "any value above the
// range means automatic" all rely on that scale.
//
// Every answer is an HRESULT: E_FAIL for a property without a control or a
// control the camera lacks, refuses or has disabled; out-parameters are
// written only on success.
#include "platform/WinTypes.h"

namespace camdev {

class DeviceAccess;

enum class PropertyFamily { VideoProcAmp, CameraControl };

// min, max, step and default in the interface's units; flags 3 (automatic
// and manual) when the property has an automatic companion, else 2.
HRESULT GetPropertyRange(DeviceAccess& access, int fd, PropertyFamily family, long property, long* min, long* max,
                         long* step, long* defaultValue, long* flags);
// The value and flag (1 automatic, 2 manual).
HRESULT GetProperty(DeviceAccess& access, int fd, PropertyFamily family, long property, long* value, long* flags);
// Within [min, max] the value is snapped down to min + k x step (a step of 0
// leaves it as it is), the companion set to manual first, the value set and
// *applied receives what was set. Outside the range the default is set and
// the companion set to automatic (a property without a companion simply gets
// its default); *applied is left alone.
HRESULT SetProperty(DeviceAccess& access, int fd, PropertyFamily family, long property, long value, long* applied);

} // namespace camdev
