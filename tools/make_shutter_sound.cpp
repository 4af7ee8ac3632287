// Writes the shutter sound "paizhao.wav" beside the program: a short click,
// a decaying burst of noise over a falling tone, 16-bit mono PCM.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Computes the whole sound in memory first, then writes a 44-byte header and the samples in one
// pass, with the header sizes derived from the sample count.
constexpr int kRate = 22050;
constexpr double kSeconds = 0.08;
constexpr double kDecayPerSecond = 60.0;

// Shifts the bytes out low first, the order RIFF needs, whatever the host's own order.
void Put32(std::FILE* f, std::uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void Put16(std::FILE* f, std::uint16_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_shutter_sound OUT.wav\n");
        return 2;
    }
    // 22050 * 0.08 gives 1764 samples, so 3528 data bytes.
    const int n = static_cast<int>(kRate * kSeconds);
    std::vector<std::int16_t> samples(n);
    // The fixed seed repeats the same noise on each run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The pitch is the phase's derivative, 1800 - 12000 t, so it falls from 1800 Hz to about
        // 840 Hz.
        const double tone = std::sin(2.0 * M_PI * (1800.0 - 6000.0 * t) * t);
        // The weights sum to 1, keeping v within -1 to 1 and the scaled sample within 16 bits.
        const double v = std::exp(-kDecayPerSecond * t) * (0.6 * noise(rng) + 0.4 * tone);
        samples[i] = static_cast<std::int16_t>(std::lround(v * 20000.0));
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(n * 2);
    std::fwrite("RIFF", 1, 4, f);
    // Counts what follows this field: 4 + 24 + 8 header bytes plus the data, here 3564.
    Put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    Put32(f, 16);
    Put16(f, 1);
    Put16(f, 1);
    Put32(f, kRate);
    Put32(f, kRate * 2);
    Put16(f, 2);
    Put16(f, 16);
    std::fwrite("data", 1, 4, f);
    Put32(f, dataBytes);
    std::fwrite(samples.data(), 2, samples.size(), f);
    // Closing flushes buffered bytes, so a write error can first appear here.
    return std::fclose(f) == 0 ? 0 : 2;
}
