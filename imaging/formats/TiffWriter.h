#pragma once
// TIFF files of one or more pages: JPEG-compressed colour and grey pages and
// CCITT Group 4 black-and-white pages. A file is built under a temporary name
// beside its target and only put in place whole.
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "platform/WriteFailure.h"

typedef struct tiff TIFF;
class CReplacingFile;

// Writes one file page by page: Open, WriteImage once per page, Close.
class CTiffWriter {
public:
    CTiffWriter();
    ~CTiffWriter(); // closes (and so puts in place) a file still open
    CTiffWriter(const CTiffWriter&) = delete;
    CTiffWriter& operator=(const CTiffWriter&) = delete;

    // Resolution tagged on every page, dots per inch; a value below 1 becomes 96.
    void SetResolution(int xDpi, int yDpi);
    int XResolution() const { return m_xResolution; }
    int YResolution() const { return m_yResolution; }
    int Quality() const { return m_quality; }

    // Starts a new file for path. False when this writer already has a file
    // open or the file cannot be created.
    bool Open(const std::wstring& path, int pageFlag);
    // Appends one page to the file opened for the same path: colour mode 0
    // colour, 1 grey, 2 black and white. False for any other mode, an image
    // the mode cannot take, another path, or a write error.
    bool WriteImage(const std::wstring& path, const cv::Mat& image, int colorMode);
    // Puts the file in place when at least one page was written and no write
    // failed; otherwise an older file of that name stays as it was. True when
    // the file was put in place.
    bool Close();
    // Why the last Open, WriteImage or Close failed, where a cause is known:
    // the system's, or a colour or grey page with a side above kMaxJpegSide
    // (its pages are JPEG-compressed in one strip). Cleared by Open.
    const platform::WriteFailure& Failure() const { return m_failure; }

private:
    int m_xResolution = 200;
    int m_yResolution = 200;
    int m_pageFlag = 0;
    int m_pageIndex = 0;
    int m_quality = 50;
    std::string m_path;
    std::unique_ptr<CReplacingFile> m_file;
    bool m_failed = false;
    platform::WriteFailure m_failure;
};

// One page each, on a handle open for writing or appending: the tags, one
// strip holding every row, then the directory. The colour page needs three
// channels (blue, green, red); the grey and black-and-white pages take one,
// three or four channels. False when the image does not fit or a write fails.
bool WriteColorTiffPage(TIFF* tif, const cv::Mat& image, const CTiffWriter& writer);
bool WriteGrayTiffPage(TIFF* tif, const cv::Mat& image, const CTiffWriter& writer);
bool WriteBilevelTiffPage(TIFF* tif, const cv::Mat& image, const CTiffWriter& writer);

// A black-and-white page packed 1 bit per pixel, 8 pixels a byte with the
// leftmost in the high bit; 1 marks a dark pixel (grey below 125). The row is
// padded to whole bytes with white.
struct BilevelPage {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    int flag = 1;
    std::vector<unsigned char> bits;
};

// Packs a grey (or blue-green-red) image; an unusable image gives a page of
// no pixels.
BilevelPage PackBilevelPage(const cv::Mat& image);

// The pages of a black-and-white multi-page file, written whole each time.
struct BilevelPageList {
    std::string path;
    std::vector<BilevelPage> pages;
    int xResolution = 0;
    int yResolution = 0;

    // False when the path cannot be converted (it is then empty).
    bool SetPath(const std::wstring& path);
    void Clear();
};

// Packs the image into a new page of the list and writes the list's file with
// every page so far. 0 written, 1 the image has no pixels, 2 the file could
// not be created or written (an older file then stays as it was).
int WriteMultiPageTiff(const cv::Mat& image, BilevelPageList& list);

// The black-and-white tags with the page's padded width and the list's
// resolutions, one strip, then the directory.
bool WritePackedBilevelPage(TIFF* tif, const BilevelPage& page, const BilevelPageList& list);
