#pragma once
// Records, templates and glyphs for the OCR tests and benchmarks.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/records/CmmFileOperatorImp.h"
#include "ocr/records/OcrRecord.h"

namespace glyphs {
class Font;
}

namespace ocrtest {

// A record of the type with the values in row-major order.
RecordPtr MakeRecord(int type, int rows, int cols, std::initializer_list<double> values = {});
// A type-1 record holding the 8-bit image.
RecordPtr ImageRecord(const cv::Mat& image);
// The elements as doubles.
std::vector<double> Values(const OcrRecord& record);

// A character drawn with OpenCV's stroke font: ink 255 on 0, size x size.
cv::Mat DrawGlyph(const std::string& text, int size = 48, double scale = 1.4, int thickness = 3,
                  cv::Point shift = {0, 0});
// The checked-in 48 x 48 glyph of AR PL SungtiL GB (ink bright).
cv::Mat GoldenGlyph();
std::vector<float> GoldenGlyphVector();

// Writes a template record by record.
class TemplateWriter {
public:
    explicit TemplateWriter(const std::string& path);
    ~TemplateWriter();
    TemplateWriter& Tag(const std::string& text);
    TemplateWriter& Record(const OcrRecord& record);
    TemplateWriter& Matrix(int rows, int cols, const std::vector<double>& values);
    TemplateWriter& Scalar(double value) { return Matrix(1, 1, {value}); }
    bool Close();

private:
    CCmmFileOperatorImp m_file;
    bool m_ok = true;
};

// One MQDF class: label, mean (its shape), eigenvectors (k x m), weights,
// delta and constant.
struct MqdfClass {
    std::string label;
    cv::Mat mean;  // CV_64F
    cv::Mat eigenvectors;
    std::vector<double> weights;
    double delta = 1.0;
    double constant = 0.0;
};

// An MQDF template: start tag, "-N", "-F", "-S" names, the transform when
// not empty ("NEW:RLDA_PLUS_MQDF" then), the classes.
void WriteMqdfTemplate(const std::string& path, const std::string& normalizer, const std::string& extractor,
                       const std::string& distance, const cv::Mat& transform, const std::vector<MqdfClass>& classes);

// The pipeline's feature of an image under these component names.
cv::Mat FeatureOf(const cv::Mat& image, const std::string& normalizer, const std::string& extractor,
                  const cv::Mat& transform = cv::Mat(), bool cosine = false);

// What a classifier (or engine) answered for one image: its result, the
// labels up to the first zero of a text that starts as 'x' bytes, and the
// distances, which start at -1.
struct Answer {
    bool ok;
    std::string labels;
    std::vector<double> distances;
};

template <class Classifier>
Answer Recognize(Classifier& classifier, const cv::Mat& image, int candidates)
{
    const int n = std::max(candidates, 1);
    std::vector<char> text(size_t(2 * n + 1), 'x');
    std::vector<double> distances(size_t(n), -1.0);
    const cv::Mat packed = image.clone();
    Answer a;
    a.ok = classifier.Recognize(packed.data, packed.cols, packed.rows, text.data(), candidates, distances.data());
    a.labels.assign(text.data(), strnlen(text.data(), text.size()));
    a.distances = distances;
    return a;
}

// A fixture file of tests/ocr/fixtures (UTF-8) as UTF-32.
std::u32string FixtureText(const std::string& name);
// A GBK reading as UTF-32; empty when it cannot be converted.
std::u32string Utf32OfGbk(const std::string& gbk);

// The text printed in the face at em pixels with its top left at the
// point, darkening the page (8-bit grey) where it falls on it.
void PrintOnPage(cv::Mat& page, const glyphs::Font& face, const std::u32string& text, cv::Point at, int em);

// The lines of a reading (or a text), their spaces left out, empty ones dropped.
std::vector<std::u32string> Lines(const std::u32string& read);

// The characters a reading holds beyond the truth: insertions of the
// alignment with fewest edits (whitespace left out, full-width forms folded,
// as glyphs::CharacterErrors counts), insertions preferred last on ties.
size_t InsertedCharacters(const std::u32string& truth, const std::u32string& read);

// File bytes.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

} // namespace ocrtest
