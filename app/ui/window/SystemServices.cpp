/*
 * Fills in the window's camera factory, video device and module folder; the other services keep
 * the defaults of LumicorServices.
 */
#include "app/CorvilController.h"
#include "app/SystemVideoDevice.h"
#include "app/ui/window/LumicorDlg.h"
#include "foundation/FileHelpers.h"
#include "platform/TextCodec.h"

LumicorServices SystemServices()
{
    LumicorServices services;
    services.cameras = std::make_shared<CorvilFactory>();
    services.videoDevice = std::make_unique<SystemVideoDevice>();
    services.moduleFolder = platform::Utf8ToWide(GetModuleFolder());
    return services;
}
