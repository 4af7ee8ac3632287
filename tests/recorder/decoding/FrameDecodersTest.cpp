/*
 * Decodes JPEG and YUY2 pictures to BGR rows through the engine's C functions and checks pixels,
 * strides and refusals. The JPEGs are made on the spot with libjpeg, so the source pixels are
 * known. For a JPEG, width and height go in as the size the buffer was made for, 0 meaning not
 * stated, and come out as the picture's own. Output fills its buffer and numbers with marks before
 * a call, so a test can see that a refused call wrote nothing or that a good one stayed inside its
 * rows.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "recorder/Encodra.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Marks bytes that nobody has written. A decoded byte may have this value by chance, so it only
// proves something over a whole buffer or where no pixel belongs.
constexpr unsigned char kUntouched = 0xA5;
// Negative, so no real width, height or stride can be mistaken for it.
constexpr int kUnset = -7;

// pub must stay the first member: libjpeg knows only its address, and JumpBack() casts that back
// to the whole struct.
struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's own error_exit ends the process, and a replacement must not return to its caller. The
// jump leads back to the setjmp in Compress().
void JumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// No C++ object lives across the jump.
bool Compress(jpeg_compress_struct* info, JpegError* error, const unsigned char* bgr, int width, int height,
              unsigned char** out, unsigned long* size)
{
    // jpeg_std_error fills in all the handlers, so error_exit can be replaced only after it.
    info->err = jpeg_std_error(&error->pub);
    error->pub.error_exit = JumpBack;
    // setjmp gives 0 at first and 1 when JumpBack() jumps here. It stands before
    // jpeg_create_compress because that call can fail too. The caller zeroed info, so destroying
    // it is fine even when it was never created.
    if (setjmp(error->jump)) {
        jpeg_destroy_compress(info);
        return false;
    }
    jpeg_create_compress(info);
    // As *out is null, libjpeg allocates the buffer itself and leaves it to the caller to free.
    jpeg_mem_dest(info, out, size);
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(height);
    info->input_components = 3;
    info->in_color_space = JCS_EXT_BGR;
    // Picks the JPEG's own colour space from in_color_space, so the input format has to be set
    // before. It also resets the quality, which therefore comes after.
    jpeg_set_defaults(info);
    jpeg_set_quality(info, 95, TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height) {
        // Finds the row by libjpeg's own line counter, which each write moves on by one. The cast
        // drops const only because JSAMPROW lacks it: libjpeg does not write to its input.
        JSAMPROW row = const_cast<unsigned char*>(bgr) + static_cast<size_t>(info->next_scanline) * width * 3;
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    jpeg_destroy_compress(info);
    return true;
}

// A JPEG of tightly packed BGR rows, written by libjpeg.
Bytes EncodeJpeg(const Bytes& bgr, int width, int height)
{
    jpeg_compress_struct info{};
    JpegError error{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    Bytes jpeg;
    // On an error jpeg stays empty, which is how a caller can tell.
    if (Compress(&info, &error, bgr.data(), width, height, &out, &size))
        jpeg.assign(out, out + size);
    // The buffer came from libjpeg's malloc. If the error came before that, out is still null and
    // free does nothing.
    std::free(out);
    return jpeg;
}

// Smooth colour ramps, which JPEG keeps well.
Bytes Gradient(int width, int height)
{
    Bytes bgr(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &bgr[(static_cast<size_t>(y) * width + x) * 3];
            // Blue rises from left to right, green from top to bottom, and red falls along both.
            // At a width of 97, blue goes from 40 to 40 + 160 * 96 / 97 = 198, so nothing
            // overflows a byte.
            p[0] = static_cast<unsigned char>(40 + 160 * x / width);
            p[1] = static_cast<unsigned char>(30 + 180 * y / height);
            p[2] = static_cast<unsigned char>(200 - 120 * (x + y) / (width + height));
        }
    return bgr;
}

// Owns one engine handle for a test. Should the engine fail to start, the destructor passes null,
// which the function answers with -1.
struct Decoder {
    DecoderContext* handle = InitializeEngine();
    ~Decoder() { DestoryEngine(handle); }
};

struct Output {
    int width = kUnset, height = kUnset, stride = kUnset;
    Bytes bgr;
    explicit Output(size_t bytes) : bgr(bytes, kUntouched) {}
    // The arguments are the width and height the test put in before the call, because a refusal
    // must leave those as they were. The stride is never given beforehand, so it must still be
    // kUnset.
    bool Untouched(int w = kUnset, int h = kUnset) const
    {
        return width == w && height == h && stride == kUnset && Bytes(bgr.size(), kUntouched) == bgr;
    }
};

} // namespace

TEST(FrameDecoders, JpegDecodesCloseToItsSource)
{
    constexpr int w = 97, h = 61;
    const Bytes source = Gradient(w, h);
    const Bytes jpeg = EncodeJpeg(source, w, h);
    ASSERT_FALSE(jpeg.empty());
    Decoder decoder;
    ASSERT_NE(decoder.handle, nullptr);
    // 97 pixels take 291 bytes, rounded up to 292, so each row ends in one byte of padding.
    const int stride = (w * 3 + 3) / 4 * 4;
    Output out(static_cast<size_t>(stride) * h);
    out.width = out.height = 0;  // no stated size

    ASSERT_EQ(DecodeJpegData(decoder.handle, jpeg.data(), static_cast<int>(jpeg.size()), out.bgr.data(), &out.width,
                             &out.height, &out.stride),
              0);
    EXPECT_EQ(out.width, w);
    EXPECT_EQ(out.height, h);
    EXPECT_EQ(out.stride, stride);
    // JPEG loses a little even at quality 95, so the test limits the mean difference and does not
    // ask for equal bytes.
    long difference = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            difference += std::abs(out.bgr[static_cast<size_t>(y) * stride + x] - source[(static_cast<size_t>(y) * w * 3) + x]);
    EXPECT_LT(static_cast<double>(difference) / (w * h * 3), 3.0) << "mean difference per sample";
    // The padding of each row is not the picture's.
    EXPECT_EQ(out.bgr[static_cast<size_t>(w) * 3], kUntouched);
}

TEST(FrameDecoders, StrideIsTheRowRoundedUpToFourBytes)
{
    struct Case {
        int width, stride;
    };
    Decoder decoder;
    // The rows take 1923, 1920, 3 and 9 bytes before rounding. Only the width of 640 needs no
    // padding.
    for (const Case& c : {Case{641, 1924}, Case{640, 1920}, Case{1, 4}, Case{3, 12}}) {
        const Bytes jpeg = EncodeJpeg(Gradient(c.width, 8), c.width, 8);
        Output jpegOut(static_cast<size_t>(c.stride) * 8);
        jpegOut.width = jpegOut.height = 0;
        EXPECT_EQ(DecodeJpegData(decoder.handle, jpeg.data(), static_cast<int>(jpeg.size()), jpegOut.bgr.data(),
                                 &jpegOut.width, &jpegOut.height, &jpegOut.stride),
                  0)
            << c.width;
        EXPECT_EQ(jpegOut.stride, c.stride) << c.width;
        // Two pixels share one u and one v in YUY2, so an odd width has no valid data.
        if (c.width % 2 != 0)
            continue;
        // Two bytes a pixel. With each byte 128 the picture is plain grey, as only the stride
        // matters here.
        const Bytes yuy2(static_cast<size_t>(c.width) * 2 * 8, 128);
        Output yuy2Out(static_cast<size_t>(c.stride) * 8);
        EXPECT_EQ(DecodeYUY2Data(decoder.handle, yuy2.data(), c.width, 8, yuy2Out.bgr.data(), &yuy2Out.stride), 0);
        EXPECT_EQ(yuy2Out.stride, c.stride) << c.width;
    }
}

TEST(FrameDecoders, JpegLargerThanTheStatedBufferIsRefused)
{
    constexpr int w = 64, h = 48;
    const Bytes jpeg = EncodeJpeg(Gradient(w, h), w, h);
    Decoder decoder;
    struct Case {
        const char* name;
        int statedWidth, statedHeight;
        int result;
    };
    // Either side being too small is enough for a refusal, even by a single row. A side stated as
    // 0 sets no limit, while the other one still counts.
    const Case cases[] = {
        {"narrower buffer", 32, 48, -1},
        {"lower buffer", 64, 47, -1},
        {"exactly the picture", 64, 48, 0},
        {"larger buffer", 100, 100, 0},
        {"only the height stated", 0, 48, 0},
    };
    for (const Case& c : cases) {
        // Exactly what the stated size needs, so a write past it is caught.
        const int statedWidth = c.statedWidth > 0 ? c.statedWidth : w;
        // For "narrower buffer" this is 96 * 48 bytes, where the picture would need 192 * 48.
        Output out(static_cast<size_t>((statedWidth * 3 + 3) / 4 * 4) * c.statedHeight);
        out.width = c.statedWidth;
        out.height = c.statedHeight;
        EXPECT_EQ(DecodeJpegData(decoder.handle, jpeg.data(), static_cast<int>(jpeg.size()), out.bgr.data(),
                                 &out.width, &out.height, &out.stride),
                  c.result)
            << c.name;
        if (c.result != 0)
            EXPECT_TRUE(out.Untouched(c.statedWidth, c.statedHeight)) << c.name;
        else
            EXPECT_EQ(out.width, w) << c.name;
    }
}

TEST(FrameDecoders, JpegHeaderClaimingAHugePictureIsRefused)
{
    // A 16 x 16 picture whose frame header claims 9000 x 16: FFmpeg would
    // make a picture of that size from the few bytes that follow.
    Bytes jpeg = EncodeJpeg(Gradient(16, 16), 16, 16);
    size_t sof = 0;
    // FF C0 is the marker of a baseline frame header. The bound keeps sof + 8, the last byte
    // changed below, inside the data.
    while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
        ++sof;
    ASSERT_LT(sof + 9, jpeg.size()) << "no baseline frame header";
    // 9000 is 0x2328, so the two bytes become 0x23 and 0x28, high byte first. The height before
    // them stays 16.
    jpeg[sof + 7] = 9000 >> 8;  // after marker, length and precision: height, then width
    jpeg[sof + 8] = 9000 & 0xFF;
    Decoder decoder;
    // Room for the real 16 x 16 picture only, 768 bytes. A row of the claimed width alone would
    // need 27000.
    Output out(16 * 3 * 16);
    out.width = out.height = 0;  // no stated size: only the decoder's own limit holds
    EXPECT_EQ(DecodeJpegData(decoder.handle, jpeg.data(), static_cast<int>(jpeg.size()), out.bgr.data(), &out.width,
                             &out.height, &out.stride),
              -1);
    EXPECT_TRUE(out.Untouched(0, 0));
}

TEST(FrameDecoders, BadJpegArgumentsGiveMinusOneAndTouchNothing)
{
    const Bytes jpeg = EncodeJpeg(Gradient(16, 16), 16, 16);
    Bytes garbage(4000);
    // A fixed formula gives the same bytes in each run. They begin with 11 and 48, not with the FF
    // D8 of a JPEG.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>(i * 37 + 11);
    // 20 bytes are too few to reach any picture data.
    const Bytes headerOnly(jpeg.begin(), jpeg.begin() + 20);
    Decoder decoder;
    struct Case {
        const char* name;
        bool handle;
        const Bytes* data;
        // The case with null data has to state a size, because -1 would ask the missing vector for
        // it.
        int size;  // -1: the data's own
        bool buffer, widthOut, heightOut, strideOut;
    };
    const Case cases[] = {
        {"null handle", false, &jpeg, -1, true, true, true, true},
        {"garbage", true, &garbage, -1, true, true, true, true},
        {"a header only", true, &headerOnly, -1, true, true, true, true},
        {"null data", true, nullptr, 100, true, true, true, true},
        {"size 0", true, &jpeg, 0, true, true, true, true},
        {"negative size", true, &jpeg, -5, true, true, true, true},
        {"null output", true, &jpeg, -1, false, true, true, true},
        {"null width", true, &jpeg, -1, true, false, true, true},
        {"null height", true, &jpeg, -1, true, true, false, true},
        {"null stride", true, &jpeg, -1, true, true, true, false},
    };
    for (const Case& c : cases) {
        Output out(16 * 3 * 16);
        out.width = out.height = 0;
        const int size = c.size == -1 ? static_cast<int>(c.data->size()) : c.size;
        // Each case spoils one argument and keeps the rest valid, so the -1 can be put down to
        // that one.
        EXPECT_EQ(DecodeJpegData(c.handle ? decoder.handle : nullptr, c.data ? c.data->data() : nullptr, size,
                                 c.buffer ? out.bgr.data() : nullptr, c.widthOut ? &out.width : nullptr,
                                 c.heightOut ? &out.height : nullptr, c.strideOut ? &out.stride : nullptr),
                  -1)
            << c.name;
        EXPECT_TRUE(out.Untouched(0, 0)) << c.name;
    }
    // The decoder still works after all that.
    Output out(16 * 3 * 16);
    // The same handle is used again on purpose: a refusal must not leave state behind that breaks
    // the next picture.
    out.width = out.height = 0;
    EXPECT_EQ(DecodeJpegData(decoder.handle, jpeg.data(), static_cast<int>(jpeg.size()), out.bgr.data(), &out.width,
                             &out.height, &out.stride),
              0);
    EXPECT_EQ(DestoryEngine(nullptr), -1);
}

TEST(FrameDecoders, Yuy2ColourBarsGiveTheirColours)
{
    // Studio-range BT.601 values of white, yellow, cyan, green, magenta, red,
    // blue and black, each bar 8 pixels wide.
    struct Bar {
        // The order in memory is y, u, y, v for two pixels, so one chroma pair serves both.
        unsigned char y, u, v;
        int b, g, r;
    };
    // White shows the range: 1.164 * (235 - 16) is 255. Taken as full range it would stay 235, and
    // black would stay 16, both outside the tolerance of 4.
    const Bar bars[] = {
        {235, 128, 128, 255, 255, 255}, {210, 16, 146, 0, 255, 255}, {170, 166, 16, 255, 255, 0},
        {145, 54, 34, 0, 255, 0},       {106, 202, 222, 255, 0, 255}, {81, 90, 240, 0, 0, 255},
        {41, 240, 110, 255, 0, 0},      {16, 128, 128, 0, 0, 0},
    };
    constexpr int kBarWidth = 8, h = 4;
    // Eight bars of 8 pixels make 64, so a row is 192 bytes and needs no padding.
    const int w = kBarWidth * static_cast<int>(std::size(bars));
    Bytes yuy2;
    for (int y = 0; y < h; ++y)
        for (const Bar& bar : bars)
            for (int pair = 0; pair < kBarWidth / 2; ++pair)
                yuy2.insert(yuy2.end(), {bar.y, bar.u, bar.y, bar.v});
    Decoder decoder;
    const int stride = w * 3;
    Output out(static_cast<size_t>(stride) * h);
    ASSERT_EQ(DecodeYUY2Data(decoder.handle, yuy2.data(), w, h, out.bgr.data(), &out.stride), 0);
    EXPECT_EQ(out.stride, stride);
    for (size_t i = 0; i < std::size(bars); ++i) {
        // The middle of the bar, away from the chroma shared with its neighbours.
        const unsigned char* p = &out.bgr[static_cast<size_t>(2) * stride + (i * kBarWidth + kBarWidth / 2) * 3];
        EXPECT_NEAR(p[0], bars[i].b, 4) << "bar " << i;
        EXPECT_NEAR(p[1], bars[i].g, 4) << "bar " << i;
        EXPECT_NEAR(p[2], bars[i].r, 4) << "bar " << i;
    }
}

TEST(FrameDecoders, BadYuy2ArgumentsGiveMinusOneAndTouchNothing)
{
    // One valid 8 x 8 picture at 2 bytes a pixel serves all the cases.
    const Bytes yuy2(8 * 2 * 8, 128);
    Decoder decoder;
    struct Case {
        const char* name;
        bool handle, data, buffer, strideOut;
        int width, height;
    };
    // The last case has an even width and a positive height, so the width alone must cause the
    // refusal. It must also come before any decoding, since 8194 pixels would need far more than
    // the 128 bytes given.
    const Case cases[] = {
        {"null handle", false, true, true, true, 8, 8},
        {"null data", true, false, true, true, 8, 8},
        {"null output", true, true, false, true, 8, 8},
        {"null stride", true, true, true, false, 8, 8},
        {"width 0", true, true, true, true, 0, 8},
        {"negative width", true, true, true, true, -8, 8},
        {"odd width", true, true, true, true, 7, 8},
        {"height 0", true, true, true, true, 8, 0},
        {"negative height", true, true, true, true, 8, -1},
        {"wider than any camera", true, true, true, true, 8194, 1},
    };
    for (const Case& c : cases) {
        Output out(8 * 3 * 8);
        EXPECT_EQ(DecodeYUY2Data(c.handle ? decoder.handle : nullptr, c.data ? yuy2.data() : nullptr, c.width,
                                 c.height, c.buffer ? out.bgr.data() : nullptr, c.strideOut ? &out.stride : nullptr),
                  -1)
            << c.name;
        // Width and height are passed by value here, so Output still holds its kUnset marks in all
        // three numbers.
        EXPECT_TRUE(out.Untouched()) << c.name;
    }
}

TEST(FrameDecoders, NothingIsWrittenPastTheCallersRows)
{
    // swscale's vector code stores whole blocks of pixels; narrow pictures
    // (JPEG with its chroma at half width and height, YUY2) show it first.
    // Guard bytes follow the rows the caller's buffer holds.
    constexpr size_t kGuard = 256;
    Decoder decoder;
    for (int w = 1; w <= 64; ++w)
        for (int h : {1, 2, 7, 16, 17}) {
            // At w = 1 the row is 3 bytes and the stride 4, so with h = 1 the guard begins at byte
            // 4.
            const int stride = (w * 3 + 3) / 4 * 4;
            const size_t rows = static_cast<size_t>(stride) * h;
            const Bytes jpeg = EncodeJpeg(Gradient(w, h), w, h);
            Output out(rows + kGuard);
            out.width = out.height = 0;
            ASSERT_EQ(DecodeJpegData(decoder.handle, jpeg.data(), static_cast<int>(jpeg.size()), out.bgr.data(),
                                     &out.width, &out.height, &out.stride),
                      0)
                << w << " x " << h;
            // Only bytes after the last row are compared. Padding inside the rows belongs to the
            // caller's buffer and is not checked here.
            ASSERT_EQ(Bytes(out.bgr.begin() + static_cast<std::ptrdiff_t>(rows), out.bgr.end()), Bytes(kGuard, kUntouched))
                << "JPEG " << w << " x " << h;
            if (w % 2 != 0)
                continue;
            const Bytes yuy2(static_cast<size_t>(w) * 2 * h, 128);
            Output fromYuy2(rows + kGuard);
            // The same engine handle switches between JPEG and YUY2 and between sizes all the way
            // through, so anything it keeps from one picture has to suit the next.
            ASSERT_EQ(DecodeYUY2Data(decoder.handle, yuy2.data(), w, h, fromYuy2.bgr.data(), &fromYuy2.stride), 0);
            ASSERT_EQ(Bytes(fromYuy2.bgr.begin() + static_cast<std::ptrdiff_t>(rows), fromYuy2.bgr.end()),
                      Bytes(kGuard, kUntouched))
                << "YUY2 " << w << " x " << h;
        }
}
