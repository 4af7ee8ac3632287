#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ToolRun.h"

// The libraries the program and the probe load before main. OpenCV's codecs
// module would bring GDAL, HDF5 and about a hundred more into each process.
namespace {

// The direct needs in the dynamic section: "... (NEEDED) Shared library: [libx.so.1]".
std::vector<std::string> Needed(const std::string& binary)
{
    std::vector<std::string> names;
    for (const std::string& line : testsupport::CommandLines("readelf -d --wide '" + binary + "' 2>/dev/null")) {
        const size_t open = line.find('[');
        const size_t close = line.find(']', open);
        if (line.find("(NEEDED)") != std::string::npos && close != std::string::npos)
            names.push_back(line.substr(open + 1, close - open - 1));
    }
    return names;
}

// Everything the dynamic loader maps for it, needs of needs included:
// "libx.so.1 => /path/libx.so.1 (0x...)".
std::vector<std::string> Loaded(const std::string& binary)
{
    std::vector<std::string> names;
    for (const std::string& line : testsupport::CommandLines("ldd '" + binary + "' 2>/dev/null")) {
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos)
            names.push_back(line.substr(start, line.find_first_of(" \t\n", start) - start));
    }
    return names;
}

bool AnyContains(const std::vector<std::string>& names, const std::string& part)
{
    for (const std::string& name : names)
        if (name.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(LinkedLibraries, NeitherTheProgramNorTheProbeLoadsOpenCvsCodecs)
{
    for (const char* binary : {LUMICOR_PROGRAM, LUMICOR_DOCPROBE}) {
        SCOPED_TRACE(binary);
        const std::vector<std::string> needed = Needed(binary);
        const std::vector<std::string> loaded = Loaded(binary);
        // Both lists were read: the image code does need OpenCV's core.
        ASSERT_TRUE(AnyContains(needed, "libopencv_core"));
        ASSERT_TRUE(AnyContains(loaded, "libopencv_core"));
        for (const char* unwanted : {"libopencv_imgcodecs", "libgdal", "libhdf5"}) {
            EXPECT_FALSE(AnyContains(needed, unwanted)) << unwanted;
            EXPECT_FALSE(AnyContains(loaded, unwanted)) << unwanted;
        }
    }
}
