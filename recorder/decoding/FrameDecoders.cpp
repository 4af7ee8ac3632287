// The frame-decoder exports: one MJPEG or packed YUY2 frame to BGR24 rows
// padded to 4 bytes. A scaler is made and freed in every call.
#include <cstdint>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "recorder/Encodra.h"
#include "recorder/decoding/DecoderContext.h"

using encodra::BgrStride;
using encodra::kMaxDecodedSide;

namespace {

bool SideFits(int side)
{
    return side > 0 && side <= kMaxDecodedSide;
}

// Converts a whole picture of width x height into bgr; false, bgr untouched,
// when no scaler or buffer can be had for it. swscale's vector code stores
// whole blocks of pixels, on a narrow picture some way past the end of the
// last row: it writes into a picture laid out as FFmpeg lays out its own
// (rows and height padded), and the rows are copied into the caller's.
bool ConvertToBgr(AVPixelFormat format, int width, int height, const uint8_t* const source[], const int sourceStride[],
                  unsigned char* bgr)
{
    SwsContext* scaler = sws_getContext(width, height, format, width, height, AV_PIX_FMT_BGR24, SWS_BILINEAR,
                                        nullptr, nullptr, nullptr);
    AVFrame* converted = av_frame_alloc();
    bool ok = scaler && converted;
    if (ok) {
        converted->format = AV_PIX_FMT_BGR24;
        converted->width = width;
        converted->height = height;
        ok = av_frame_get_buffer(converted, 0) >= 0 &&
             sws_scale(scaler, source, sourceStride, 0, height, converted->data, converted->linesize) == height;
    }
    if (ok)
        av_image_copy_plane(bgr, BgrStride(width), converted->data[0], converted->linesize[0], width * 3, height);
    av_frame_free(&converted);
    sws_freeContext(scaler);
    return ok;
}

} // namespace

DecoderContext::~DecoderContext()
{
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    decoder = nullptr;
}

extern "C" {

DecoderContext* InitializeEngine(void)
{
    DecoderContext* handle = new (std::nothrow) DecoderContext;
    if (!handle)
        return nullptr;
    handle->decoder = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (handle->decoder)
        handle->context = avcodec_alloc_context3(handle->decoder);
    if (handle->context) {
        // Refused before FFmpeg allocates a forged header's picture.
        handle->context->max_pixels = static_cast<int64_t>(kMaxDecodedSide) * kMaxDecodedSide;
        handle->packet = av_packet_alloc();
        handle->frame = av_frame_alloc();
    }
    if (!handle->packet || !handle->frame || avcodec_open2(handle->context, handle->decoder, nullptr) < 0) {
        delete handle;
        return nullptr;
    }
    return handle;
}

int DestoryEngine(DecoderContext* handle)
{
    if (!handle)
        return -1;
    delete handle;
    return 0;
}

int DecodeJpegData(DecoderContext* handle, const unsigned char* data, int size, unsigned char* bgr, int* width,
                   int* height, int* stride)
{
    if (!handle || !data || size <= 0 || !bgr || !width || !height || !stride)
        return -1;
    // FFmpeg copies bytes that no buffer owns, with the padding its readers need.
    handle->packet->data = const_cast<uint8_t*>(data);
    handle->packet->size = size;
    int result = avcodec_send_packet(handle->context, handle->packet);
    handle->packet->data = nullptr;
    handle->packet->size = 0;
    if (result >= 0)
        result = avcodec_receive_frame(handle->context, handle->frame);
    if (result < 0) {
        avcodec_flush_buffers(handle->context);  // the next frame starts clean
        return -1;
    }
    AVFrame* frame = handle->frame;
    const int w = frame->width;
    const int h = frame->height;
    // A positive size on entry is what the caller's buffer holds.
    const bool fits = SideFits(w) && SideFits(h) && (*width <= 0 || w <= *width) && (*height <= 0 || h <= *height);
    const bool converted = fits && ConvertToBgr(static_cast<AVPixelFormat>(frame->format), w, h, frame->data,
                                                frame->linesize, bgr);
    av_frame_unref(frame);
    if (!converted)
        return -1;
    *width = w;
    *height = h;
    *stride = BgrStride(w);
    return 0;
}

int DecodeYUY2Data(DecoderContext* handle, const unsigned char* yuy2, int width, int height, unsigned char* bgr,
                   int* stride)
{
    if (!handle || !yuy2 || !bgr || !stride || !SideFits(width) || !SideFits(height) || width % 2 != 0)
        return -1;
    // swscale reads whole blocks too, past the end of a narrow picture's
    // rows: the caller's bytes go into a picture laid out as FFmpeg's own.
    AVFrame* source = av_frame_alloc();
    bool ok = source != nullptr;
    if (ok) {
        source->format = AV_PIX_FMT_YUYV422;
        source->width = width;
        source->height = height;
        ok = av_frame_get_buffer(source, 0) >= 0;
    }
    if (ok) {
        av_image_copy_plane(source->data[0], source->linesize[0], yuy2, width * 2, width * 2, height);
        ok = ConvertToBgr(AV_PIX_FMT_YUYV422, width, height, source->data, source->linesize, bgr);
    }
    av_frame_free(&source);
    if (!ok)
        return -1;
    *stride = BgrStride(width);
    return 0;
}

} // extern "C"
