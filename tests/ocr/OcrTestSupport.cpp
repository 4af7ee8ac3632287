/*
 * Helpers that turn pictures and numbers into records, write template files out of those records,
 * and run the feature pipeline on a picture. MakeRecord, ImageRecord and TemplateWriter copy their
 * input into records from CreateRecord; WriteMqdfTemplate chains the writer's calls in the fixed
 * order of a template. The writer's state is one success flag: a failed open or write clears it,
 * and the caller learns of it only from Close(). The text helpers at the end prepare and compare
 * readings as UTF-32.
 */
#include "tests/ocr/OcrTestSupport.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "foundation/StringAndFilePro.h"
#include "ocr/ComponentFactories.h"
#include "ocr/classifiers/FeaturePipeline.h"
#include "ocr/features/FeatureExtractor.h"
#include "ocr/normalizers/ImageNormalizer.h"

namespace ocrtest {

// The type decides both the storage and the cast of each value, so 3.7 becomes 3 in a byte or
// integer record. The loop does not check the record's size: the list may be shorter than rows *
// cols, never longer.
RecordPtr MakeRecord(int type, int rows, int cols, std::initializer_list<double> values)
{
    RecordPtr r(CreateRecord(type, rows, cols));
    size_t i = 0;
    for (double v : values) {
        switch (type) {
        case kRecordBytes: r->As<uint8_t>()[i] = uint8_t(v); break;
        case kRecordInt32:
        case kRecordInt32B: r->As<int32_t>()[i] = int32_t(v); break;
        case kRecordFloat: r->As<float>()[i] = float(v); break;
        case kRecordDouble: r->As<double>()[i] = v; break;
        }
        ++i;
    }
    return r;
}

RecordPtr ImageRecord(const cv::Mat& image)
{
    RecordPtr r(CreateRecord(kRecordBytes, image.rows, image.cols));
    // Copied row by row because a cv::Mat may have gaps between its rows, as a cut-out of a larger
    // picture does, while the record is packed.
    for (int y = 0; y < image.rows; ++y)
        std::memcpy(r->data.get() + size_t(y) * image.cols, image.ptr(y), size_t(image.cols));
    return r;
}

std::vector<double> Values(const OcrRecord& record)
{
    std::vector<double> v;
    for (size_t i = 0; i < record.Count(); ++i)
        v.push_back(record.At(i));
    return v;
}

cv::Mat DrawGlyph(const std::string& text, int size, double scale, int thickness, cv::Point shift)
{
    cv::Mat image(size, size, CV_8UC1, cv::Scalar(0));
    int baseline = 0;
    const cv::Size box = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
    // putText takes the left end of the baseline, so half the text's height is added to the
    // middle: with size 48 and a box 20 high, the baseline lies at 34 and the text spans 14 to 34.
    const cv::Point origin((size - box.width) / 2 + shift.x, (size + box.height) / 2 + shift.y);
    cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255), thickness, cv::LINE_AA);
    return image;
}

cv::Mat GoldenGlyph()
{
    const std::string bytes = ReadBytes(std::string(LUMICOR_OCR_FIXTURES) + "/glyph-yong-48.pgm");
    std::istringstream in(bytes);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Exactly one whitespace byte parts the header from the pixels; left unread, it would become
    // the first pixel and shift the whole picture by one.
    in.get();
    if (magic != "P5" || w <= 0 || h <= 0)
        throw std::runtime_error("bad glyph fixture");
    cv::Mat image(h, w, CV_8UC1);
    in.read(reinterpret_cast<char*>(image.data), std::streamsize(w) * h);
    return image;
}

std::vector<float> GoldenGlyphVector()
{
    std::ifstream in(std::string(LUMICOR_OCR_FIXTURES) + "/glyph-yong-48.LN-GRA.txt");
    std::vector<float> v;
    for (float x; in >> x;)
        v.push_back(x);
    return v;
}

TemplateWriter::TemplateWriter(const std::string& path)
{
    m_ok = m_file.Open(path, true) == 0;
}

TemplateWriter::~TemplateWriter()
{
    m_file.Close();
}

// The text goes in as a one-row byte record without a closing zero, so "-N" is 1 x 2.
TemplateWriter& TemplateWriter::Tag(const std::string& text)
{
    RecordPtr r(CreateRecord(kRecordBytes, 1, int(text.size())));
    std::memcpy(r->data.get(), text.data(), text.size());
    return Record(*r);
}

TemplateWriter& TemplateWriter::Record(const OcrRecord& record)
{
    // After the first failure nothing more is written, so chained calls need no checks of their
    // own.
    m_ok = m_ok && m_file.WriteRecord(&record) == 0;
    return *this;
}

TemplateWriter& TemplateWriter::Matrix(int rows, int cols, const std::vector<double>& values)
{
    RecordPtr r(CreateRecord(kRecordDouble, rows, cols));
    // Copies only as many values as both sides hold: three values for a 2 x 2 matrix fill the
    // first three elements, and a fifth would be ignored.
    if (const size_t n = std::min(values.size(), r->Count()))
        std::memcpy(r->data.get(), values.data(), n * sizeof(double));
    return Record(*r);
}

bool TemplateWriter::Close()
{
    // The file is closed first, whatever the flag says; with the operands swapped, an earlier
    // failure would skip the close.
    return m_file.Close() == 0 && m_ok;
}

namespace {

std::vector<double> MatValues(const cv::Mat& m)
{
    cv::Mat d;
    m.convertTo(d, CV_64F);
    // The pointer range below needs all elements in one block, which a clone guarantees.
    d = d.clone();
    return std::vector<double>(d.ptr<double>(), d.ptr<double>() + d.total());
}

} // namespace

void WriteMqdfTemplate(const std::string& path, const std::string& normalizer, const std::string& extractor,
                       const std::string& distance, const cv::Mat& transform, const std::vector<MqdfClass>& classes)
{
    TemplateWriter w(path);
    w.Tag(transform.empty() ? "NEW:MQDF" : "NEW:RLDA_PLUS_MQDF");
    w.Tag("-N").Tag(normalizer).Tag("-F").Tag(extractor).Tag("-S").Tag(distance);
    if (!transform.empty())
        w.Tag("-TRS").Matrix(transform.rows, transform.cols, MatValues(transform));
    // Each class is six records in this order: label tag, mean, eigenvectors, weights, delta,
    // constant. The "+" sets a label apart from the option tags, which start with "-".
    for (const MqdfClass& c : classes) {
        w.Tag("+" + c.label);
        w.Matrix(c.mean.rows, c.mean.cols, MatValues(c.mean));
        w.Matrix(c.eigenvectors.rows, c.eigenvectors.cols, MatValues(c.eigenvectors));
        w.Matrix(1, int(c.weights.size()), c.weights);
        w.Scalar(c.delta).Scalar(c.constant);
    }
    if (!w.Close())
        throw std::runtime_error("cannot write " + path);
}

cv::Mat FeatureOf(const cv::Mat& image, const std::string& normalizer, const std::string& extractor,
                  const cv::Mat& transform, bool cosine)
{
    std::unique_ptr<CImageNormalizer> n(CreateImageNormalizer(normalizer));
    std::unique_ptr<CFeatureExtractor> e(CreateFeatureExtractor(extractor));
    RecordPtr t;
    if (!transform.empty()) {
        t.reset(CreateRecord(kRecordDouble, transform.rows, transform.cols));
        const std::vector<double> v = MatValues(transform);
        std::memcpy(t->data.get(), v.data(), v.size() * sizeof(double));
    }
    // The pipeline gets only a pointer, width and height, no row step, so the rows must be packed.
    const cv::Mat packed = image.clone();
    RecordPtr f(ComputeFeatureVector(packed.data, packed.cols, packed.rows, n.get(), e.get(), t.get(), cosine));
    if (!f)
        throw std::runtime_error("no feature");
    // The matrix header only borrows the record's memory, which is freed on return; the clone
    // gives the caller its own copy. The feature is read as doubles.
    return cv::Mat(f->rows, f->cols, CV_64F, f->data.get()).clone();
}

std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, without an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::u32string FixtureText(const std::string& name)
{
    return glyphs::Utf8ToUtf32(ReadBytes(std::string(LUMICOR_OCR_FIXTURES) + "/" + name));
}

std::u32string Utf32OfGbk(const std::string& gbk)
{
    // A two-byte GBK character usually takes three bytes in UTF-8, so twice the length leaves
    // room: 10 bytes for five characters become 15, in a buffer of 36.
    std::vector<char> utf8(gbk.size() * 2 + 16);
    if (!CStringAndFilePro::GBK2UTF8(gbk.c_str(), utf8.data(), int(utf8.size())))
        return {};
    return glyphs::Utf8ToUtf32(utf8.data());
}

size_t InsertedCharacters(const std::u32string& truth, const std::u32string& read)
{
    const auto clean = [](const std::u32string& text) {
        std::u32string out;
        for (const char32_t c : text)
            if (c != U' ' && c != U'\t' && c != U'\r' && c != U'\n' && c != U'\u3000')
                out.push_back(glyphs::FoldFullWidth(c));
        return out;
    };
    const std::u32string a = clean(truth), b = clean(read);
    // cost[i][j]: edits of a[0, i) into b[0, j); then back from the end.
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<size_t>> cost(n + 1, std::vector<size_t>(m + 1, 0));
    for (size_t i = 0; i <= n; ++i)
        cost[i][0] = i;
    for (size_t j = 0; j <= m; ++j)
        cost[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            cost[i][j] = std::min({cost[i - 1][j] + 1, cost[i][j - 1] + 1, cost[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
    size_t inserted = 0;
    for (size_t i = n, j = m; i > 0 || j > 0;) {
        // Trying the diagonal first makes ties count as substitutions: "ab" read as "ba" costs two
        // edits either way and gives no insertion.
        if (i > 0 && j > 0 && cost[i][j] == cost[i - 1][j - 1] + (a[i - 1] != b[j - 1])) {
            --i;
            --j;
        } else if (i > 0 && cost[i][j] == cost[i - 1][j] + 1) {
            --i;
        } else {
            // Reached only with j > 0, since column 0 always satisfies the deletion test. For "合计"
            // read as "一一一一合计", two diagonal steps use up the truth and the four characters left
            // are counted here.
            ++inserted;
            --j;
        }
    }
    return inserted;
}

void PrintOnPage(cv::Mat& page, const glyphs::Font& face, const std::u32string& text, cv::Point at, int em)
{
    glyphs::Layout layout;
    layout.pixelSize = em;
    layout.margin = 0;
    const cv::Mat print = glyphs::RenderText(face, text, layout);
    // Cuts off what runs past the right or bottom edge: a print 50 wide at x = 80 on a page 100
    // wide keeps its first 20 columns.
    const cv::Rect where = cv::Rect(at, print.size()) & cv::Rect(0, 0, page.cols, page.rows);
    cv::Mat target = page(where);
    // Taking the darker pixel keeps ink already on the page, which the print's white background
    // would otherwise wipe out.
    cv::min(target, print(cv::Rect(0, 0, where.width, where.height)), target);
}

std::vector<std::u32string> Lines(const std::u32string& read)
{
    std::vector<std::u32string> lines(1);
    for (const char32_t c : read) {
        if (c == U'\n')
            lines.emplace_back();
        else if (c != U'\r' && c != U' ')
            lines.back().push_back(c);
    }
    // Blank lines and the one opened after a final line break go here: "a b\n\nc\n" gives "ab" and
    // "c".
    std::erase_if(lines, [](const std::u32string& l) { return l.empty(); });
    return lines;
}

} // namespace ocrtest
