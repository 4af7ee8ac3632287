#pragma once
// The document camera's model class by its USB ids, the 0AC8:3421 flags and
// the size caps of the camera models, as start-up and a device change use
// them.
#include "foundation/SettingsRecord.h"

class IVideoDevice;

// DeviceModel from the document slot's ids (exact, case-sensitive): 0 or 2
// for the ids of the model table, -1 for any other pair.
void IdentifyDocumentCameraModel(SettingsRecord& settings);

// Each slot's IsVid0AC8Pid3421 from discovery; StillCapture off; with
// DeviceModel 0 or 2, MJPGMODE off unless it is 1 and the document camera is
// the 0AC8:3421 model.
void ProbeDeviceFlags(SettingsRecord& settings, IVideoDevice& device);

// The frame size the document camera of this type code is opened at: the
// model's cap (5 and 10: 4160 x 3120, 11: 3840 x 2880, 6: 3264 x 2448) when
// the configured size exceeds it in both width and height, else the
// configured size.
void CapDocumentSize(int deviceType, int& width, int& height);

// Drive letters do not exist here: always 0, so no "D:\" is rewritten.
int CountLogicalDrives();
