#pragma once
// Picture files that are costly to read: small hostile ones that declare a
// large picture, many scans, huge tiles or endless chunks, and large ones
// whose picture is small. The cost test reads each with docprobe; the
// benchmark script times the same files, written by bench/costfiles.
#include <functional>
#include <string>
#include <vector>

namespace imagingtest {

enum class Outcome {
    Taken,          // a picture comes out
    Refused,        // after decoding as much as the limits allow
    RefusedAtOnce,  // from the header, before any pixel is allocated
};

struct CostFile {
    const char* name;
    std::function<bool(const std::string& path)> make;  // false when the file cannot be made
    Outcome outcome;
    int width = 0;  // of the picture taken
    int height = 0;
    const char* message = "";  // part of the cause a refusal gives
};

// Every file of the table, in a fixed order.
const std::vector<CostFile>& CostFiles();

// The table's kinds at full size, each a second or more to make or a
// gigabyte of holes: only the benchmark script times them.
const std::vector<CostFile>& FullSizeCostFiles();

} // namespace imagingtest
