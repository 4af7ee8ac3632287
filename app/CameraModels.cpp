/*
 * Matches the document camera against fixed tables and adjusts the settings to suit.
 * IdentifyDocumentCameraModel sets the DeviceModel that ProbeDeviceFlags tests, so it has to run
 * first for a new device. CapDocumentSize works on its arguments alone.
 */
#include "app/CameraModels.h"

#include <array>

#include "app/CameraSeams.h"

namespace {

struct ModelIds {
    const wchar_t* vid;
    const wchar_t* pid;
    int model;
};

constexpr std::array<ModelIds, 20> kModels = {{
    {L"3C4D", L"1A2B", 0}, {L"3C4D", L"2B1A", 0}, {L"3C4D", L"1B2C", 0}, {L"3C4D", L"192A", 0},
    {L"1C4D", L"1A2B", 0}, {L"2B16", L"6689", 0}, {L"3C4D", L"A1F4", 0}, {L"3C4D", L"A320", 0},
    {L"3C4D", L"A3E8", 0}, {L"0C4D", L"A3E8", 0}, {L"3C4D", L"53E8", 0}, {L"3C4D", L"A4B0", 0},
    {L"3C4D", L"A640", 0}, {L"05DA", L"F052", 0}, {L"3C4D", L"B514", 2}, {L"3C4D", L"B640", 2},
    {L"3C4D", L"B708", 2}, {L"3C4D", L"C514", 0}, {L"3C4D", L"C640", 0}, {L"3C4D", L"C708", 0},
}};

struct SizeCap {
    int deviceType;
    int width;
    int height;
};

constexpr std::array<SizeCap, 4> kCaps = {{{5, 4160, 3120}, {10, 4160, 3120}, {11, 3840, 2880}, {6, 3264, 2448}}};

} // namespace

void IdentifyDocumentCameraModel(SettingsRecord& settings)
{
    // Reset first, so that a pair not in the table does not keep the previous camera's model.
    settings.DeviceModel = -1;
    for (const ModelIds& row : kModels) {
        if (settings.DocCamera.Vid == row.vid && settings.DocCamera.Pid == row.pid) {
            settings.DeviceModel = row.model;
            return;
        }
    }
}

void ProbeDeviceFlags(SettingsRecord& settings, IVideoDevice& device)
{
    // The flags are refreshed before the MJPGMODE test below, which reads the document slot's new
    // one.
    for (CameraSettings* slot : {&settings.DocCamera, &settings.PortraitCamera, &settings.AdditionalCamera})
        slot->IsVid0AC8Pid3421 = device.HasVid0AC8Pid3421(slot->Vid, slot->Pid);
    settings.StillCapture = false;
    if (settings.DeviceModel == 0 || settings.DeviceModel == 2) {
        if (!(settings.MJPGMODE == 1 && settings.DocCamera.IsVid0AC8Pid3421))
            settings.MJPGMODE = 0;
    }
}

void CapDocumentSize(int deviceType, int& width, int& height)
{
    for (const SizeCap& cap : kCaps) {
        // Both sides must exceed the cap: for type 5, 4200 x 3200 becomes 4160 x 3120, but 4200 x
        // 3000 stays.
        if (cap.deviceType == deviceType && width > cap.width && height > cap.height) {
            width = cap.width;
            height = cap.height;
            return;
        }
    }
}

int CountLogicalDrives()
{
    return 0;
}
