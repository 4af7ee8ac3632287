/*
 * Turns a property number into a V4L2 control and carries range, read and write requests to the
 * device through DeviceAccess::Ioctl. The three public functions look up a table row with Find
 * and, where it names one, consult the automatic companion control. Range and write requests first
 * query the control's limits and check the request against those limits in interface units, so
 * exposure is converted before the comparison and again before the write. Nothing is cached
 * between calls: limits and modes are asked of the device each time.
 */
#include "camera/capture/V4l2Controls.h"

#include <algorithm>
#include <cmath>
#include <linux/videodev2.h>

#include "camera/VideoBaseClass.h"
#include "camera/capture/DeviceAccess.h"

namespace camdev {
namespace {

// One table row. The property number is not stored, because the row's position in its table is the
// number.
struct Mapping {
    unsigned id;         // 0: the property has no control
    unsigned companion;  // its automatic switch; 0: none
    bool exposure;       // converted between log2 seconds and 100 us units
};

// Row order is the interface: property 7 picks the eighth row, so the empty row at 6 must stay to
// keep white balance, backlight and gain in place.
constexpr Mapping kVideoProcAmp[] = {
    {V4L2_CID_BRIGHTNESS, 0, false},
    {V4L2_CID_CONTRAST, 0, false},
    {V4L2_CID_HUE, V4L2_CID_HUE_AUTO, false},
    {V4L2_CID_SATURATION, 0, false},
    {V4L2_CID_SHARPNESS, 0, false},
    {V4L2_CID_GAMMA, 0, false},
    {0, 0, false},  // colour enable
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, false},
    {V4L2_CID_BACKLIGHT_COMPENSATION, 0, false},
    {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, false},
};

// Indexed the same way; the roll row holds position 2 so that zoom stays at 3.
constexpr Mapping kCameraControl[] = {
    {V4L2_CID_PAN_ABSOLUTE, 0, false},
    {V4L2_CID_TILT_ABSOLUTE, 0, false},
    {0, 0, false},  // roll
    {V4L2_CID_ZOOM_ABSOLUTE, 0, false},
    {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, true},
    {V4L2_CID_IRIS_ABSOLUTE, 0, false},
    {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO, false},
};

// V4L2's exposure unit in seconds.
constexpr double kExposureUnit = 100e-6;

const Mapping* Find(PropertyFamily family, long property)
{
    const Mapping* table = family == PropertyFamily::VideoProcAmp ? kVideoProcAmp : kCameraControl;
    const long count = family == PropertyFamily::VideoProcAmp ? std::size(kVideoProcAmp) : std::size(kCameraControl);
    // The bounds tests must come before the table access; an empty row gives the same null as a
    // number outside the table.
    if (property < 0 || property >= count || table[property].id == 0)
        return nullptr;
    return &table[property];
}

// The control exists, is enabled and holds a plain integer value.
bool Query(DeviceAccess& access, int fd, unsigned id, v4l2_queryctrl& q)
{
    // The struct is cleared because callers pass it uninitialised and the ioctl reads its input
    // from it. The limits may be used only after a true result.
    q = {};
    q.id = id;
    if (access.Ioctl(fd, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
        return false;
    // Buttons, strings, 64-bit controls and class headings are turned away, since Read and Write
    // carry a single 32-bit value.
    return q.type == V4L2_CTRL_TYPE_INTEGER || q.type == V4L2_CTRL_TYPE_BOOLEAN || q.type == V4L2_CTRL_TYPE_MENU ||
           q.type == V4L2_CTRL_TYPE_INTEGER_MENU;
}

bool Read(DeviceAccess& access, int fd, unsigned id, long& value)
{
    v4l2_control c{};
    c.id = id;
    if (access.Ioctl(fd, VIDIOC_G_CTRL, &c) < 0)
        return false;
    value = c.value;
    return true;
}

bool Write(DeviceAccess& access, int fd, unsigned id, long value)
{
    v4l2_control c{};
    c.id = id;
    c.value = static_cast<int>(value);
    return access.Ioctl(fd, VIDIOC_S_CTRL, &c) == 0;
}

bool MenuOffers(DeviceAccess& access, int fd, const v4l2_queryctrl& q, int item)
{
    // A menu may have gaps between its limits, so the range test alone is not enough and the
    // driver is asked for the item. Testing first also keeps a negative item out of the unsigned
    // index.
    if (item < q.minimum || item > q.maximum)
        return false;
    v4l2_querymenu m{};
    m.id = q.id;
    m.index = static_cast<unsigned>(item);
    return access.Ioctl(fd, VIDIOC_QUERYMENU, &m) == 0;
}

bool IsAutomatic(unsigned companion, long value)
{
    // Exposure needs its own test because its menu runs against the usual switch: full automatic
    // is 0 and manual is 1. Shutter priority counts as manual, as the exposure time is then still
    // set by hand.
    if (companion == V4L2_CID_EXPOSURE_AUTO)
        return value == V4L2_EXPOSURE_AUTO || value == V4L2_EXPOSURE_APERTURE_PRIORITY;
    return value != 0;
}

// The companion's value for automatic or manual; false when the camera offers no such setting.
bool CompanionValue(DeviceAccess& access, int fd, const v4l2_queryctrl& q, bool automatic, long& value)
{
    if (q.id != V4L2_CID_EXPOSURE_AUTO) {
        value = automatic ? 1 : 0;
        return true;
    }
    // Aperture priority is tried before full automatic, as a camera may offer only one of them.
    // For manual both entries are the same, so there is no fallback.
    const int wanted[] = {automatic ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_MANUAL,
                          automatic ? V4L2_EXPOSURE_AUTO : V4L2_EXPOSURE_MANUAL};
    for (const int item : wanted)
        if (MenuOffers(access, fd, q, item)) {
            value = item;
            return true;
        }
    return false;
}

long ToLog2Seconds(long units)
{
    // Raising units to at least 1 keeps log2 away from zero and negative input. A reading of 1250
    // is 0.125 s and gives -3; 1 gives -13.
    return std::lround(std::log2(static_cast<double>(std::max(units, 1L)) * kExposureUnit));
}

// The device value nearest to 2^seconds, inside the control's range and on its step.
long ToExposureUnits(long log2Seconds, const v4l2_queryctrl& q)
{
    const double units = std::exp2(static_cast<double>(log2Seconds)) / kExposureUnit;
    // Clamping is needed because the rounded log2 limits can lie outside the device's: a maximum
    // of 2047 units is reported as -2, yet 2^-2 s is 2500 units, which comes back to 2047.
    long value = std::lround(std::clamp(units, static_cast<double>(q.minimum), static_cast<double>(q.maximum)));
    if (q.step > 0) {
        // Adding half a step rounds to the nearest step, which can overshoot the maximum. With
        // limits 0 to 2047 and step 10, 2047 becomes 2050 and is then taken back to 2040.
        value = q.minimum + (value - q.minimum + q.step / 2) / q.step * q.step;
        if (value > q.maximum)
            value -= q.step;
    }
    return value;
}

struct Range {
    long min, max, step, defaultValue;
};

Range InterfaceRange(const Mapping& m, const v4l2_queryctrl& q)
{
    // Whole log2 values are the only positions offered for exposure, so the step is 1 whatever the
    // device's own step is.
    if (m.exposure)
        return {ToLog2Seconds(q.minimum), ToLog2Seconds(q.maximum), 1, ToLog2Seconds(q.default_value)};
    return {q.minimum, q.maximum, q.step, q.default_value};
}

bool HasCompanion(DeviceAccess& access, int fd, const Mapping& m, v4l2_queryctrl& q)
{
    // Without a companion in the row q stays unwritten, so callers may read it only after a true
    // result.
    return m.companion != 0 && Query(access, fd, m.companion, q);
}

} // namespace

HRESULT GetPropertyRange(DeviceAccess& access, int fd, PropertyFamily family, long property, long* min, long* max,
                         long* step, long* defaultValue, long* flags)
{
    if (!min || !max || !step || !defaultValue || !flags)
        return E_POINTER;
    const Mapping* m = Find(family, property);
    v4l2_queryctrl q, companion;
    if (!m || !Query(access, fd, m->id, q))
        return E_FAIL;
    const Range r = InterfaceRange(*m, q);
    *min = r.min;
    *max = r.max;
    *step = r.step;
    *defaultValue = r.defaultValue;
    *flags = HasCompanion(access, fd, *m, companion) ? PropertyFlags_Auto | PropertyFlags_Manual : PropertyFlags_Manual;
    return S_OK;
}

HRESULT GetProperty(DeviceAccess& access, int fd, PropertyFamily family, long property, long* value, long* flags)
{
    if (!value || !flags)
        return E_POINTER;
    const Mapping* m = Find(family, property);
    long current = 0;
    if (!m || !Read(access, fd, m->id, current))
        return E_FAIL;
    v4l2_queryctrl companion;
    long mode = 0;
    // A companion that is absent, disabled or unreadable makes the property manual; it does not
    // fail the call.
    const bool automatic =
        HasCompanion(access, fd, *m, companion) && Read(access, fd, m->companion, mode) && IsAutomatic(m->companion, mode);
    *value = m->exposure ? ToLog2Seconds(current) : current;
    *flags = automatic ? PropertyFlags_Auto : PropertyFlags_Manual;
    return S_OK;
}

HRESULT SetProperty(DeviceAccess& access, int fd, PropertyFamily family, long property, long value, long* applied)
{
    const Mapping* m = Find(family, property);
    v4l2_queryctrl q, companion;
    if (!m || !Query(access, fd, m->id, q))
        return E_FAIL;
    const Range r = InterfaceRange(*m, q);
    const bool hasCompanion = HasCompanion(access, fd, *m, companion);
    long mode = 0;
    if (value >= r.min && value <= r.max) {
        // Integer division drops the remainder: with minimum 0 and step 10, 57 becomes 50.
        // Exposure has step 1 here and passes unchanged.
        const long snapped = r.step > 0 ? (value - r.min) / r.step * r.step + r.min : value;
        // Manual mode comes first because a camera may refuse or override a value while its
        // automatic is on. If the camera offers no manual setting, the value is not written.
        if (hasCompanion && !(CompanionValue(access, fd, companion, false, mode) &&
                              Write(access, fd, m->companion, mode)))
            return E_FAIL;
        // For exposure the device gets 100 us units, while the caller is told the log2 value.
        if (!Write(access, fd, m->id, m->exposure ? ToExposureUnits(snapped, q) : snapped))
            return E_FAIL;
        if (applied)
            *applied = snapped;
        return S_OK;
    }
    // The default comes straight from the device's own query, so even for exposure it is written
    // without conversion. Values below the range arrive here as well as those above it.
    if (!hasCompanion)
        return Write(access, fd, m->id, q.default_value) ? S_OK : E_FAIL;
    // Some cameras refuse the value once automatic; the companion decides the outcome.
    Write(access, fd, m->id, q.default_value);
    return CompanionValue(access, fd, companion, true, mode) && Write(access, fd, m->companion, mode) ? S_OK : E_FAIL;
}

} // namespace camdev
