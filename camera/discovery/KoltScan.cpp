/*
 * Loads the camera module at run time, asks it up to ten times for a network camera and turns the
 * answer into wide text. ScanKoltDevice resolves all three entry points before it calls one, so a
 * module that lacks any of them is never initialised. The entry points are usable only while the
 * local module object lives, so unInit runs before the function returns. StoreAddress reads a
 * local struct and can therefore follow unInit.
 */
#include "camera/discovery/KoltScan.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <thread>

#include "camera/kolt_wmp/KoltWmp.h"
#include "foundation/CodePage.h"
#include "platform/ModuleLoader.h"

namespace {

using InitFn = decltype(&Kolt_WMP_ScanDevice_Init);
using GetDeviceInfoFn = decltype(&Kolt_WMP_Scan_GetDeviceInfo);
using UnInitFn = decltype(&Kolt_WMP_ScanDevice_UnInit);

// The module's text need not end inside its 20-byte field, and the name may
// be shorter than the text: neither is read or written beyond.
void StoreAddress(const KoltDeviceInfo& info, wchar_t* name, int nameCapacity)
{
    if (!name || nameCapacity < 1)
        return;
    const void* end = std::memchr(info.address, '\0', sizeof info.address);
    const int bytes = end ? static_cast<int>(static_cast<const char*>(end) - info.address)
                          : static_cast<int>(sizeof info.address);
    wchar_t wide[sizeof info.address];  // a byte gives at most one character
    int length = static_cast<int>(std::size(wide));
    // length goes in as the room in wide and comes back as the characters written; a failed
    // conversion is stored as empty text.
    if (MultiByteToWide(info.address, bytes, wide, &length) != 0)
        length = 0;
    // One place stays free for the terminator: 20 characters into a capacity of 16 store 15.
    length = std::min(length, nameCapacity - 1);
    std::wmemcpy(name, wide, static_cast<size_t>(length));
    name[length] = L'\0';
}

} // namespace

int ScanKoltDevice(wchar_t* name, int nameCapacity, const KoltScanOptions& options, std::string* failure)
{
    platform::Module module = platform::LoadModule(kKoltModuleFile);
    if (!module) {
        if (failure)
            *failure = module.Error();
        return KOLT_SCAN_NO_LIBRARY;
    }
    const auto init = module.Function<InitFn>("Kolt_WMP_ScanDevice_Init");
    const auto getDeviceInfo = module.Function<GetDeviceInfoFn>("Kolt_WMP_Scan_GetDeviceInfo");
    const auto unInit = module.Function<UnInitFn>("Kolt_WMP_ScanDevice_UnInit");
    if (!init || !getDeviceInfo || !unInit) {
        if (failure)
            *failure = module.Error();
        return KOLT_SCAN_NO_ENTRY_POINT;
    }

    for (int attempt = 1; attempt <= kKoltScanAttempts; ++attempt) {
        // The pause comes before attempts 2 to 10, so an unanswered scan waits nine times 300 ms,
        // 2.7 seconds, plus the time of the calls.
        if (attempt > 1) {
            if (options.wait)
                options.wait(kKoltScanPause);
            else
                std::this_thread::sleep_for(kKoltScanPause);
        }
        KoltDeviceInfo info{};
        int count = 0;
        if (init(1) == Kolt_RET_OK && getDeviceInfo(&info, &count) == Kolt_RET_OK && count != 0) {
            unInit();
            StoreAddress(info, name, nameCapacity);
            return KOLT_SCAN_DONE;
        }
    }
    unInit();
    return KOLT_SCAN_DONE;
}
