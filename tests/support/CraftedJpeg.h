#pragma once
// Small JPEG files that make a decoder work hard: progressive, arithmetic
// coded, with scans that hold no data (the arithmetic decoder reads missing
// data as zeros, without a warning). Every scan still passes over the whole
// picture, so a few hundred bytes can declare a 100-megapixel picture of
// many scans.
#include <string>
#include <vector>

namespace testsupport {

// One scan: spectral selection (first and last coefficient) and successive
// approximation (the bit before, the bit now), of one component or, for DC
// scans, of all of them interleaved (-1).
struct JpegScan {
    int first, last, before, bit;
    int component = 0;
};

// The picture's file: start, quantisation table, progressive arithmetic
// frame header (grey, or with four components a CMYK picture without an
// Adobe marker), the scans without data, end.
inline std::string ProgressiveArithmeticJpeg(int width, int height, const std::vector<JpegScan>& scans,
                                             int components = 1)
{
    auto segment = [](unsigned char marker, const std::string& payload) {
        const size_t length = payload.size() + 2;
        return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                           static_cast<char>(length & 0xFF)} +
               payload;
    };
    std::string jpeg = "\xFF\xD8";
    jpeg += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
    std::string frame{8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                      static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), static_cast<char>(components)};
    for (int c = 1; c <= components; ++c)
        frame += std::string{static_cast<char>(c), 0x11, 0};
    jpeg += segment(0xCA, frame);
    for (const JpegScan& s : scans) {
        std::string scan;
        const int first = s.component < 0 ? 0 : s.component, count = s.component < 0 ? components : 1;
        scan += static_cast<char>(count);
        for (int c = first; c < first + count; ++c)
            scan += std::string{static_cast<char>(c + 1), 0};
        jpeg += segment(0xDA, scan + std::string{static_cast<char>(s.first), static_cast<char>(s.last),
                                                 static_cast<char>(s.before << 4 | s.bit)});
    }
    return jpeg + "\xFF\xD9";
}

// count scans of a progression an encoder could write, no two alike: the DC
// coefficient bit by bit from bit 13, then each AC coefficient alone the
// same way.
inline std::vector<JpegScan> DistinctScans(int count)
{
    std::vector<JpegScan> scans;
    for (int k = 0; k < 64 && static_cast<int>(scans.size()) < count; ++k) {
        scans.push_back({k, k, 0, 13});
        for (int bit = 12; bit >= 0 && static_cast<int>(scans.size()) < count; --bit)
            scans.push_back({k, k, bit + 1, bit});
    }
    return scans;
}

// The DC scan, then the same full AC scan repeated: each repeat adds nothing
// to the picture but a pass over it.
inline std::vector<JpegScan> RepeatedScans(int repeats)
{
    std::vector<JpegScan> scans{{0, 0, 0, 0}};
    scans.insert(scans.end(), static_cast<size_t>(repeats), JpegScan{1, 63, 0, 0});
    return scans;
}

} // namespace testsupport
