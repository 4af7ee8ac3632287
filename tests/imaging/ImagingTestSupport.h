#pragma once
// Readers and fixtures shared by the imaging tests. The readers are the
// libraries themselves (libjpeg here), not our writers.
#include <array>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "support/TempDir.h"
#include "support/ToolRun.h"

namespace imagingtest {

struct JpegHeader {
    bool ok = false;
    bool jfif = false;
    int densityUnit = -1;
    int xDensity = -1;
    int yDensity = -1;
    int components = 0;
    int width = 0;
    int height = 0;
};

// Reads the header of JPEG bytes with libjpeg.
JpegHeader ReadJpegHeader(const std::string& bytes);

// An Adobe CMYK JPEG of the given size, made with libjpeg.
std::string MakeCmykJpeg(int width, int height);
// A CMYK JPEG of one colour, its four samples as stored: with an Adobe marker,
// which says they are inverted (255 no ink), or without one (0 no ink).
std::string MakeSolidCmykJpeg(int width, int height, const std::array<unsigned char, 4>& stored, bool adobe);

// Wide form of a test path (the paths here are ASCII).
inline std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Left half red, right half blue: a swap of the channels shows at once.
cv::Mat RedBlue(int width, int height);

// A picture with detail everywhere, so it does not compress to nothing.
cv::Mat NoisyImage(int width, int height, int type, unsigned seed = 1);

// One directory of a TIFF file as libtiff reads it.
struct TiffPage {
    int width = 0;
    int height = 0;
    int bitsPerSample = 0;
    int samplesPerPixel = 0;
    int compression = 0;
    int photometric = -1;
    float xResolution = 0;
    float yResolution = 0;
    int resolutionUnit = 0;
    int pageNumber = -1;
    int pageCount = -1;
    std::string strip;  // the first strip, decoded
    cv::Mat pixels;     // the page as blue-green-red, from libtiff's RGBA reader
};

// Every directory of the file; empty when libtiff cannot open it.
std::vector<TiffPage> ReadTiffPages(const std::string& path);

using testsupport::ListFolder;

// One run of the docprobe tool built beside this test program.
using ProbeRun = testsupport::ToolRun;

// True when docprobe was built beside this test program.
bool DocprobeBuilt();

// Runs docprobe with the arguments (a shell word list) in the test's
// temporary folder.
ProbeRun RunDocprobe(const std::string& args);

} // namespace imagingtest
