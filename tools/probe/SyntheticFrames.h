#pragma once
// Moving test pictures, as a camera host would hand them to the recording
// engine: packed BGR24, rows of width * 3 bytes, top row first. Picture n
// shows a smooth background sliding by n, a bright square crossing it, and n
// itself in a row of black and white cells at the top left, so a decoded
// picture tells which source picture it came from.
#include <cstdint>

namespace probe {

// The index cells: kIndexBits cells of kIndexCell x kIndexCell pixels,
// highest bit first. Pictures narrower than the row carry no index.
inline constexpr int kIndexBits = 12;
inline constexpr int kIndexCell = 16;

// Writes picture n into bgr (width * height * 3 bytes).
void SyntheticFrame(int width, int height, int64_t n, uint8_t* bgr);

// The index a picture carries (its rows stride bytes apart), read from the
// middle of each cell; -1 when the picture is too small to carry one.
int ReadFrameIndex(const uint8_t* bgr, int width, int height, int stride);

} // namespace probe
