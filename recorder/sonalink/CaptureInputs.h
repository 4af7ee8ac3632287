#pragma once
// Which ALSA PCMs the library offers as audio inputs.
#include <string>
#include <vector>

namespace sonalink {

// One entry of ALSA's device hints: its NAME, and whether it has an IOID and
// which ("Input", "Output").
struct PcmHint {
    std::string name;
    bool hasIoid = false;
    std::string ioid;
};

// "default" first, then the hints that can capture (no IOID, or "Input"),
// without "default" and "null" and in ALSA's order.
std::vector<std::string> CaptureInputs(const std::vector<PcmHint>& hints);
// The system's PCM hints (snd_device_name_hint over every card); empty when
// ALSA has none.
std::vector<PcmHint> SystemPcmHints();

} // namespace sonalink
