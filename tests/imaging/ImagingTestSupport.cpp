#include "ImagingTestSupport.h"

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <vector>

#include <jpeglib.h>

namespace imagingtest {
namespace {

struct TestJpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void TestErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<TestJpegError*>(cinfo->err)->jump, 1);
}

bool ReadHeaderInto(jpeg_decompress_struct* cinfo, TestJpegError* err, const std::string* bytes, JpegHeader* out)
{
    cinfo->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = TestErrorExit;
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    jpeg_read_header(cinfo, TRUE);
    out->jfif = cinfo->saw_JFIF_marker;
    out->densityUnit = cinfo->density_unit;
    out->xDensity = cinfo->X_density;
    out->yDensity = cinfo->Y_density;
    out->components = cinfo->num_components;
    out->width = static_cast<int>(cinfo->image_width);
    out->height = static_cast<int>(cinfo->image_height);
    jpeg_destroy_decompress(cinfo);
    return true;
}

bool WriteCmyk(jpeg_compress_struct* cinfo, TestJpegError* err, int width, int height, unsigned char** buf,
               unsigned long* size, unsigned char* row)
{
    cinfo->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = TestErrorExit;
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, buf, size);
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_CMYK;
    jpeg_set_defaults(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height)
        jpeg_write_scanlines(cinfo, &row, 1);
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

} // namespace

JpegHeader ReadJpegHeader(const std::string& bytes)
{
    JpegHeader header;
    jpeg_decompress_struct cinfo{};
    TestJpegError err{};
    header.ok = !bytes.empty() && ReadHeaderInto(&cinfo, &err, &bytes, &header);
    return header;
}

std::string MakeCmykJpeg(int width, int height)
{
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<unsigned char>(i * 7);
    jpeg_compress_struct cinfo{};
    TestJpegError err{};
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    std::string out;
    if (WriteCmyk(&cinfo, &err, width, height, &buf, &size, row.data()))
        out.assign(reinterpret_cast<char*>(buf), size);
    std::free(buf);
    return out;
}

cv::Mat NoisyImage(int width, int height, int type, unsigned seed)
{
    cv::Mat image(height, width, type);
    std::mt19937 rng(seed);
    for (int y = 0; y < image.rows; ++y) {
        unsigned char* p = image.ptr<unsigned char>(y);
        for (size_t x = 0; x < image.cols * image.elemSize(); ++x)
            p[x] = static_cast<unsigned char>(rng());
    }
    return image;
}

FileSizeLimit::FileSizeLimit(long bytes)
{
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    m_oldSoft = static_cast<long>(old.rlim_cur);
    m_oldHard = static_cast<long>(old.rlim_max);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit now = old;
    now.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &now);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit old{};
    old.rlim_cur = static_cast<rlim_t>(m_oldSoft);
    old.rlim_max = static_cast<rlim_t>(m_oldHard);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, m_oldHandler);
}

std::string ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names)
        out += n + "\n";
    return out;
}

} // namespace imagingtest
