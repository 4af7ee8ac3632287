#include "camera/kolt_wmp/Script.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kolt {
namespace {

std::atomic<bool> g_reportedBadAttempt{false};

} // namespace

bool CameraPresent()
{
    const char* value = std::getenv("LUMICOR_FAKE_KOLT");
    return value && std::strcmp(value, "1") == 0;
}

int AnswerAttempt()
{
    const char* value = std::getenv("LUMICOR_FAKE_KOLT_ANSWER_ATTEMPT");
    if (!value)
        return 1;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && errno == 0 && n >= 1 && n <= INT_MAX)
        return static_cast<int>(n);
    if (!g_reportedBadAttempt.exchange(true))
        std::fprintf(stderr, "libKolt_WMP: LUMICOR_FAKE_KOLT_ANSWER_ATTEMPT=\"%s\" is not a whole number from 1; "
                             "the scan finds no camera\n", value);
    return 0;
}

const char* Address()
{
    const char* value = std::getenv("LUMICOR_FAKE_KOLT_ADDRESS");
    return value ? value : "192.168.1.20";
}

} // namespace kolt
