#pragma once
// Readers and fixtures shared by the imaging tests. The readers are the
// libraries themselves (libjpeg here), not our writers.
#include <string>

#include <opencv2/core/mat.hpp>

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

// A picture with detail everywhere, so it does not compress to nothing.
cv::Mat NoisyImage(int width, int height, int type, unsigned seed = 1);

// While alive, files of this process cannot grow beyond the given size: a
// write past it fails as on a full disk (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    long m_oldSoft;
    long m_oldHard;
    void (*m_oldHandler)(int);
};

// Names in the folder, sorted (to see that no temporary file is left).
std::string ListFolder(const std::string& folder);

} // namespace imagingtest
