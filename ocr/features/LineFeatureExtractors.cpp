/*
 * Turns ink runs along four axes into counts per zone of the image. The first extractor frames the
 * image, thins it and strips spurs, then uses the surviving pixels as places at which to measure
 * runs in the original input. The second needs no skeleton: it walks whole lines of the image,
 * marks long runs in a mask and adds the mask to the counts. Both write blocks of kZones counts,
 * one block per axis, and hand the finished record to the caller.
 */
#include "ocr/features/LineFeatureExtractors.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

constexpr int kZones = kZoneGrid * kZoneGrid;

int ZoneIndex(const OcrRecord& image, int x, int y)
{
    return ZoneOf(y, image.rows) * kZoneGrid + ZoneOf(x, image.cols);
}

} // namespace

CCICLPFFeatureExtractorImp::CCICLPFFeatureExtractorImp() : m_processor(std::make_unique<CImageProcessor>()) {}

OcrRecord* CCICLPFFeatureExtractorImp::Extract(const OcrRecord* image, int) const
{
    if (!image || image->type != kRecordBytes)
        return nullptr;
    const int h = image->rows, w = image->cols;
    // Thin and RemoveSpurs leave the outermost pixels alone, so the extra border makes the image's
    // own edge pixels eligible for removal.
    RecordPtr framed(CreateRecord(kRecordBytes, h + 2, w + 2));
    if (!framed || !CopyRecordRegion(image, 0, 0, w, h, framed.get(), 1, 1))
        return nullptr;
    RecordPtr thin(m_processor->Thin(framed.get()));
    RecordPtr skeleton(thin ? m_processor->RemoveSpurs(thin.get()) : nullptr);
    RecordPtr out(CreateRecord(kRecordInt32, 4, m_zoneRows * m_zoneCols));
    if (!skeleton || !out)
        return nullptr;
    int32_t* counts = out->As<int32_t>();
    // Runs either way along horizontal, vertical, falling, rising lines.
    constexpr int kAxes[4][2] = {{5, 1}, {7, 3}, {6, 2}, {8, 4}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The skeleton has the frame's coordinates: image pixel (x, y) is at (x + 1, y + 1) in
            // rows of w + 2.
            if (!skeleton->As<uint8_t>()[size_t(y + 1) * (w + 2) + x + 1])
                continue;
            std::array<int, 4> length;
            // Runs are measured on the unframed input, where strokes have their full thickness;
            // the + 1 is the pixel itself, which RunLength leaves out.
            for (int a = 0; a < 4; ++a)
                length[size_t(a)] = m_processor->RunLength(image, x, y, kAxes[a][0]) + 1 +
                                    m_processor->RunLength(image, x, y, kAxes[a][1]);
            // The longest and the longest of the other lengths, the first
            // direction in axis order winning ties.
            int best = 0;
            for (int a = 1; a < 4; ++a)
                if (length[size_t(a)] > length[size_t(best)])
                    best = a;
            if (length[size_t(best)] < m_minLine)
                continue;
            int second = -1;
            // Lengths equal to the best are passed over. With 5, 5, 4, 1 the best is axis 0 and
            // the second is axis 2, so the pixel adds one count to each of those and none to axis
            // 1.
            for (int a = 0; a < 4; ++a)
                if (length[size_t(a)] < length[size_t(best)] &&
                    (second < 0 || length[size_t(a)] > length[size_t(second)]))
                    second = a;
            const int zone = ZoneIndex(*image, x, y);
            ++counts[best * kZones + zone];
            // The second length is strictly shorter, so a difference of at most 1 means exactly 1:
            // 5 and 4 both count, 5 and 3 count the 5 alone.
            if (second >= 0 && length[size_t(second)] >= m_minLine &&
                length[size_t(best)] - length[size_t(second)] <= 1)
                ++counts[second * kZones + zone];
        }
    }
    // Ownership passes to the caller here; the earlier returns let RecordPtr free whatever was
    // made.
    return out.release();
}

OcrRecord* CCrossLineFeatureExtractor::Extract(const OcrRecord* image, int) const
{
    if (!image) {
        std::printf("Input parameter pCharacter is null.\n");
        return nullptr;
    }
    if (image->type != kRecordBytes)
        return nullptr;
    const int h = image->rows, w = image->cols;
    const int minRun = m_step * m_runFactor;
    RecordPtr out(CreateRecord(kRecordInt32, kZones, 4));
    if (!out)
        return nullptr;
    int32_t* counts = out->As<int32_t>();
    const uint8_t* in = image->As<uint8_t>();
    // One mask serves the four scans and is emptied before each, so a pixel can count once per
    // direction, up to four times in all.
    std::vector<uint8_t> mask(size_t(h) * w);
    // Each scan walks its lines from (x, y) in steps (dx, dy); a line is
    // started at every pixel of the image's edge that the step leaves from.
    struct Scan {
        int dx, dy;
    };
    const Scan scans[4] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (int s = 0; s < 4; ++s) {
        const Scan d = scans[s];
        std::fill(mask.begin(), mask.end(), 0);
        const auto walk = [&](int x0, int y0) {
            std::vector<size_t> line;
            // Collecting pixel indices first lets the run search below treat rows, columns and
            // diagonals alike.
            for (int x = x0, y = y0; x >= 0 && y >= 0 && x < w && y < h; x += d.dx, y += d.dy)
                line.push_back(size_t(y) * w + x);
            const int n = int(line.size());
            for (int i = 0; i < n;) {
                if (!in[line[size_t(i)]]) {
                    ++i;
                    continue;
                }
                int end = i;
                while (end < n && in[line[size_t(end)]])
                    ++end;
                // On a line of 10 with minRun 3, a run over positions 6 to 9 is marked because 6 <
                // 7, while one over 7 to 9 is not. Lines of 3 pixels or fewer mark nothing.
                if (i < n - 3 && end - i >= minRun)
                    for (int k = i; k < end; ++k)
                        mask[line[size_t(k)]] = 1;
                // The search resumes at the run's end, so a run is judged once, at its full
                // length.
                i = end;
            }
        };
        // Line starts: the first column for rows, the first row for
        // columns, both for the falling diagonals, the first column and the
        // last row for the rising ones.
        if (d.dx == 1 && d.dy == 0)
            for (int y = 0; y < h; ++y)
                walk(0, y);
        else if (d.dx == 0)
            for (int x = 0; x < w; ++x)
                walk(x, 0);
        else if (d.dy == 1) {
            for (int y = 0; y < h; ++y)
                walk(0, y);
            // Starts at 1 because the diagonal through the corner (0, 0) was walked from the first
            // column.
            for (int x = 1; x < w; ++x)
                walk(x, 0);
        } else {
            for (int y = 0; y < h; ++y)
                walk(0, y);
            // The corner (0, h - 1) already belongs to the first column's walks, so x starts at 1
            // here too.
            for (int x = 1; x < w; ++x)
                walk(x, h - 1);
        }
        // The block offset s * kZones treats the 64 x 4 record as one flat array, so a direction's
        // zones are consecutive and do not form a column.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (mask[size_t(y) * w + x])
                    ++counts[s * kZones + ZoneIndex(*image, x, y)];
    }
    return out.release();
}
