#include "camera/CameraUiHooks.h"

namespace {
CameraUiHooks& Hooks()
{
    static CameraUiHooks hooks;
    return hooks;
}
} // namespace

// Installed once at start-up, before any camera object exists.
void SetCameraUiHooks(CameraUiHooks hooks)
{
    Hooks() = std::move(hooks);
}

const CameraUiHooks& GetCameraUiHooks()
{
    return Hooks();
}
