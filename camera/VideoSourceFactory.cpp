#include "camera/VideoSourceFactory.h"

#include <new>

#include "camera/capture/USBCamra.h"

std::unique_ptr<CVideoBaseClass> CreateVideoSource(int kind)
{
    switch (kind) {
    case kSourceCameraService:
    case kSourceCameraModule:
        return nullptr;
    default:
        return std::unique_ptr<CVideoBaseClass>(new (std::nothrow) CUSBCamra());
    }
}
