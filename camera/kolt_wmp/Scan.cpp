// The scan entry points: Init calls are counted, and from the scripted one on
// the scan reports the scripted camera.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "camera/kolt_wmp/KoltWmp.h"
#include "camera/kolt_wmp/Script.h"

namespace {

std::atomic<int> g_initCalls{0};

} // namespace

extern "C" {

int Kolt_WMP_ScanDevice_Init(int /*mode*/)
{
    ++g_initCalls;
    return Kolt_RET_OK;
}

int Kolt_WMP_Scan_GetDeviceInfo(KoltDeviceInfo* info, int* count)
{
    if (!info || !count)
        return Kolt_RET_ERROR;
    const int calls = g_initCalls.load();
    if (calls == 0)
        return Kolt_RET_ERROR;
    std::memset(info, 0, sizeof *info);
    *count = 0;
    const int answerFrom = kolt::AnswerAttempt();
    if (!kolt::CameraPresent() || answerFrom == 0 || calls < answerFrom)
        return Kolt_RET_OK;
    const char* address = kolt::Address();
    std::memcpy(info->address, address, std::min(std::strlen(address), sizeof info->address));
    *count = 1;
    return Kolt_RET_OK;
}

int Kolt_WMP_ScanDevice_UnInit(void)
{
    g_initCalls = 0;
    return Kolt_RET_OK;
}

} // extern "C"
