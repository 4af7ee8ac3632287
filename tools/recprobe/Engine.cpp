/*
 * Settles which copy of the engine library gets loaded. ChooseEngine leaves its choice in a
 * file-wide flag that LoadEngine reads, so it has to run first.
 */
#include <stdexcept>
#include <vector>

#include "Recprobe.h"
#include "platform/Folders.h"

namespace recprobe {
namespace {

constexpr const char* kEngineFile = "libEncodra.so";
constexpr const char* kFakeAudioFolder = "fake-audio";

bool g_fakeAudio = false;

} // namespace

void ChooseEngine(Args& args)
{
    std::vector<std::string> values;
    if (!probe::TakeOption(args, "--audio", 1, values))
        return;
    // Checked before the flag changes, so a refused name leaves the earlier choice standing.
    if (values[0] != "fake" && values[0] != "alsa")
        throw std::invalid_argument("--audio takes \"fake\" or \"alsa\", not \"" + values[0] + "\"");
    g_fakeAudio = values[0] == "fake";
}

platform::Module LoadEngine()
{
    if (!g_fakeAudio)
        return platform::LoadModule(kEngineFile);
    return platform::LoadModule(platform::ExecutableFolder() + "/" + kFakeAudioFolder + "/" + kEngineFile);
}

} // namespace recprobe
