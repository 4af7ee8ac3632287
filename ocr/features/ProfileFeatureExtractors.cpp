/*
 * Reads the image line by line and reduces each line to a sum or to the positions of its first ink
 * runs. The spectrum extractor sums bytes per column and per row, pads each profile to a power of
 * two and transforms it in place. The other two copy a line in the wanted direction with Line,
 * then alternate NextInk and RunEnd to find runs; both helpers return the line's length when they
 * reach its end, and that value stands for a missing run. The returned records belong to the
 * caller.
 */
#include "ocr/features/ProfileFeatureExtractors.h"

#include <cmath>
#include <strings.h>

namespace {

bool ByteImage(const OcrRecord* image)
{
    return image && image->type == kRecordBytes;
}

// Row r or column c of the image, from its start or from its end.
std::vector<uint8_t> Line(const OcrRecord& image, bool row, int index, bool reversed)
{
    const int n = row ? image.cols : image.rows;
    std::vector<uint8_t> line(size_t(n), 0);
    const uint8_t* in = image.As<uint8_t>();
    for (int i = 0; i < n; ++i) {
        // Reversal changes the reading order within the line but not which line is read, so
        // positions count from the far end.
        const int k = reversed ? n - 1 - i : i;
        line[size_t(i)] = row ? in[size_t(index) * image.cols + k] : in[size_t(k) * image.cols + index];
    }
    return line;
}

// Position after the ink run that starts at or after from (n when none).
size_t RunEnd(const std::vector<uint8_t>& line, size_t start)
{
    // On background, or at the line's end, start comes back unchanged, so a NextInk result can be
    // passed in without a test.
    while (start < line.size() && line[start])
        ++start;
    return start;
}

size_t NextInk(const std::vector<uint8_t>& line, size_t from)
{
    while (from < line.size() && !line[from])
        ++from;
    return from;
}

} // namespace

CHVHistogramsFeatureExtractorImp::CHVHistogramsFeatureExtractorImp(std::string name) : m_name(std::move(name)) {}

bool FourierTransform(std::vector<CComplex<float>>& values)
{
    const size_t n = values.size();
    // A power of two has a single bit set, so n & (n - 1) is 0 for it; 8 & 7 = 0, but 6 & 5 = 4.
    if (n == 0 || (n & (n - 1)) != 0)
        return false;
    // j counts in bit-reversed order by carrying from the top bit down: for n = 8 it runs 4, 2, 6,
    // 1, 5, 3, 7. The test i < j swaps each pair once; without it the second visit would undo the
    // swap.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    for (size_t half = 1; half < n; half <<= 1) {
        const double angle = M_PI / double(half);
        const CComplex<float> step(float(std::cos(angle)), -float(std::sin(angle)));
        for (size_t start = 0; start < n; start += 2 * half) {
            CComplex<float> w(1.0f, 0.0f);
            for (size_t k = 0; k < half; ++k) {
                const CComplex<float> t = w * values[start + k + half];
                // The difference must be stored before the sum, because the next line overwrites
                // values[start + k], which both need.
                values[start + k + half] = values[start + k] - t;
                values[start + k] += t;
                // The twiddle is built up by repeated float multiplication, so its rounding is
                // part of the result; computing each one directly could change the last digits.
                w *= step;
            }
        }
    }
    return true;
}

OcrRecord* CHVHistogramsFeatureExtractorImp::Extract(const OcrRecord* image, int) const
{
    if (!ByteImage(image))
        return nullptr;
    const auto spectrum = [&](bool columns) {
        const int n = columns ? image->cols : image->rows;
        // The smallest power of two that holds the profile: 20 gives 32, and 16 stays 16.
        size_t length = 1;
        while (length < size_t(n))
            length <<= 1;
        std::vector<float> profile(size_t(n), 0.0f);
        const uint8_t* in = image->As<uint8_t>();
        // Byte values are summed, not ink pixels counted, so a pixel of 255 weighs 255 times as
        // much as a pixel of 1.
        for (int r = 0; r < image->rows; ++r)
            for (int c = 0; c < image->cols; ++c)
                profile[size_t(columns ? c : r)] += in[size_t(r) * image->cols + c];
        std::vector<CComplex<float>> values(length);
        size_t first = 0;
        // Sums of bytes are whole numbers, so this passes over zero entries alone. The copy below
        // keeps the index, so the profile is not shifted to the front.
        while (first < profile.size() && profile[first] <= 0.1f)
            ++first;
        for (size_t i = first; i < profile.size(); ++i)
            values[i] = CComplex<float>(profile[i], 0.0f);
        // The result needs no check, since length was built as a power of two.
        FourierTransform(values);
        return values;
    };
    const std::vector<CComplex<float>> columns = spectrum(true), rows = spectrum(false);
    const bool complexParts = strcasecmp(m_name.c_str(), "HVH") == 0 || strcasecmp(m_name.c_str(), "HVH0") == 0;
    // A 20 x 40 image (width x height) gives 32 + 64 = 96 values per row; in the two-row form the
    // imaginary part of value i is at 96 + i.
    const int width = int(columns.size() + rows.size());
    OcrRecord* out = CreateRecord(kRecordFloat, complexParts ? 2 : 1, width);
    if (!out)
        return nullptr;
    float* v = out->As<float>();
    size_t i = 0;
    for (const auto* part : {&columns, &rows}) {
        for (const CComplex<float>& z : *part) {
            if (complexParts) {
                v[i] = z.Re();
                v[size_t(width) + i] = z.Im();
            } else {
                v[i] = z.Magnitude();
            }
            ++i;
        }
    }
    return out;
}

OcrRecord* CPeripheralFeatureExtractorImp::Extract(const OcrRecord* image, int) const
{
    if (!ByteImage(image))
        return nullptr;
    const int bands = m_rowBands + m_colBands;
    OcrRecord* out = CreateRecord(kRecordInt32, 2, 2 * bands);
    if (!out)
        return nullptr;
    int32_t* first = out->As<int32_t>();
    int32_t* second = first + 2 * bands;
    // Block order: rows from the left, columns from the bottom, rows from
    // the right, columns from the top.
    struct Scan {
        bool row, reversed;
        int offset;
    };
    // With 8 and 8 bands the offsets are 0, 8, 16 and 24, so the four blocks fill a row of 32
    // without overlap.
    const Scan scans[] = {{true, false, 0}, {false, true, m_rowBands}, {true, true, bands},
                          {false, false, bands + m_rowBands}};
    for (const Scan& s : scans) {
        const int lines = s.row ? image->rows : image->cols;
        for (int i = 0; i < lines; ++i) {
            const std::vector<uint8_t> line = Line(*image, s.row, i, s.reversed);
            const size_t ink = NextInk(line, 0);
            // For 0 0 1 1 0 0 0 1 the ink starts at 2, its run ends at 4 and the next ink is at 7:
            // the first row gains 2 and the second 7 - 4 = 3.
            const size_t gapEnd = ink < line.size() ? NextInk(line, RunEnd(line, ink)) : ink;
            // The band comes from the line's own index, so scans from opposite sides put the same
            // line in the same band of their blocks.
            const int band = s.offset + ZoneOf(i, lines);
            first[band] += int32_t(ink);
            second[band] += ink < line.size() ? int32_t(gapEnd - RunEnd(line, ink)) : 0;
        }
    }
    return out;
}

OcrRecord* CStrokePosFeatureExtractorImp::Extract(const OcrRecord* image, int) const
{
    if (!ByteImage(image))
        return nullptr;
    // Each line gives four values: two runs from either end.
    OcrRecord* out = CreateRecord(kRecordFloat, 1, 4 * (image->rows + image->cols));
    if (!out)
        return nullptr;
    float* v = out->As<float>();
    // Weighted centroid of the ink run starting at start, or n - 1 without one.
    const auto centroid = [](const std::vector<uint8_t>& line, size_t start) {
        if (start >= line.size())
            return float(line.size()) - 1.0f;
        // start comes from NextInk and is therefore on ink, which keeps mass above 0. Bytes 100
        // and 200 at positions 4 and 5 give 1400 / 300, about 4.67.
        float moment = 0.0f, mass = 0.0f;
        for (size_t i = start; i < line.size() && line[i]; ++i) {
            moment += float(line[i]) * float(i);
            mass += float(line[i]);
        }
        return moment / mass;
    };
    size_t k = 0;
    for (bool row : {true, false}) {
        const int lines = row ? image->rows : image->cols;
        for (int i = 0; i < lines; ++i) {
            for (bool reversed : {false, true}) {
                const std::vector<uint8_t> line = Line(*image, row, i, reversed);
                const size_t firstRun = NextInk(line, 0);
                v[k++] = centroid(line, firstRun);
                // Without a first run, firstRun is the line's length and passes through both
                // helpers unchanged, so this value also falls back to the length - 1.
                v[k++] = centroid(line, NextInk(line, RunEnd(line, firstRun)));
            }
        }
    }
    return out;
}
