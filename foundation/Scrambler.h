#pragma once
// The byte-wise additive scrambling of ".zei" image files. It only keeps
// ordinary viewers from opening the picture; anyone with this program's key
// can undo it, so it is obfuscation and nothing more.
#include <cstdint>
#include <string_view>

// 32 printable 7-bit characters, the same in every build: a file scrambled
// with one key is only restored with the same key.
inline constexpr std::string_view kScrambleKey = "Lumicor:zei/4QvR7#Kd2@Wm9&Tx5!Hb";

// destination[j] = source[j] + k[j mod L] (mod 256), where k is the key as it
// stands for n >= 32 (L = 32) and, for 0 < n < 32, the key folded to n bytes
// (L = n). Writes exactly n bytes. Always true; n = 0 writes nothing.
bool ScrambleBytes(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t n);
