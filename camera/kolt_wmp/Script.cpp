/*
 * Turns environment variables into the settings that the scan and the connections ask for. Values
 * are looked up anew on each call and never cached; the only state kept is one flag per checked
 * number, so a bad value is reported once. Most numbers go through WholeNumber and fall back to a
 * default, while a bad answer attempt gives 0, which hides the camera.
 */
#include "camera/kolt_wmp/Script.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace kolt {
namespace {

std::atomic<bool> g_reportedBadAttempt{false};

// A whole number from low to high; fallback (reported once per variable on
// standard error) for anything else, fallback silently when unset.
int WholeNumber(const char* variable, int low, int high, int fallback, std::atomic<bool>& reported)
{
    const char* value = std::getenv(variable);
    if (!value)
        return fallback;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number. Empty text leaves end at value, and "30fps" leaves it at 'f'; both are
    // refused.
    errno = 0;
    const long n = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && errno == 0 && n >= low && n <= high)
        return static_cast<int>(n);
    // exchange returns the old flag, so of several threads that meet the bad value only one
    // prints.
    if (!reported.exchange(true))
        std::fprintf(stderr, "libKolt_WMP: %s=\"%s\" is not a whole number from %d to %d; using %d\n", variable,
                     value, low, high, fallback);
    return fallback;
}

// The folder this library was loaded from, with a trailing '/'.
std::string LibraryFolder()
{
    // Looking up this function's own address gives the path of the library that contains it, not
    // of the program that loaded it. If that fails, the empty result makes the default pictures
    // relative to the working directory.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname)
        return {};
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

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
    // The scan tests for 0 separately, because its count of Init calls is never below 0.
    return 0;
}

const char* Address()
{
    const char* value = std::getenv("LUMICOR_FAKE_KOLT_ADDRESS");
    return value ? value : "192.168.1.20";
}

std::vector<std::string> JpegFiles()
{
    const char* value = std::getenv("LUMICOR_FAKE_KOLT_JPEGS");
    // An empty value counts as unset. A value of colons alone doesn't: it gives an empty list, and
    // connecting then fails for want of pictures.
    if (!value || !*value) {
        const std::string folder = LibraryFolder() + "kolt_frames/";
        return {folder + "desk_1920x1080.jpg", folder + "desk_1280x720.jpg"};
    }
    std::vector<std::string> files;
    const std::string list = value;
    size_t start = 0;
    // Without a further colon, find gives npos, which min turns into the list's size; start then
    // passes the end and the loop stops. "a.jpg::b.jpg" gives two files, as the empty item between
    // the colons is skipped.
    while (start <= list.size()) {
        const size_t colon = std::min(list.find(':', start), list.size());
        if (colon > start)
            files.push_back(list.substr(start, colon - start));
        start = colon + 1;
    }
    return files;
}

int FramesPerSecond()
{
    static std::atomic<bool> reported{false};
    return WholeNumber("LUMICOR_FAKE_KOLT_FPS", 1, 1000, 30, reported);
}

int TimeoutPolls()
{
    static std::atomic<bool> reported{false};
    return WholeNumber("LUMICOR_FAKE_KOLT_TIMEOUTS", 0, INT_MAX, 0, reported);
}

// 0 is a real setting: the camera is lost before the first frame. The default of -1 lies outside
// the accepted range, so it can't be confused with a set value.
int LostAfterFrames()
{
    static std::atomic<bool> reported{false};
    return WholeNumber("LUMICOR_FAKE_KOLT_LOST_AFTER", 0, INT_MAX, -1, reported);
}

bool Fails(const char* entryPoint)
{
    const char* value = std::getenv("LUMICOR_FAKE_KOLT_FAIL");
    if (!value)
        return false;
    const size_t length = std::strlen(entryPoint);
    for (const char* p = value; (p = std::strstr(p, entryPoint)) != nullptr; p += length) {
        // Only a whole item between commas counts, so "Kolt_WMP_PollX" doesn't make Kolt_WMP_Poll
        // fail, and a space after a comma prevents a match. The test for the start of the text
        // must come first, as p[-1] doesn't exist there.
        const bool startsItem = p == value || p[-1] == ',';
        const bool endsItem = p[length] == '\0' || p[length] == ',';
        if (startsItem && endsItem)
            return true;
    }
    return false;
}

} // namespace kolt
