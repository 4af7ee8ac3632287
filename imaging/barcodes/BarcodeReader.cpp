#include "imaging/barcodes/BarcodeReader.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <opencv2/imgproc.hpp>
#include <zbar.h>

#include "imaging/GreyImage.h"

namespace {

bool HasPixels(const cv::Mat& image) { return image.data != nullptr && !image.empty(); }

// Black where the pixel is darker than its smoothed surroundings by more than
// offset, white elsewhere. The background is a wide median taken on a tenth-size
// copy, which keeps the filter cheap on full-resolution captures.
cv::Mat EvenOutLighting(const cv::Mat& image, int backgroundSize, int offset)
{
    cv::Mat grey = ToGrey(image);
    cv::Mat small, background;
    cv::resize(grey, small, cv::Size(), 0.1, 0.1, cv::INTER_LINEAR);
    const int aperture = 2 * ((4 * backgroundSize + 1) / 20) + 1;
    cv::medianBlur(small, small, aperture);
    cv::resize(small, background, grey.size(), 0, 0, cv::INTER_LINEAR);
    // Background - offset saturates at 0 in 8 bits.
    cv::Mat limit;
    cv::subtract(background, cv::Scalar::all(offset), limit);
    cv::Mat binary;
    cv::compare(grey, limit, binary, cv::CMP_GT);
    return binary;
}

} // namespace

int ScanBarcodes(const cv::Mat& image, BarcodeList& results)
{
    if (!HasPixels(image))
        return 0;

    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
        zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    if (!scanner) {
        std::fprintf(stderr, "zbar: the image scanner could not be created\n");
        return 1;
    }

    // zbar's width is the row length in bytes, so the copy must be continuous.
    const cv::Mat grey = ToContinuousGrey(image);
    if (grey.empty())
        return 0;

    std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> zimage(zbar::zbar_image_create(),
                                                                                   &zbar::zbar_image_destroy);
    if (!zimage) {
        std::fprintf(stderr, "zbar: the image could not be created\n");
        return 1;
    }
    zbar::zbar_image_set_format(zimage.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(zimage.get(), static_cast<unsigned>(grey.step[0]), static_cast<unsigned>(grey.rows));
    // zbar only refers to the pixels; grey keeps them alive until the scan ends.
    zbar::zbar_image_set_data(zimage.get(), grey.data, grey.step[0] * static_cast<size_t>(grey.rows), nullptr);

    zbar::zbar_scan_image(scanner.get(), zimage.get());

    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(zimage.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
        const zbar::zbar_symbol_type_t type = zbar::zbar_symbol_get_type(symbol);
        if (type == zbar::ZBAR_PARTIAL)
            continue;
        const char* data = zbar::zbar_symbol_get_data(symbol);
        const size_t length = zbar::zbar_symbol_get_data_length(symbol);
        results.emplace_back(zbar::zbar_get_symbol_name(type));
        results.emplace_back(data ? std::string(data, strnlen(data, length)) : std::string());
    }
    return 0;
}

bool ReadBarcodes(BarcodeList& results, int backgroundSize, int offset, bool bilevel, const cv::Mat& image)
{
    results.clear();
    if (!HasPixels(image))
        return false;
    if (bilevel)
        return ScanBarcodes(image, results) == 0;

    // The background is estimated at a tenth of the size; an image that
    // shrinks to nothing has no background to even out.
    if (image.cols < 5 || image.rows < 5)
        return false;
    try {
        const cv::Mat binary = EvenOutLighting(image, backgroundSize, offset);
        return ScanBarcodes(binary, results) == 0;
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "barcode reading: %s\n", e.what());
        results.clear();
        return false;
    }
}
