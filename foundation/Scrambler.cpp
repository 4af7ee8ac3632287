#include "foundation/Scrambler.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kKeyLength = 32;

constexpr bool IsPrintableAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}
static_assert(kScrambleKey.size() == kKeyLength && IsPrintableAscii(kScrambleKey));

} // namespace

bool ScrambleBytes(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t n)
{
    if (n == 0)
        return true;

    std::uint8_t key[kKeyLength];
    std::uint32_t length = kKeyLength;
    if (n >= kKeyLength) {
        std::copy(kScrambleKey.begin(), kScrambleKey.end(), key);
    } else {
        // Short data: fold the key onto n bytes so every key byte still counts
        // (except the tail that does not fill a whole fold).
        length = n;
        const std::uint32_t folds = kKeyLength / n;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t sum = 0;
            for (std::uint32_t f = 0; f < folds; ++f)
                sum += static_cast<std::uint8_t>(kScrambleKey[i + f * n]);
            key[i] = static_cast<std::uint8_t>(sum + sum / 255);
        }
    }

    for (std::uint32_t j = 0; j < n; ++j)
        destination[j] = static_cast<std::uint8_t>(source[j] + key[j % length]);
    return true;
}
