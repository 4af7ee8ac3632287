#pragma once
// GIF files for tests: Qt and the program read GIF, but neither Qt nor
// OpenCV writes it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One frame of width x height palette indices (0 to 3, row by row) over four
// red-green-blue colours. The data is coded with a clear code after every two
// indices, so the code width never grows past three bits.
inline std::string MakeGif(int width, int height, const std::array<std::array<std::uint8_t, 3>, 4>& palette,
                           const std::vector<std::uint8_t>& indices)
{
    auto le16 = [](std::string& s, int v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    std::string gif = "GIF89a";
    le16(gif, width);
    le16(gif, height);
    gif += '\x91'; // a global table of four colours
    gif += std::string(2, '\0');
    for (const auto& rgb : palette)
        gif.append(reinterpret_cast<const char*>(rgb.data()), 3);
    gif += '\x2C'; // the frame, covering the whole screen
    le16(gif, 0);
    le16(gif, 0);
    le16(gif, width);
    le16(gif, height);
    gif += '\0';
    constexpr int kMinCodeSize = 2;
    constexpr unsigned kClear = 4, kEnd = 5;
    gif += static_cast<char>(kMinCodeSize);

    std::string data;
    unsigned bits = 0;
    int count = 0;
    auto put = [&](unsigned code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0)
            put(kClear);
        put(indices[i]);
    }
    put(kEnd);
    if (count > 0)
        data += static_cast<char>(bits & 0xFF);
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        gif += static_cast<char>(n);
        gif += data.substr(at, n);
    }
    gif += '\0';
    gif += '\x3B';
    return gif;
}

} // namespace testsupport
