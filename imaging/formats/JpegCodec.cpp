#include "imaging/formats/JpegCodec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/formats/AnsiPath.h"
#include "imaging/formats/ReadAt.h"
#include "platform/MemoryTuning.h"
#include "platform/ReplacingFile.h"
#include "platform/WriteFailure.h"

static_assert(kMaxJpegSide == JPEG_MAX_DIMENSION, "the encoder's limit is the library's");

namespace {

// The library's own error manager calls exit(). Ours jumps back to the
// operation that set the jump point instead. The functions that call setjmp
// hold no C++ objects, so the jump skips no destructor.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[256];
    bool keepDamaged; // damaged or missing data still gives a picture
    int writeError;   // errno of a file write that failed
};

[[noreturn]] void JumpBack(JpegErrorManager* err)
{
    std::longjmp(err->jump, 1);
}

void JpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (cinfo->err->msg_code == JERR_FILE_WRITE)
        err->writeError = errno; // before formatting the message can change it
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::snprintf(err->message, sizeof err->message, "%s", text);
    JumpBack(err);
}

void SilentOutput(j_common_ptr) {}

// Warnings that mean picture data is missing or damaged end a decode like an
// error: a cut-off frame gives no picture rather than a half-grey one. Harmless
// ones (stray bytes between markers, for example) are let through. A scan out
// of turn in a progression (a bit of a coefficient again, AC coefficients
// before the DC one) ends every decode: it adds nothing but work.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    const int code = cinfo->err->msg_code;
    const bool damaged =
        code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC;
    const auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (cinfo->is_decompressor && (code == JWRN_BOGUS_PROGRESSION || (damaged && !err->keepDamaged)))
        JpegErrorExit(cinfo);
    cinfo->err->num_warnings++;
}

void InstallErrorManager(JpegErrorManager* err, jpeg_error_mgr** slot)
{
    *slot = jpeg_std_error(&err->pub);
    err->pub.error_exit = JpegErrorExit;
    err->pub.output_message = SilentOutput;
    err->pub.emit_message = JpegEmitMessage;
    err->message[0] = '\0';
    err->writeError = 0;
}

// The library calls this between rows of every pass, and between the rows of
// each scan while it takes in a picture of several scans: the place to end a
// decode that has too many scans or whose caller no longer wants it.
struct DecodeWatch {
    jpeg_progress_mgr pub;
    const std::atomic<bool>* stop;
    int scan;           // the last scan counted
    long long* blocks;  // taken in by the scans so far, of every stream of the picture
};

void WatchDecode(j_common_ptr cinfo)
{
    auto* watch = reinterpret_cast<DecodeWatch*>(cinfo->progress);
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (watch->stop && watch->stop->load(std::memory_order_relaxed)) {
        std::snprintf(err->message, sizeof err->message, "stopped");
        JumpBack(err);
    }
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number == watch->scan)
        return;
    watch->scan = d->input_scan_number; // a scan has begun
    if (watch->scan > kMaxJpegScans) {
        std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxJpegScans);
        JumpBack(err);
    }
    for (int i = 0; i < d->comps_in_scan; ++i)
        *watch->blocks += static_cast<long long>(d->cur_comp_info[i]->width_in_blocks) *
                          d->cur_comp_info[i]->height_in_blocks;
    if (*watch->blocks > kMaxJpegScanBlocks) {
        std::snprintf(err->message, sizeof err->message, "scans of more than %lld blocks in all, in %d scans",
                      kMaxJpegScanBlocks, watch->scan);
        JumpBack(err);
    }
}

// The rows to compress and how, in plain data.
struct JpegPicture {
    const unsigned char* pixels;
    size_t step;
    int width;
    int height;
    int channels;
    int xDpi;
    int yDpi;
    int quality;
};

bool DescribePicture(const cv::Mat& image, int xDpi, int yDpi, int quality, JpegPicture& pic,
                     platform::WriteFailure* why)
{
    if (image.empty() || image.dims != 2 || image.depth() != CV_8U)
        return false;
    if (image.channels() != 1 && image.channels() != 3)
        return false;
    if (image.rows > kMaxJpegSide || image.cols > kMaxJpegSide) {
        platform::NoteFailure(why, platform::TooLargeForFormat(image.rows > kMaxJpegSide, "JPEG", kMaxJpegSide));
        return false;
    }
    pic = {image.data, image.step[0], image.cols, image.rows, image.channels(), xDpi, yDpi, quality};
    return true;
}

// A growing malloc'd block. Unlike the library's memory destination, it lets
// the caller free the block after an error, when the library has lost it.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    unsigned char* buffer;
    size_t capacity;
    size_t size;
};

void InitMemory(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->buffer = static_cast<unsigned char*>(std::malloc(dest->capacity));
    if (!dest->buffer)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->capacity;
}

boolean GrowMemory(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    const size_t used = dest->capacity;
    auto* grown = static_cast<unsigned char*>(std::realloc(dest->buffer, used * 2));
    if (!grown)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    dest->buffer = grown;
    dest->capacity = used * 2;
    dest->pub.next_output_byte = grown + used;
    dest->pub.free_in_buffer = dest->capacity - used;
    return TRUE;
}

void TermMemory(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->size = dest->capacity - dest->pub.free_in_buffer;
}

// Compresses into the file or, when file is null, into memory. Plain data only
// in this frame (see JpegErrorManager).
bool Compress(jpeg_compress_struct* cinfo, JpegErrorManager* err, const JpegPicture* pic, FILE* file,
              MemoryDestination* memory)
{
    InstallErrorManager(err, &cinfo->err);
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    if (file)
        jpeg_stdio_dest(cinfo, file);
    else
        cinfo->dest = &memory->pub;

    cinfo->image_width = static_cast<JDIMENSION>(pic->width);
    cinfo->image_height = static_cast<JDIMENSION>(pic->height);
    cinfo->input_components = pic->channels;
    // Blue-green-red rows go in as they are; the library converts while it reads.
    cinfo->in_color_space = pic->channels == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, pic->quality, TRUE);
    cinfo->density_unit = 1;
    cinfo->X_density = static_cast<UINT16>(static_cast<unsigned>(pic->xDpi));
    cinfo->Y_density = static_cast<UINT16>(static_cast<unsigned>(pic->yDpi));
    jpeg_start_compress(cinfo, TRUE);

    JSAMPROW rows[16];
    while (cinfo->next_scanline < cinfo->image_height) {
        const JDIMENSION first = cinfo->next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo->image_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(pic->pixels + (first + i) * pic->step);
        jpeg_write_scanlines(cinfo, rows, count);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

// Where the compressed bytes come from: memory, or an open file read a block
// at a time (after tables in memory when there are any).
struct JpegInput {
    const unsigned char* tables;
    std::size_t tablesSize;
    const unsigned char* data;
    std::size_t size;
    FileBlocks* file;
};

// What a file may hold before its frame: metadata, thumbnails, a colour
// profile; and after it, for every sample of the picture, this many bytes,
// above what any encoder writes. libjpeg passes over bytes that are no
// marker one at a time, so a file's length past these is never read.
constexpr std::uint64_t kMaxJpegHeaderBytes = 16 << 20;
constexpr std::uint64_t kMaxJpegBytesPerSample = 4;

struct FileSource {
    jpeg_source_mgr pub;
    FileBlocks* file;
    std::uint64_t served; // bytes handed to the decoder
    std::uint64_t limit;  // bytes it may have
};

void StartFileSource(j_decompress_ptr) {}
void EndFileSource(j_decompress_ptr) {}

// At the end of the file, or of what its picture can need, an end of image
// goes in, as libjpeg's own sources do at the end: a picture cut short shows
// what was read.
boolean FillFromFile(j_decompress_ptr cinfo)
{
    static const JOCTET kEnd[] = {0xFF, JPEG_EOI};
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    const unsigned char* data = nullptr;
    std::size_t n = source->served < source->limit ? source->file->Next(&data) : 0;
    source->served += n;
    if (n == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        data = kEnd;
        n = sizeof kEnd;
    }
    source->pub.next_input_byte = data;
    source->pub.bytes_in_buffer = n;
    return TRUE;
}

void SkipInFile(j_decompress_ptr cinfo, long count)
{
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0)
        return;
    const auto n = static_cast<std::size_t>(count);
    if (n <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += n;
        source->pub.bytes_in_buffer -= n;
        return;
    }
    source->file->Skip(n - source->pub.bytes_in_buffer);
    source->pub.bytes_in_buffer = 0;
}

// Creates the decompressor and reads the header (after the tables of an
// abbreviated stream). On failure the decompressor is already released.
bool ReadHeader(jpeg_decompress_struct* cinfo, JpegErrorManager* err, const JpegInput* input, FileSource* source)
{
    InstallErrorManager(err, &cinfo->err);
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    if (input->tablesSize > 0) {
        jpeg_mem_src(cinfo, input->tables, static_cast<unsigned long>(input->tablesSize));
        jpeg_read_header(cinfo, FALSE);
    }
    if (input->file) {
        source->pub.init_source = StartFileSource;
        source->pub.fill_input_buffer = FillFromFile;
        source->pub.skip_input_data = SkipInFile;
        source->pub.resync_to_restart = jpeg_resync_to_restart;
        source->pub.term_source = EndFileSource;
        source->file = input->file;
        source->limit = kMaxJpegHeaderBytes;
        cinfo->src = &source->pub;
    } else {
        jpeg_mem_src(cinfo, input->data, static_cast<unsigned long>(input->size));
    }
    jpeg_read_header(cinfo, TRUE);
    source->limit = kMaxJpegHeaderBytes + kMaxJpegBytesPerSample * cinfo->image_width * cinfo->image_height *
                                              static_cast<unsigned>(cinfo->num_components);
    return true;
}

// CMYK to blue, green, red; inverted, as Adobe's programs store it, where
// the file's Adobe marker says so.
void CmykToBgr(const JSAMPLE* cmyk, JDIMENSION width, bool adobe, unsigned char* bgr)
{
    const unsigned flip = adobe ? 0 : 255;
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const unsigned k = cmyk[3] ^ flip;
        bgr[0] = static_cast<unsigned char>(((cmyk[2] ^ flip) * k + 127) / 255);
        bgr[1] = static_cast<unsigned char>(((cmyk[1] ^ flip) * k + 127) / 255);
        bgr[2] = static_cast<unsigned char>(((cmyk[0] ^ flip) * k + 127) / 255);
    }
}

// What libjpeg allocates to hold every coefficient of a picture of several
// scans: each component's blocks, rounded up to whole sampling units.
std::size_t CoefficientBytes(const jpeg_decompress_struct& cinfo)
{
    std::size_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        const auto across = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
        const auto down = (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
        bytes += static_cast<std::size_t>(across) * down * sizeof(JBLOCK);
    }
    return bytes;
}

// Rows of decoded pixels: width x height (of a stream that may have more
// rows), channels bytes a pixel, step bytes apart.
struct RowTarget {
    unsigned char* pixels;
    std::size_t step;
    JDIMENSION width;
    JDIMENSION height;
};

// Decodes the target's rows and releases the decompressor. The watch sees
// every pass. CMYK rows go through one row of the codec's own. A picture of
// several scans keeps all its coefficients, libjpeg's largest buffer, which
// is given huge pages where it can be. Nothing after the last row is read.
bool DecodeRows(jpeg_decompress_struct* cinfo, JpegErrorManager* err, DecodeWatch* watch, const RowTarget* target)
{
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    watch->pub.progress_monitor = WatchDecode;
    cinfo->progress = &watch->pub;
    if (jpeg_has_multiple_scans(cinfo))
        platform::PreferHugePagesForNextBlock(CoefficientBytes(*cinfo));
    jpeg_start_decompress(cinfo);
    const JDIMENSION width = target->width;
    if (cinfo->output_width != width || cinfo->output_height < target->height)
        ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, cinfo->output_width);
    if (cinfo->out_color_space == JCS_CMYK) {
        JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, width * 4, 1);
        while (cinfo->output_scanline < target->height) {
            unsigned char* out = target->pixels + cinfo->output_scanline * target->step;
            jpeg_read_scanlines(cinfo, row, 1);
            CmykToBgr(row[0], width, cinfo->saw_Adobe_marker, out);
        }
    } else {
        JSAMPROW rows[16];
        while (cinfo->output_scanline < target->height) {
            const JDIMENSION first = cinfo->output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(16, target->height - first);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = target->pixels + (first + i) * target->step;
            jpeg_read_scanlines(cinfo, rows, count);
        }
    }
    jpeg_destroy_decompress(cinfo);
    return true;
}

struct DecodeRequest {
    bool keepDamaged;
    bool cmyk;
    const std::atomic<bool>* stop;
    std::string* error;
};

cv::Mat RefuseJpeg(std::string* error, const std::string& why)
{
    if (error)
        *error = "JPEG: " + why;
    return {};
}

// The picture's form as the header gives it: an OpenCV type, with the output
// colour space set, or -1 for data not read.
int ChooseOutput(jpeg_decompress_struct& cinfo, bool cmyk)
{
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        return CV_8UC1;
    }
    if (cinfo.num_components == 3 && cinfo.out_color_space == JCS_RGB) {
        cinfo.out_color_space = JCS_EXT_BGR; // straight into the order the program uses
        return CV_8UC3;
    }
    if (cmyk && cinfo.num_components == 4 &&
        (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)) {
        cinfo.out_color_space = JCS_CMYK;
        return CV_8UC3;
    }
    return -1;
}

// Why a picture of this header is not decoded, or empty: its size, or the
// memory its decode would take (the picture, and every coefficient of every
// component when it has several scans).
std::string CheckCost(jpeg_decompress_struct& cinfo, int channels)
{
    std::string why;
    if (cinfo.image_width == 0 || cinfo.image_height == 0)
        return "no pixels";
    if (!FitsPictureCap("JPEG", cinfo.image_width, cinfo.image_height, &why))
        return why.erase(0, why.find(": ") + 2);
    const std::size_t bytes = static_cast<std::size_t>(cinfo.image_width) * cinfo.image_height * channels +
                              (jpeg_has_multiple_scans(&cinfo) ? CoefficientBytes(cinfo) : 0);
    if (bytes > static_cast<std::size_t>(kMaxJpegDecodeBytes))
        return "a decode of " + std::to_string(bytes / 1'000'000) + " MB is more than the " +
               std::to_string(kMaxJpegDecodeBytes / 1'000'000) + " MB accepted";
    return {};
}

bool Fail(std::string* error, const std::string& why)
{
    RefuseJpeg(error, why);
    return false;
}

// Why the picture of this header is not decoded, or empty with *type (and
// the output colour space) set.
std::string CheckHeader(jpeg_decompress_struct& cinfo, bool cmyk, int* type)
{
    *type = ChooseOutput(cinfo, cmyk);
    if (*type < 0)
        return "colour space of " + std::to_string(cinfo.num_components) + " components not read";
    return CheckCost(cinfo, CV_MAT_CN(*type));
}

cv::Mat Decode(const JpegInput& input, const DecodeRequest& how)
{
    if (!input.file && (!input.data || input.size == 0))
        return RefuseJpeg(how.error, "no data");
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err{};
    err.keepDamaged = how.keepDamaged;
    FileSource source{};
    if (!ReadHeader(&cinfo, &err, &input, &source))
        return RefuseJpeg(how.error, err.message);

    int type = -1;
    const std::string why = CheckHeader(cinfo, how.cmyk, &type);
    if (!why.empty()) {
        jpeg_destroy_decompress(&cinfo);
        return RefuseJpeg(how.error, why);
    }
    const JDIMENSION width = cinfo.image_width;
    const JDIMENSION height = cinfo.image_height;
    cv::Mat image;
    try {
        image.create(static_cast<int>(height), static_cast<int>(width), type);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        return RefuseJpeg(how.error, "out of memory");
    }
    platform::PreferHugePages(image.data, image.step[0] * height);
    long long blocks = 0;
    DecodeWatch watch{};
    watch.stop = how.stop;
    watch.blocks = &blocks;
    const RowTarget target{image.data, image.step[0], width, height};
    if (!DecodeRows(&cinfo, &err, &watch, &target))
        return RefuseJpeg(how.error, err.message);
    return image;
}

} // namespace

bool SaveJpegWithDpi(const cv::Mat& image, const std::wstring& path, int xDpi, int yDpi, int quality,
                     std::string* convertedPath, platform::WriteFailure* why)
{
    JpegPicture pic{};
    if (!DescribePicture(image, xDpi, yDpi, quality, pic, why))
        return false;
    std::string narrow;
    if (ToAnsiPath(path, 560, narrow) != 0 || narrow.empty())
        return false;
    CReplacingFile out(narrow);
    if (!out.Create()) {
        platform::NoteErrno(why, errno);
        return false;
    }
    FILE* file = std::fopen(out.WritePath().c_str(), "wb");
    if (!file) {
        platform::NoteErrno(why, errno);
        return false;
    }
    jpeg_compress_struct cinfo{};
    JpegErrorManager err{};
    bool ok = Compress(&cinfo, &err, &pic, file, nullptr);
    if (!ok)
        platform::NoteErrno(why, err.writeError);
    if (std::fclose(file) != 0) {
        platform::NoteErrno(why, errno); // the last buffered bytes
        ok = false;
    }
    if (ok && !out.Commit()) {
        platform::NoteErrno(why, errno);
        ok = false;
    }
    if (!ok)
        return false;
    if (convertedPath)
        *convertedPath = narrow;
    return true;
}

bool EncodeJpegToMemory(unsigned char** buffer, unsigned long* size, const cv::Mat& image, int xDpi, int yDpi,
                        int quality, platform::WriteFailure* why)
{
    if (!buffer || !size)
        return false;
    *buffer = nullptr;
    *size = 0;
    JpegPicture pic{};
    if (!DescribePicture(image, xDpi, yDpi, quality, pic, why))
        return false;
    MemoryDestination dest{};
    dest.pub.init_destination = InitMemory;
    dest.pub.empty_output_buffer = GrowMemory;
    dest.pub.term_destination = TermMemory;
    // A first guess near the size of a typical photo at medium quality.
    dest.capacity = std::max<size_t>(size_t(64) << 10, size_t(pic.width) * size_t(pic.height) * size_t(pic.channels) / 6);
    jpeg_compress_struct cinfo{};
    JpegErrorManager err{};
    if (!Compress(&cinfo, &err, &pic, nullptr, &dest)) {
        std::free(dest.buffer);
        return false;
    }
    *buffer = dest.buffer;
    *size = static_cast<unsigned long>(dest.size);
    return true;
}

cv::Mat DecodeJpegToMat(const unsigned char* data, std::size_t size, const std::atomic<bool>* stop)
{
    return Decode({nullptr, 0, data, size, nullptr}, {false, false, stop, nullptr});
}

cv::Mat DecodeJpegPicture(const unsigned char* data, std::size_t size, std::string* error)
{
    return Decode({nullptr, 0, data, size, nullptr}, {true, true, nullptr, error});
}

cv::Mat ReadJpegPicture(int fd, std::string* error)
{
    FileBlocks file(fd);
    return Decode({nullptr, 0, nullptr, 0, &file}, {true, true, nullptr, error});
}

bool ReadJpegFileHeader(int fd, JpegFileHeader& header, std::string* error)
{
    FileBlocks file(fd);
    const JpegInput input{nullptr, 0, nullptr, 0, &file};
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err{};
    FileSource source{};
    if (!ReadHeader(&cinfo, &err, &input, &source))
        return Fail(error, err.message);
    int type = -1;
    const std::string why = CheckHeader(cinfo, true, &type);
    header = {static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), cinfo.num_components,
              cinfo.arith_code != 0};
    jpeg_destroy_decompress(&cinfo);
    return why.empty() || Fail(error, why);
}

namespace {

// A file's bytes one at a time, through blocks of it.
class ByteSource {
public:
    explicit ByteSource(int fd) : m_file(fd) {}

    // False at the end of the file.
    bool Next(unsigned char& byte)
    {
        if (m_at == m_size && !Refill())
            return false;
        byte = m_data[m_at++];
        return true;
    }

    bool Skip(std::size_t count)
    {
        const std::size_t here = std::min(count, m_size - m_at);
        m_at += here;
        m_file.Skip(count - here);
        return true;
    }

    // Passes over bytes up to the next 0xFF, which is taken; false at the end.
    bool ToNextFF()
    {
        for (;;) {
            const auto* ff = static_cast<const unsigned char*>(std::memchr(m_data + m_at, 0xFF, m_size - m_at));
            if (ff) {
                m_at = static_cast<std::size_t>(ff - m_data) + 1;
                return true;
            }
            m_at = m_size;
            if (!Refill())
                return false;
        }
    }

private:
    bool Refill()
    {
        m_at = 0;
        m_size = m_file.Next(&m_data);
        return m_size > 0;
    }

    FileBlocks m_file;
    const unsigned char* m_data = nullptr;
    std::size_t m_at = 0;
    std::size_t m_size = 0;
};

// The marker after the next 0xFF and its fill bytes; 0 at the end.
unsigned char NextMarker(ByteSource& in)
{
    unsigned char byte = 0;
    do {
        if (!in.ToNextFF())
            return 0;
        do
            if (!in.Next(byte))
                return 0;
        while (byte == 0xFF);
    } while (byte == 0x00); // a coded 0xFF in entropy-coded data
    return byte;
}

// A marker segment's contents after its length; false when cut short.
bool ReadSegment(ByteSource& in, std::string& payload)
{
    unsigned char high = 0, low = 0;
    if (!in.Next(high) || !in.Next(low) || (high << 8 | low) < 2)
        return false;
    payload.resize(static_cast<std::size_t>((high << 8 | low) - 2));
    for (char& c : payload) {
        unsigned char byte = 0;
        if (!in.Next(byte))
            return false;
        c = static_cast<char>(byte);
    }
    return true;
}

bool SkipSegment(ByteSource& in)
{
    unsigned char high = 0, low = 0;
    return in.Next(high) && in.Next(low) && (high << 8 | low) >= 2 && in.Skip(static_cast<std::size_t>((high << 8 | low) - 2));
}

// A frame's components, as the decoder sizes them in blocks.
struct FrameComponent {
    int id;
    long long blocks;
    std::array<int, 64> bits; // the successive approximation of each coefficient, -1 before its first scan
};

bool IsFrameMarker(unsigned char marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool ReadFrame(const std::string& frame, std::vector<FrameComponent>& components)
{
    const auto at = [&frame](std::size_t i) { return static_cast<unsigned char>(frame[i]); };
    if (frame.size() < 6)
        return false;
    const long long height = at(1) << 8 | at(2), width = at(3) << 8 | at(4);
    const std::size_t count = at(5);
    if (count == 0 || frame.size() < 6 + 3 * count)
        return false;
    int maxH = 1, maxV = 1;
    for (std::size_t c = 0; c < count; ++c) {
        maxH = std::max(maxH, at(7 + 3 * c) >> 4);
        maxV = std::max(maxV, at(7 + 3 * c) & 15);
    }
    components.clear();
    for (std::size_t c = 0; c < count; ++c) {
        const int h = at(7 + 3 * c) >> 4, v = at(7 + 3 * c) & 15;
        const long long across = (width * h + 8 * maxH - 1) / (8 * maxH);
        const long long down = (height * v + 8 * maxV - 1) / (8 * maxV);
        FrameComponent component{at(6 + 3 * c), across * down, {}};
        component.bits.fill(-1);
        components.push_back(component);
    }
    return true;
}

} // namespace

bool JpegScansFit(int fd, std::string* error)
{
    ByteSource in(fd);
    unsigned char first = 0, second = 0;
    if (!in.Next(first) || !in.Next(second) || first != 0xFF || second != 0xD8)
        return Fail(error, "no start of image");
    std::vector<FrameComponent> components;
    bool progressive = false;
    int scans = 0;
    long long blocks = 0;
    std::string payload;
    for (unsigned char marker = NextMarker(in); marker != 0 && marker != 0xD9; marker = NextMarker(in)) {
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // no length: restarts within a scan
        if (IsFrameMarker(marker)) {
            if (!components.empty() || !ReadSegment(in, payload) || !ReadFrame(payload, components))
                return Fail(error, "a damaged frame header");
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            continue;
        }
        if (marker != 0xDA) {
            if (!SkipSegment(in))
                return Fail(error, "a marker cut short");
            continue;
        }
        const auto at = [&payload](std::size_t i) { return static_cast<unsigned char>(payload[i]); };
        if (components.empty() || !ReadSegment(in, payload) || payload.empty() ||
            payload.size() < 1 + 2 * std::size_t{at(0)} + 3)
            return Fail(error, "a damaged scan header");
        if (++scans > kMaxJpegScans)
            return Fail(error, "more than " + std::to_string(kMaxJpegScans) + " scans");
        const std::size_t count = at(0);
        const int ss = at(1 + 2 * count), se = at(2 + 2 * count);
        const int ah = at(3 + 2 * count) >> 4, al = at(3 + 2 * count) & 15;
        // The decoder's checks of a progression: a band of DC or AC
        // coefficients (these of one component), each bit refined in turn.
        const bool badBand = ss == 0 ? se != 0 : ss > se || se >= 64 || count != 1;
        if (progressive && (badBand || (ah != 0 && al != ah - 1) || al > 13))
            return Fail(error, "a progression the decoder refuses");
        for (std::size_t i = 0; i < count; ++i) {
            auto c = std::find_if(components.begin(), components.end(),
                                  [id = at(1 + 2 * i)](const FrameComponent& f) { return f.id == id; });
            if (c == components.end())
                return Fail(error, "a scan of a component the frame lacks");
            blocks += c->blocks;
            if (!progressive)
                continue;
            if (ss > 0 && c->bits[0] < 0)
                return Fail(error, "a progression out of turn");
            for (int k = ss; k <= se; ++k) {
                if (ah != std::max(c->bits[static_cast<std::size_t>(k)], 0))
                    return Fail(error, "a progression out of turn");
                c->bits[static_cast<std::size_t>(k)] = al;
            }
        }
        if (blocks > kMaxJpegScanBlocks)
            return Fail(error, "scans of more than " + std::to_string(kMaxJpegScanBlocks) + " blocks in all, in " +
                                   std::to_string(scans) + " scans");
        if (scans == 1 && !progressive && count == components.size())
            return true; // the picture's one scan: the decoder reads no further
    }
    return true;
}

bool DecodeJpegSegment(const JpegSegment& segment, long long* blocks, std::string* error)
{
    FileBlocks file(segment.fd, segment.offset, segment.offset + segment.size);
    const JpegInput input{segment.tables, segment.tablesSize, nullptr, 0, &file};
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err{};
    err.keepDamaged = true;
    FileSource source{};
    if (!ReadHeader(&cinfo, &err, &input, &source))
        return Fail(error, err.message);
    // The page's tags, not the stream's markers, say what its samples are.
    static constexpr struct {
        int components;
        J_COLOR_SPACE in, out;
    } kForms[] = {{1, JCS_GRAYSCALE, JCS_GRAYSCALE}, {3, JCS_YCbCr, JCS_EXT_BGR}, {3, JCS_RGB, JCS_EXT_BGR},
                  {4, JCS_CMYK, JCS_CMYK}};
    const auto& form = kForms[static_cast<int>(segment.colours)];
    std::string why;
    if (cinfo.num_components != form.components)
        why = std::to_string(cinfo.num_components) + " components where the page has " +
              std::to_string(form.components);
    else
        why = CheckCost(cinfo, form.components == 1 ? 1 : 3);
    if (!why.empty()) {
        jpeg_destroy_decompress(&cinfo);
        return Fail(error, why);
    }
    cinfo.jpeg_color_space = form.in;
    cinfo.out_color_space = form.out;
    DecodeWatch watch{};
    watch.blocks = blocks;
    const RowTarget target{segment.pixels, segment.step, static_cast<JDIMENSION>(segment.width),
                           static_cast<JDIMENSION>(segment.height)};
    return DecodeRows(&cinfo, &err, &watch, &target) || Fail(error, err.message);
}
