/*
 * Turns ALSA's device hints into the list of input names offered to the host. SystemPcmHints
 * copies the hints out of ALSA's memory, and CaptureInputs filters them without touching ALSA.
 */
#include "recorder/sonalink/CaptureInputs.h"

#include <alsa/asoundlib.h>
#include <cstdlib>

namespace sonalink {

std::vector<std::string> CaptureInputs(const std::vector<PcmHint>& hints)
{
    std::vector<std::string> inputs{"default"};
    for (const PcmHint& hint : hints) {
        if (hint.name.empty() || hint.name == "default" || hint.name == "null")
            continue;
        // ALSA leaves IOID out for a PCM that works in both directions, so a missing one counts as
        // an input.
        if (!hint.hasIoid || hint.ioid == "Input")
            inputs.push_back(hint.name);
    }
    return inputs;
}

std::vector<PcmHint> SystemPcmHints()
{
    std::vector<PcmHint> hints;
    void** list = nullptr;
    if (snd_device_name_hint(-1, "pcm", &list) < 0 || !list)
        return hints;
    for (void** entry = list; *entry; ++entry) {
        char* name = snd_device_name_get_hint(*entry, "NAME");
        char* ioid = snd_device_name_get_hint(*entry, "IOID");
        if (name)
            hints.push_back({name, ioid != nullptr, ioid ? ioid : ""});
        // ALSA allocates both strings for the caller; free takes a null one.
        std::free(name);
        std::free(ioid);
    }
    snd_device_name_free_hint(list);
    return hints;
}

} // namespace sonalink
