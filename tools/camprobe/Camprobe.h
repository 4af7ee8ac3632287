#pragma once
// camprobe: the command-line door to the camera layer, on the probes' shared
// command table. Every command works on the system's cameras, or on the fake
// cameras when the line holds --fake.
#include <memory>
#include <string>

#include "ProbeCommands.h"

namespace camdev {
class FakeDevice;
}

namespace camprobe {

using probe::Args;
using probe::Register;
using probe::TakeFlag;
using probe::TakeOption;

// A document camera 3C4D:A514 (type 4; MJPG 1920x1080 and 4160x3120, YUY2
// 640x480 and 1280x720) and a portrait camera 1E4E:012D (type 2; YUY2 and
// MJPG 1280x720), as a desk with two cameras shows them.
std::shared_ptr<camdev::FakeDevice> MakeFakeCameras();

// "3C4D:A514" from the two ids.
std::string IdsText(const std::wstring& vid, const std::wstring& pid);

} // namespace camprobe
