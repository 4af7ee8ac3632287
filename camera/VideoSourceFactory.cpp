/*
 * Chooses the concrete source class by kind and returns it as its base, so callers need not know
 * the class.
 */
#include "camera/VideoSourceFactory.h"

#include <new>

#include "camera/capture/KoltStreamerData.h"
#include "camera/capture/TcpRemoteData.h"
#include "camera/capture/USBCamra.h"

std::unique_ptr<CVideoBaseClass> CreateVideoSource(int kind)
{
    switch (kind) {
    case kSourceCameraService:
        // With nothrow, a failed allocation gives null instead of an exception.
        return std::unique_ptr<CVideoBaseClass>(new (std::nothrow) CTcpRemoteData());
    case kSourceCameraModule:
        return std::unique_ptr<CVideoBaseClass>(new (std::nothrow) CKoltStreamerData());
    default:
        return std::unique_ptr<CVideoBaseClass>(new (std::nothrow) CUSBCamra());
    }
}
