#include "imaging/barcodes/BarcodeReader.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <zbar.h>

#include "imaging/GreyImage.h"
#include "platform/TextCodec.h"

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

// What one zbar pass found of a code.
struct Symbol {
    zbar::zbar_symbol_type_t type;
    std::string data;         // cut at its first zero byte
    std::vector<int> corners; // x, y, x, y, ...: the same code in another pass
};

using ZbarScanner = std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)>;
using ZbarImage = std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)>;

// One zbar pass over a continuous grey image. With rawQr, QR byte data
// without an ECI marker comes as the bytes themselves; zbar 0.23 still gives
// the data after a marker it knows (ISO 8859, Shift-JIS, UTF-8) as UTF-8, and
// Kanji-mode data raw, as Shift-JIS. False when zbar could not be set up.
bool Scan(const cv::Mat& grey, bool rawQr, std::vector<Symbol>& symbols)
{
    ZbarScanner scanner(zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    if (!scanner ||
        (rawQr && zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1))) {
        std::fprintf(stderr, "zbar: the image scanner could not be set up\n");
        return false;
    }
    ZbarImage zimage(zbar::zbar_image_create(), &zbar::zbar_image_destroy);
    if (!zimage) {
        std::fprintf(stderr, "zbar: the image could not be created\n");
        return false;
    }
    zbar::zbar_image_set_format(zimage.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(zimage.get(), static_cast<unsigned>(grey.step[0]), static_cast<unsigned>(grey.rows));
    // zbar only refers to the pixels; grey keeps them alive until the scan ends.
    zbar::zbar_image_set_data(zimage.get(), grey.data, grey.step[0] * static_cast<size_t>(grey.rows), nullptr);

    zbar::zbar_scan_image(scanner.get(), zimage.get());

    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(zimage.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
        Symbol found{zbar::zbar_symbol_get_type(symbol), {}, {}};
        if (found.type == zbar::ZBAR_PARTIAL)
            continue;
        if (const char* data = zbar::zbar_symbol_get_data(symbol))
            found.data.assign(data, strnlen(data, zbar::zbar_symbol_get_data_length(symbol)));
        for (unsigned i = 0; i < zbar::zbar_symbol_get_loc_size(symbol); ++i) {
            found.corners.push_back(zbar::zbar_symbol_get_loc_x(symbol, i));
            found.corners.push_back(zbar::zbar_symbol_get_loc_y(symbol, i));
        }
        symbols.push_back(std::move(found));
    }
    return true;
}

// Whether every byte above ASCII starts a two-byte character of the ranges
// Kanji mode encodes (0x8140-0x9FFC, 0xE040-0xEBBF). GB18030 Chinese rarely
// is: most of its characters lead with 0xA1-0xDF, single bytes in Shift-JIS.
bool KanjiModeShaped(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            continue;
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEB)) || ++i == bytes.size())
            return false;
    }
    return true;
}

// The UTF-8 text of a QR code's raw bytes: valid UTF-8 as it is (which also
// keeps what zbar converted after an ECI marker); Kanji-mode Shift-JIS when
// zbar's own reading (zbarText, asked only then) takes it as Shift-JIS too;
// else valid GB18030, the other encoding Chinese generators use; else Latin-1,
// which takes any bytes.
std::string QrText(const std::string& bytes, const std::function<const std::string*()>& zbarText)
{
    std::wstring wide;
    if (platform::DecodeTextStrictly(bytes, platform::Encoding::Utf8, wide))
        return bytes;
    if (KanjiModeShaped(bytes) && platform::DecodeTextStrictly(bytes, platform::Encoding::ShiftJis, wide)) {
        // zbar reads a code holding Kanji-mode data as Shift-JIS.
        std::string shiftJis = platform::WideToUtf8(wide);
        if (const std::string* own = zbarText(); own && *own == shiftJis)
            return shiftJis;
    }
    if (!platform::DecodeTextStrictly(bytes, platform::Encoding::Gb18030, wide))
        platform::DecodeText(bytes, platform::Encoding::Latin1, wide);
    return platform::WideToUtf8(wide);
}

} // namespace

int ScanBarcodes(const cv::Mat& image, BarcodeList& results)
{
    if (!HasPixels(image))
        return 0;
    // zbar's width is the row length in bytes, so the copy must be continuous.
    const cv::Mat grey = ToContinuousGrey(image);
    if (grey.empty())
        return 0;

    std::vector<Symbol> symbols;
    if (!Scan(grey, true, symbols))
        return 1;

    // zbar's own text of the codes, from a second pass when a QR code's bytes
    // need it.
    std::optional<std::vector<Symbol>> converted;
    for (const Symbol& symbol : symbols) {
        results.emplace_back(zbar::zbar_get_symbol_name(symbol.type));
        if (symbol.type != zbar::ZBAR_QRCODE) {
            results.push_back(symbol.data);
            continue;
        }
        results.push_back(QrText(symbol.data, [&]() -> const std::string* {
            if (!converted && !Scan(grey, false, converted.emplace()))
                converted->clear();
            for (const Symbol& other : *converted)
                if (other.type == symbol.type && other.corners == symbol.corners)
                    return &other.data;
            return nullptr;
        }));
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
