/*
 * Decodes the first frame of a GIF onto a three-channel picture the size of its logical screen.
 * Control runs through the records up to the first image, remembering the transparent index on the
 * way, then picks the colour table, fills the background and writes the rows over it. giflib pulls
 * its bytes through a callback on a block reader, and its calls must follow the file's order:
 * record type, extension or image description, then lines. Each failure returns an empty matrix,
 * so a partly decoded frame is not handed out.
 */
#include "imaging/formats/GifReader.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>
#include <unistd.h>

#include "imaging/formats/ImageToMat.h"
#include "imaging/formats/PictureCap.h"
#include "imaging/formats/ReadAt.h"
#include "platform/MemoryTuning.h"

namespace {

// giflib asks for a byte or two at a time (a sub-block's length, then the
// sub-block).
int ReadFromFile(GifFileType* gif, GifByteType* out, int size)
{
    // UserData is the FileBlocks pointer ReadGif gave to DGifOpen.
    auto* source = static_cast<FileBlocks*>(gif->UserData);
    // A count below the one asked for is how giflib learns that the data ended.
    return size > 0 ? static_cast<int>(source->Read(out, static_cast<std::size_t>(size))) : 0;
}

// Lets unique_ptr close the decoder on every return path of ReadGif.
struct CloseGif {
    void operator()(GifFileType* gif) const
    {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

std::string GifError(int code)
{
    // giflib returns null for a code it has no text for, and building a string from null is
    // undefined.
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + (text ? text : "cannot be read");
}

// The transparent index a graphic control block names, else -1.
int TransparentIndex(const GifByteType* block)
{
    constexpr int kHasTransparency = 0x01;
    // The block starts with its own length, so block[1] holds the flags and block[4] the index; a
    // length of at least 4 is needed before reading that far.
    return block && block[0] >= 4 && (block[1] & kHasTransparency) ? block[4] : -1;
}

// The frame's rows in the order the file stores them: interlaced frames in
// four passes (every 8th row from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1).
std::vector<int> RowOrder(int height, bool interlaced)
{
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            order.push_back(y);
        return order;
    }
    // For a height of 10 the passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            order.push_back(y);
    return order;
}

} // namespace

cv::Mat ReadGif(int fd, std::string& error)
{
    // Declared before the decoder, so it is destroyed after it and outlives the pointer giflib
    // holds.
    FileBlocks source(fd);
    int code = 0;
    std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&source, ReadFromFile, &code));
    if (!gif) {
        error = GifError(code);
        return {};
    }
    const long long screenWidth = gif->SWidth;
    const long long screenHeight = gif->SHeight;
    if (!FitsPictureCap("GIF", screenWidth, screenHeight, &error))
        return {};
    // Stays -1 without a transparent entry; pixels are unsigned bytes, so that value matches none
    // of them.
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            error = GifError(gif->Error);
            return {};
        }
        if (record == TERMINATE_RECORD_TYPE) {
            error = "GIF: no frame";
            return {};
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &function, &block) == GIF_ERROR) {
                error = GifError(gif->Error);
                return {};
            }
            // Each graphic control block replaces the previous one, and one without the flag sets
            // the index back to -1.
            if (function == GRAPHICS_EXT_FUNC_CODE)
                transparent = TransparentIndex(block);
            // The remaining sub-blocks must be read to the end, or the next record type would be
            // taken from the middle of the extension.
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                    error = GifError(gif->Error);
                    return {};
                }
            continue;
        }
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
        error = GifError(gif->Error);
        return {};
    }
    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0) {
        error = "GIF: a frame without pixels";
        return {};
    }
    if (!FitsPictureCap("GIF", frame.Width, frame.Height, &error))
        return {};
    long long width = screenWidth, height = screenHeight;
    if (width <= 0 || height <= 0) {
        // A frame at Left 10 with Width 30 gives a picture 40 wide. Adding the offset can exceed
        // the size checked above, hence the second cap check.
        width = static_cast<long long>(frame.Left) + frame.Width;
        height = static_cast<long long>(frame.Top) + frame.Height;
        if (!FitsPictureCap("GIF", width, height, &error))
            return {};
    }

    ColourTable table; // entries the file leaves out are black
    // The frame's own colours take precedence over the file's shared ones. With neither, the table
    // stays black.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    for (int i = 0; map && i < map->ColorCount && i < 256; ++i)
        table.Set(i, map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red);

    cv::Mat image;
    try {
        image.create(static_cast<int>(height), static_cast<int>(width), CV_8UC3);
    } catch (const std::exception&) {
        error = "GIF: out of memory";
        return {};
    }
    platform::PreferHugePages(image.data, image.step[0] * static_cast<std::size_t>(height));
    // Qt painted the screen in the transparent entry's colour (at alpha 0);
    // without alpha, what remains of that is its red, green and blue.
    const cv::Vec3b background = transparent >= 0 ? table.colours[static_cast<std::size_t>(transparent)] : cv::Vec3b();
    // Painted before the rows, since transparent pixels and uncovered areas are simply left
    // unwritten below.
    image.setTo(cv::Scalar(background[0], background[1], background[2]));
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    for (const int row : RowOrder(frame.Height, frame.Interlace)) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
            error = GifError(gif->Error);
            return {};
        }
        const long long y = static_cast<long long>(frame.Top) + row;
        // The row was decoded first even though it lies below the picture, because the lines come
        // from one continuous stream and later ones depend on it.
        if (y >= height)
            continue;
        auto* out = image.ptr<cv::Vec3b>(static_cast<int>(y));
        // Clips the frame at the picture's right edge: with Left 90 and a width of 100, only the
        // first ten pixels are drawn.
        for (long long x = 0; x < frame.Width && frame.Left + x < width; ++x)
            if (line[static_cast<std::size_t>(x)] != transparent)
                out[frame.Left + x] = table.colours[line[static_cast<std::size_t>(x)]];
    }
    return image;
}
