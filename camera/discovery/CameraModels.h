#pragma once
// Which cameras each camera slot accepts and how a camera's type code is told
// from the Sharpness range its firmware reports. Plain tables: no state, any
// thread.
//
// Ids are four upper-case hexadecimal digits, held and compared as text.
#include <functional>
#include <span>

namespace camdev {

// Type codes with a meaning of their own; the others name camera models.
constexpr int kNoCamera = -1;       // nothing found, or a model the type table does not list
constexpr int kModuleCamera = 100;  // the network camera of the camera module

struct CameraIds {
    const wchar_t* vid;
    const wchar_t* pid;
};

// The camera that offers no MJPG whatever it reports, and that the main
// window treats as a model of its own.
constexpr CameraIds kVid0AC8Pid3421{L"0AC8", L"3421"};

// The cameras of each slot in order of preference: when several are attached,
// the one whose row comes first is chosen.
std::span<const CameraIds> DocumentCameraTable();
std::span<const CameraIds> PortraitCameraTable();
std::span<const CameraIds> AdditionalCameraTable();

// Document cameras and portrait or additional cameras read the same Sharpness
// default differently.
enum class CameraRole { Document, PortraitOrAdditional };

// The type code for a Sharpness default (and, for some defaults, its
// maximum); kNoCamera for a default the table does not list. gainAnswers is
// called only for the one document row the Gain range decides (default 50):
// it answers whether the camera's Gain range query succeeds.
int CameraTypeFromSharpness(CameraRole role, long defaultValue, long maximum, const std::function<bool()>& gainAnswers);

} // namespace camdev
