#pragma once
// The layout of the branding file "data.dat" (docs/data-dat.md), shared by
// its reader (CBrandInfo) and its writer (tools/make_branding). Plain data:
// the build-time tool includes it on its own.
//
//   "LBRD", u16 version, then items to the end of the file:
//   u8 tag, u32 length, that many bytes. Numbers are little-endian.
#include <cstdint>

namespace branding {

constexpr char kMagic[4] = {'L', 'B', 'R', 'D'};
constexpr std::uint16_t kVersion = 1;
constexpr int kHeaderBytes = 6;      // magic and version
constexpr int kItemHeaderBytes = 5;  // tag and length

enum Tag : std::uint8_t {
    kLogo = 1,              // PNG
    kLink = 2,              // UTF-8 text
    kSplash = 3,            // PNG; its alpha channel is kept
    kCopyrightVisible = 4,  // one byte, 0 hides the copyright line
    kCopyrightLine = 5,     // UTF-8 text
};

// What the reader takes; anything larger is refused.
constexpr int kMaxTextBytes = 255;
constexpr int kMaxPictureSide = 4096;
constexpr std::int64_t kMaxFileBytes = 16 * 1024 * 1024;

} // namespace branding
