#pragma once
// GIF files for tests: Qt and the program read GIF, but neither Qt nor
// OpenCV writes it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// How the one frame sits: on a screen of its own size by default.
struct GifLayout {
    int screenWidth = 0, screenHeight = 0; // 0: the frame's size
    int left = 0, top = 0;
    bool interlaced = false;    // rows stored in the four passes
    int transparent = -1;       // an index drawn as nothing, or -1
    bool localPalette = false;  // the frame's own table, no global one
};

// One frame of width x height palette indices (0 to 3, row by row from the
// top) over four red-green-blue colours. The data is coded with a clear code
// after every two indices, so the code width never grows past three bits.
inline std::string MakeGif(int width, int height, const std::array<std::array<std::uint8_t, 3>, 4>& palette,
                           const std::vector<std::uint8_t>& indices, const GifLayout& layout = {})
{
    auto le16 = [](std::string& s, int v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto table = [&palette](std::string& s) {
        for (const auto& rgb : palette)
            s.append(reinterpret_cast<const char*>(rgb.data()), 3);
    };
    std::string gif = "GIF89a";
    le16(gif, layout.screenWidth > 0 ? layout.screenWidth : width);
    le16(gif, layout.screenHeight > 0 ? layout.screenHeight : height);
    gif += layout.localPalette ? '\x00' : '\x91'; // a global table of four colours, or none
    gif += std::string(2, '\0');
    if (!layout.localPalette)
        table(gif);
    if (layout.transparent >= 0) {
        gif += std::string("\x21\xF9\x04\x01\0\0", 6); // graphic control: transparency on
        gif += static_cast<char>(layout.transparent);
        gif += '\0';
    }
    gif += '\x2C'; // the frame
    le16(gif, layout.left);
    le16(gif, layout.top);
    le16(gif, width);
    le16(gif, height);
    gif += static_cast<char>((layout.localPalette ? 0x81 : 0) | (layout.interlaced ? 0x40 : 0));
    if (layout.localPalette)
        table(gif);
    constexpr int kMinCodeSize = 2;
    constexpr unsigned kClear = 4, kEnd = 5;
    gif += static_cast<char>(kMinCodeSize);

    std::vector<int> rows;
    if (layout.interlaced) {
        constexpr int kStart[] = {0, 4, 2, 1};
        constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < height; y += kStep[pass])
                rows.push_back(y);
    } else {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
    }
    std::vector<std::uint8_t> stored;
    for (int y : rows)
        for (int x = 0; x < width; ++x)
            stored.push_back(indices[static_cast<size_t>(y) * width + x]);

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
    for (size_t i = 0; i < stored.size(); ++i) {
        if (i % 2 == 0)
            put(kClear);
        put(stored[i]);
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
