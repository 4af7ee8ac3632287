// ocrtrain: builds the MQDF template "NEW:RLDA_PLUS_MQDF" (LN, GRA, L2) from
// font outlines. Samples are rendered per class with their own seeds, in the
// two forms the recogniser is given; an RLDA projection and per-class MQDF
// models are fitted with the recogniser's own feature code, and the
// discriminant's scale is calibrated on separate validation renders.
// Threads work over classes and every sum runs in a fixed order: the same
// inputs give the same bytes.
//
// Each class gets the same number of samples however many faces print it:
// they are dealt out in turn over its characters in every face that has
// the glyph, so that more faces cost no more time or memory. --fonts faces
// print every class they have; --ascii-fonts faces (Latin ones) only
// letters, digits and ASCII marks.
//
//   ocrtrain --fonts FILE[:FACE]... [--ascii-fonts FILE[:FACE]...] --out FILE
//            [--classes TEXTFILE...] [--ascii] [--variants N] [--threads N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "ClassSet.h"
#include "GlyphRender.h"
#include "ocr/ComponentFactories.h"
#include "ocr/OCREngine.h"
#include "ocr/classifiers/FeaturePipeline.h"
#include "ocr/features/FeatureExtractor.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/normalizers/ImageNormalizer.h"
#include "ocr/prepare/CropContrast.h"
#include "ocr/prepare/Size.h"
#include "ocr/prepare/TextHeight.h"
#include "ocr/records/FileOperator.h"
#include "ocr/recognise/Labels.h"

namespace {

// Feature pipeline and template shape.
constexpr const char* kNormalizer = "LN";
constexpr const char* kExtractor = "GRA";
constexpr const char* kDistance = "L2";
constexpr int kProjected = 128;        // m: rows of the RLDA transform
constexpr int kEigenvectors = 10;      // k per class
// Regularisation: within-class scatter plus this share of its mean
// variance; class covariances shrunk this far towards the pooled one.
constexpr double kScatterRidge = 3.0;
constexpr double kShrink = 0.5;
// Sample sizes in pixels (the em) and the validation sizes, which training
// never draws exactly at the same seed.
constexpr int kMinSize = 18, kMaxSize = 64;
const int kValidationSizes[] = {20, 27, 35, 45, 57};
// Classes summed together in one block of the within-class scatter.
constexpr size_t kScatterBlock = 128;
// Validation renders per class: one for every this many training samples.
constexpr int kVariantsPerValidation = 24;
// The limits the recogniser's callers apply to the discriminant.
constexpr double kAcceptLimit = 0.2;
constexpr double kRejectLimit = 0.32;
// A correct character pushed over the limit is a sure deletion in a line,
// while an accepted mis-cut still has to beat the whole character in the
// lattice; and print in an unseen font lies further out than validation
// renders of the training fonts.
constexpr size_t kRejectedCorrectCost = 2;
// Width of a limit in ln g for the scale's search, and the search's steps.
constexpr double kLimitSoftness = 0.1;
constexpr int kScaleSteps = 2000;
constexpr uint64_t kTrainingSeed = 0x5EED0001, kValidationSeed = 0x5EED0002;

// Chinese, punctuation and ASCII classes get a scale each. Validation crops
// fix the Chinese scale; in a line, though, the lattice weighs a whole
// character against its fragments, and a simple shape ('l', ']', '1', a
// dot) lies near many fragments of a Chinese character, so fragments must
// score worse there than validation asks. The factors were tuned on whole
// pages in fonts the trainer never sees (clean, and camera-like at 22 to
// 40 px): Chinese classes more lenient than validation alone says,
// punctuation a little stricter, ASCII a little stricter. The recogniser's
// callers keep a Chinese reading out of a box too narrow for it, which lets
// ASCII be this lenient: stricter, the digits and Latin words of a Chinese
// line are lost.
enum Kind : size_t { kChinese = 0, kPunctuation = 1, kAscii = 2, kKinds = 3 };
const char* const kKindNames[kKinds] = {"Chinese", "punctuation", "ASCII"};
constexpr double kLineFactor[kKinds] = {0.6, 0.87, 1.2};

// GB2312 level 1 starts at lead byte 0xB0, the punctuation rows lie below;
// an ASCII label is the character and a space, a ligature's its letters.
Kind KindOf(const std::string& label)
{
    if (label.size() >= 2 && (label[1] == ' ' || IsLigatureLabel(label)))
        return kAscii;
    return !label.empty() && uint8_t(label[0]) >= 0xB0 ? kChinese : kPunctuation;
}

// A face by path and index in its file; a Latin one prints ASCII only.
struct FaceFile {
    std::string path;
    int index = 0;
    bool asciiOnly = false;
};

struct Options {
    std::vector<FaceFile> fonts;
    std::string out;
    std::vector<std::string> classFiles;
    bool ascii = false;
    // Samples per class and form, over all its faces: 96 reads small blurred
    // print well (the class covariances want many samples) and trains the
    // full template in about 13 minutes of CPU and under 4 GB.
    int variants = 96;
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
};

Options ParseOptions(int argc, char** argv)
{
    Options o;
    std::string list;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fonts" || a == "--ascii-fonts" || a == "--classes") {
            list = a;
        } else if (a == "--out" && i + 1 < argc) {
            o.out = argv[++i];
            list.clear();
        } else if (a == "--variants" && i + 1 < argc) {
            o.variants = std::max(1, std::atoi(argv[++i]));
            list.clear();
        } else if (a == "--threads" && i + 1 < argc) {
            o.threads = std::max(1, std::atoi(argv[++i]));
            list.clear();
        } else if (a == "--ascii") {
            o.ascii = true;
            list.clear();
        } else if ((list == "--fonts" || list == "--ascii-fonts") && a.rfind("--", 0) != 0) {
            const size_t colon = a.rfind(':');
            const bool indexed = colon != std::string::npos && colon + 1 < a.size() &&
                                 a.find_first_not_of("0123456789", colon + 1) == std::string::npos;
            o.fonts.push_back({indexed ? a.substr(0, colon) : a, indexed ? std::atoi(a.c_str() + colon + 1) : 0,
                               list == "--ascii-fonts"});
        } else if (list == "--classes" && a.rfind("--", 0) != 0) {
            o.classFiles.push_back(a);
        } else {
            throw std::invalid_argument("unexpected argument \"" + a + "\"");
        }
    }
    if (o.fonts.empty() || o.out.empty())
        throw std::invalid_argument("--fonts and --out are needed");
    return o;
}

std::vector<CharacterClass> ChooseClasses(const Options& o)
{
    if (o.classFiles.empty())
        return FullClassSet();
    std::u32string text;
    for (const std::string& f : o.classFiles) {
        std::ifstream in(f, std::ios::binary);
        if (!in)
            throw std::runtime_error(f + ": cannot be read");
        std::stringstream s;
        s << in.rdbuf();
        text += glyphs::Utf8ToUtf32(s.str());
    }
    if (o.ascii)
        for (char32_t c = 0x21; c <= 0x7E; ++c)
            text.push_back(c);
    std::vector<CharacterClass> classes;
    std::string error;
    if (!ClassesOf(text, classes, error))
        throw std::runtime_error(error);
    return classes;
}

// Runs work(i, thread) for i in [0, count) on the threads, each i exactly
// once; the first exception a worker throws is thrown here after the join.
void ForEach(size_t count, int threads, const std::function<void(size_t, size_t)>& work)
{
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex lock;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            try {
                for (size_t i; (i = next++) < count;)
                    work(i, size_t(t));
            } catch (...) {
                const std::lock_guard<std::mutex> hold(lock);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        });
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Each thread's fonts and feature components, made on first use.
struct Tools {
    std::vector<std::unique_ptr<glyphs::Font>> fonts;
    std::unique_ptr<CImageNormalizer> normalizer{CreateImageNormalizer(kNormalizer)};
    std::unique_ptr<CFeatureExtractor> extractor{CreateFeatureExtractor(kExtractor)};

    explicit Tools(const Options& o)
    {
        for (const FaceFile& f : o.fonts) {
            fonts.push_back(std::make_unique<glyphs::Font>());
            std::string error;
            if (!fonts.back()->Open(f.path, f.index, error))
                throw std::runtime_error(error);
        }
    }
    // A class's characters in every face that prints them, character by
    // character: the prints its samples are dealt out over.
    std::vector<std::pair<char32_t, size_t>> Prints(const Options& o, const CharacterClass& k) const
    {
        std::vector<std::pair<char32_t, size_t>> prints;
        for (const char32_t member : k.members)
            for (size_t f = 0; f < fonts.size(); ++f)
                if ((!o.fonts[f].asciiOnly || member < 0x80 || IsLigatureLabel(k.label)) && fonts[f]->Has(member))
                    prints.emplace_back(member, f);
        return prints;
    }
    // The 512 features of a crop, appended; false when the pipeline refuses.
    bool Feature(const cv::Mat& crop, std::vector<float>& out) const
    {
        if (crop.empty())
            return false;
        const cv::Mat packed = NormalizeCropContrast(crop);
        RecordPtr f(ComputeFeatureVector(packed.data, packed.cols, packed.rows, normalizer.get(), extractor.get(),
                                         nullptr, false));
        if (!f)
            return false;
        for (size_t i = 0; i < f->Count(); ++i)
            out.push_back(float(f->At(i)));
        return true;
    }
};

// A sample at the size the recogniser reads it: print of this em is scaled
// as the page preparation scales a page of it. The light is left as drawn:
// the samples' paper and ink levels already span what an evened-out page
// gives, and evening out a small scene would cut its faint strokes.
cv::Mat Prepared(const cv::Mat& scene, int em)
{
    return ScalePage(scene, ScaleForTextHeight(TextHeightOfEm(em)));
}

uint64_t Seed(uint64_t base, size_t cls, size_t font, int variant)
{
    return base ^ (uint64_t(cls) * 0x9E3779B97F4A7C15ULL) ^ (uint64_t(font) << 48) ^ (uint64_t(variant) << 32);
}

// Each class is one model of both forms the recogniser is given (the
// masked ink and the raw crop): with the crops' contrast normalised they
// share one covariance as well as a model per form did, in half the
// template (half the load time and half the search).
struct TrainingSet {
    std::vector<std::vector<float>> features;  // per class, samples x dims
    int dims = 0;
    size_t samples = 0;
};

TrainingSet RenderTraining(const Options& o, const std::vector<CharacterClass>& classes)
{
    TrainingSet set;
    set.features.resize(classes.size());
    std::vector<std::unique_ptr<Tools>> tools(size_t(o.threads));
    ForEach(classes.size(), o.threads, [&](size_t c, size_t id) {
        auto& mine = tools[id];
        if (!mine)
            mine = std::make_unique<Tools>(o);
        const auto prints = mine->Prints(o, classes[c]);
        for (int v = 0; !prints.empty() && v < o.variants; ++v) {
            // Dealt out from a place of the class's own, so that a budget
            // smaller than the prints still reaches every face over the
            // classes.
            const auto [member, f] = prints[(c + size_t(v)) % prints.size()];
            cv::RNG rng(Seed(kTrainingSeed, c, f, v));
            const glyphs::SampleStyle style = glyphs::CameraStyle(rng, kMinSize, kMaxSize);
            const cv::Mat scene =
                Prepared(glyphs::RenderScene(*mine->fonts[f], std::u32string(1, member), style, rng), style.size);
            mine->Feature(glyphs::MaskedInkCrop(scene, style), set.features[c]);
            mine->Feature(glyphs::RawInvertedCrop(scene, style), set.features[c]);
        }
    });
    set.dims = 0;
    for (const auto& f : set.features)
        if (!f.empty())
            set.dims = 512;
    for (size_t c = 0; c < set.features.size(); ++c) {
        if (set.features[c].empty())
            throw std::runtime_error("class \"" +
                                     glyphs::Utf32ToUtf8(std::u32string(1, classes[c].members[0])) +
                                     "\": no font renders it");
        set.samples += set.features[c].size() / size_t(set.dims);
    }
    return set;
}

cv::Mat ClassMean(const std::vector<float>& f, int dims)
{
    const int n = int(f.size()) / dims;
    cv::Mat mean = cv::Mat::zeros(1, dims, CV_64F);
    double* m = mean.ptr<double>();
    for (int s = 0; s < n; ++s)
        for (int d = 0; d < dims; ++d)
            m[d] += f[size_t(s * dims + d)];
    return mean / n;
}

// The RLDA projection (m x dims): the leading generalised eigenvectors of
// the between-class against the regularised within-class scatter, scaled so
// that the projected within-class covariance is about the identity.
cv::Mat FitProjection(const TrainingSet& set, int threads, std::vector<cv::Mat>& means)
{
    const int dims = set.dims;
    const size_t classes = set.features.size();
    means.resize(classes);
    ForEach(classes, threads, [&](size_t c, size_t) { means[c] = ClassMean(set.features[c], dims); });

    const size_t blocks = (classes + kScatterBlock - 1) / kScatterBlock;
    std::vector<cv::Mat> partial(blocks);
    ForEach(blocks, threads, [&](size_t b, size_t) {
        cv::Mat s = cv::Mat::zeros(dims, dims, CV_64F);
        std::vector<double> x(static_cast<size_t>(dims), 0.0);
        for (size_t c = b * kScatterBlock; c < std::min(classes, (b + 1) * kScatterBlock); ++c) {
            const double* m = means[c].ptr<double>();
            const std::vector<float>& f = set.features[c];
            for (size_t at = 0; at < f.size(); at += size_t(dims)) {
                for (int d = 0; d < dims; ++d)
                    x[size_t(d)] = f[at + size_t(d)] - m[d];
                for (int i = 0; i < dims; ++i) {
                    double* row = s.ptr<double>(i);
                    const double xi = x[size_t(i)];
                    for (int j = i; j < dims; ++j)
                        row[j] += xi * x[size_t(j)];
                }
            }
        }
        partial[b] = s;
    });
    cv::Mat within = cv::Mat::zeros(dims, dims, CV_64F);
    for (const cv::Mat& p : partial)
        within += p;
    cv::completeSymm(within);
    within /= double(set.samples);
    within += cv::Mat::eye(dims, dims, CV_64F) * (kScatterRidge * cv::trace(within)[0] / dims);

    cv::Mat total = cv::Mat::zeros(1, dims, CV_64F);
    for (size_t c = 0; c < classes; ++c)
        total += means[c] * double(set.features[c].size() / size_t(dims));
    total /= double(set.samples);
    cv::Mat between = cv::Mat::zeros(dims, dims, CV_64F);
    for (size_t c = 0; c < classes; ++c) {
        const cv::Mat d = means[c] - total;
        between += d.t() * d * double(set.features[c].size() / size_t(dims));
    }
    between /= double(set.samples);

    cv::Mat values, vectors;
    cv::eigen(within, values, vectors);  // rows are eigenvectors
    cv::Mat inverseRoot = cv::Mat::zeros(dims, dims, CV_64F);
    for (int i = 0; i < dims; ++i)
        inverseRoot += vectors.row(i).t() * vectors.row(i) / std::sqrt(std::max(values.at<double>(i), 1e-12));
    const cv::Mat whitened = inverseRoot * between * inverseRoot;
    cv::Mat bValues, bVectors;
    cv::eigen((whitened + whitened.t()) * 0.5, bValues, bVectors);
    const int m = std::min({kProjected, dims, int(classes) - 1});
    return bVectors.rowRange(0, std::max(m, 1)) * inverseRoot;
}

struct ClassModel {
    cv::Mat mean;          // m x 1
    cv::Mat eigenvectors;  // k x m
    cv::Mat lambdas;       // k x 1
    double delta = 1.0;
};

std::vector<ClassModel> FitModels(const TrainingSet& set, const cv::Mat& projection, int threads)
{
    const size_t classes = set.features.size();
    const int dims = set.dims, m = projection.rows;
    std::vector<cv::Mat> projected(classes);
    ForEach(classes, threads, [&](size_t c, size_t) {
        const std::vector<float>& f = set.features[c];
        const int n = int(f.size()) / dims;
        cv::Mat x(n, dims, CV_64F);
        for (int s = 0; s < n; ++s)
            for (int d = 0; d < dims; ++d)
                x.at<double>(s, d) = f[size_t(s * dims + d)];
        projected[c] = x * projection.t();  // n x m
    });
    std::vector<cv::Mat> covariances(classes), means(classes);
    ForEach(classes, threads, [&](size_t c, size_t) {
        cv::calcCovarMatrix(projected[c], covariances[c], means[c], cv::COVAR_NORMAL | cv::COVAR_ROWS |
                                                                        cv::COVAR_SCALE, CV_64F);
    });
    cv::Mat pooled = cv::Mat::zeros(m, m, CV_64F);
    for (size_t c = 0; c < classes; ++c)
        pooled += covariances[c] * double(projected[c].rows);
    pooled /= double(set.samples);

    std::vector<ClassModel> models(classes);
    const int k = std::min(kEigenvectors, m - 1);
    ForEach(classes, threads, [&](size_t c, size_t) {
        const cv::Mat shrunk = covariances[c] * (1.0 - kShrink) + pooled * kShrink;
        cv::Mat values, vectors;
        cv::eigen(shrunk, values, vectors);
        ClassModel& model = models[c];
        model.mean = means[c].t();
        model.eigenvectors = vectors.rowRange(0, k).clone();
        model.lambdas = values.rowRange(0, k).clone();
        model.delta = cv::mean(values.rowRange(k, m))[0];
    });
    // One delta for all: without the log-determinant (the constant is 0) a
    // class's own large delta would make it near to everything.
    double delta = 0.0;
    for (const ClassModel& model : models)
        delta += model.delta;
    delta /= double(models.size());
    for (ClassModel& model : models)
        model.delta = delta;
    return models;
}

bool WriteTemplate(const std::string& path, const std::vector<CharacterClass>& classes, const cv::Mat& projection,
                   const std::vector<ClassModel>& models, const double (&scales)[kKinds])
{
    std::unique_ptr<CFileOperator> file(CreateFileOperator("Cmm"));
    if (!file || file->Open(path, true) != 0)
        return false;
    const auto matrix = [&](const cv::Mat& mat) {
        RecordPtr r(CreateRecord(kRecordDouble, mat.rows, mat.cols));
        const cv::Mat packed = mat.isContinuous() ? mat : mat.clone();
        std::memcpy(r->data.get(), packed.data, r->Count() * sizeof(double));
        return file->WriteRecord(r.get()) == 0;
    };
    bool ok = file->WriteString("NEW:RLDA_PLUS_MQDF") == 0 && file->WriteString("-N") == 0 &&
              file->WriteString(kNormalizer) == 0 && file->WriteString("-F") == 0 &&
              file->WriteString(kExtractor) == 0 && file->WriteString("-S") == 0 &&
              file->WriteString(kDistance) == 0 && file->WriteString("-TRS") == 0 && matrix(projection);
    for (size_t c = 0; ok && c < models.size(); ++c) {
        const ClassModel& model = models[c];
        // Dividing every eigenvalue and delta by the scale multiplies the
        // discriminant by it; the weights delta / lambda - 1 stay.
        const std::string& label = classes[c].label;
        const double scale = scales[KindOf(label)];
        cv::Mat weights(1, model.lambdas.rows, CV_64F);
        for (int j = 0; j < model.lambdas.rows; ++j)
            weights.at<double>(j) = model.delta / model.lambdas.at<double>(j) - 1.0;
        ok = file->WriteString(("+" + label).c_str()) == 0 && matrix(model.mean) &&
             matrix(model.eigenvectors) && matrix(weights) && matrix(cv::Mat(1, 1, CV_64F, model.delta / scale)) &&
             matrix(cv::Mat(1, 1, CV_64F, 0.0));
    }
    return file->Close() == 0 && ok;
}

// g at scale 1, by the kind of the class it belongs to: the true class for
// correct crops, the answering class for wrong answers and mis-cuts.
struct Validation {
    std::vector<double> correct[kKinds], wrong[kKinds], miscut[kKinds];
    size_t crops[kKinds] = {}, right[kKinds] = {};  // by the true class's kind
};

size_t ValidationRenders(const Options& o)
{
    return size_t((o.variants + kVariantsPerValidation - 1) / kVariantsPerValidation);
}

// Renders validation crops at other sizes and seeds and reads them with the
// template at scale 1: g of the true class when it wins, of the best wrong
// class, and of mis-cuts (half characters, pairs).
Validation Validate(const Options& o, const std::vector<CharacterClass>& classes, const std::string& templatePath)
{
    std::vector<Validation> results(classes.size());
    std::vector<std::unique_ptr<Tools>> tools(size_t(o.threads));
    std::vector<std::unique_ptr<COCREngine>> engines(size_t(o.threads));
    ForEach(classes.size(), o.threads, [&](size_t c, size_t id) {
        if (!tools[id]) {
            tools[id] = std::make_unique<Tools>(o);
            engines[id] = std::make_unique<COCREngine>();
            if (!engines[id]->Init(templatePath.c_str()))
                throw std::runtime_error(engines[id]->LastError());
        }
        Tools& t = *tools[id];
        COCREngine& engine = *engines[id];
        Validation& r = results[c];
        const Kind own = KindOf(classes[c].label);
        // The best answer, and the best answer of another label (a class's
        // other form may stand between them).
        const auto read = [&](const cv::Mat& crop, std::string& labels, double g[2]) {
            constexpr int kAsked = 4;
            std::string all;
            std::vector<double> found;
            if (!RecognizeWithEngine(&engine, crop, kAsked, all, found))
                return false;
            labels = all.substr(0, 2);
            g[0] = found[0];
            for (size_t k = 1; 2 * k + 2 <= all.size(); ++k) {
                if (all.compare(2 * k, 2, labels) != 0) {
                    labels += all.substr(2 * k, 2);
                    g[1] = found[k];
                    break;
                }
            }
            return true;
        };
        const auto prints = t.Prints(o, classes[c]);
        const size_t renders = std::min(prints.size(), ValidationRenders(o));
        for (size_t i = 0; i < renders; ++i) {
            // Spread over the prints, from a place of the class's own.
            const auto [member, f] = prints[(c + i * (prints.size() / renders)) % prints.size()];
            cv::RNG rng(Seed(kValidationSeed, c, f, int(i)));
            glyphs::SampleStyle style = glyphs::CameraStyle(rng, kMinSize, kMaxSize);
            style.size = kValidationSizes[(c + f) % std::size(kValidationSizes)];
            const cv::Mat scene =
                Prepared(glyphs::RenderScene(*t.fonts[f], std::u32string(1, member), style, rng), style.size);
            for (const cv::Mat& crop : {glyphs::MaskedInkCrop(scene, style), glyphs::RawInvertedCrop(scene, style)}) {
                std::string labels;
                double g[2] = {0, 0};
                if (!read(crop, labels, g))
                    continue;
                ++r.crops[own];
                if (labels.compare(0, 2, classes[c].label) == 0) {
                    ++r.right[own];
                    r.correct[own].push_back(g[0]);
                    if (labels.size() >= 4)
                        r.wrong[KindOf(labels.substr(2, 2))].push_back(g[1]);
                } else {
                    r.wrong[KindOf(labels.substr(0, 2))].push_back(g[0]);
                }
            }
            // A mis-cut: the left or right part of the character, or it
            // joined with the next class's character.
            const int kind = int((c + f + i) % 3);
            cv::Mat miscut;
            if (kind < 2) {
                miscut = kind == 0 ? glyphs::MaskedInkCrop(scene, style, 0.0, 0.5)
                                   : glyphs::MaskedInkCrop(scene, style, 0.45, 1.0);
            } else {
                const char32_t next = classes[(c + 1) % classes.size()].members[0];
                if (t.fonts[f]->Has(next))
                    miscut = glyphs::MaskedInkCrop(
                        Prepared(glyphs::RenderScene(*t.fonts[f], std::u32string{member, next}, style, rng),
                                 style.size),
                        style);
            }
            std::string labels;
            double g[2] = {0, 0};
            if (read(miscut, labels, g))
                r.miscut[KindOf(labels.substr(0, 2))].push_back(g[0]);
        }
    });
    Validation v;
    for (const Validation& r : results) {
        for (size_t k = 0; k < kKinds; ++k) {
            v.correct[k].insert(v.correct[k].end(), r.correct[k].begin(), r.correct[k].end());
            v.wrong[k].insert(v.wrong[k].end(), r.wrong[k].begin(), r.wrong[k].end());
            v.miscut[k].insert(v.miscut[k].end(), r.miscut[k].begin(), r.miscut[k].end());
        }
        for (size_t k = 0; k < kKinds; ++k) {
            v.crops[k] += r.crops[k];
            v.right[k] += r.right[k];
        }
    }
    return v;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())))];
}

// The scale with the fewest correct crops at or above the accept limit
// (counted kRejectedCorrectCost times) plus wrong classes and mis-cuts at or
// below the reject limit, over the Chinese classes (all classes for a
// template without any). A crop near a limit counts in part (a logistic step
// kLimitSoftness wide in ln g): validation renders are a sample, and a hard
// count jumps between the few scales where single crops cross a limit.
double ChooseScale(const Validation& v)
{
    const bool chinese = !v.correct[kChinese].empty() || !v.wrong[kChinese].empty();
    std::vector<double> correct, rejected;
    for (size_t k = 0; k < kKinds; ++k) {
        if (chinese && k != kChinese)
            continue;
        for (const double g : v.correct[k])
            if (g > 0)
                correct.push_back(std::log(g / kAcceptLimit));
        for (const std::vector<double>* from : {&v.wrong[k], &v.miscut[k]})
            for (const double g : *from)
                if (g > 0)
                    rejected.push_back(std::log(g / kRejectLimit));
    }
    if (correct.empty() && rejected.empty())
        return 1.0;
    // ln s from where nearly every correct crop is accepted to where nearly
    // every rejected one is, whichever way round.
    const double a = correct.empty() ? -Percentile(rejected, 1) : -Percentile(correct, 99);
    const double b = rejected.empty() ? a : -Percentile(rejected, 1);
    const double lo = std::min(a, b) - kLimitSoftness, hi = std::max(a, b) + kLimitSoftness;
    const auto step = [](double x) { return 1.0 / (1.0 + std::exp(-x / kLimitSoftness)); };
    double best = lo, fewest = HUGE_VAL;
    for (int i = 0; i <= kScaleSteps; ++i) {
        const double lnS = lo + (hi - lo) * i / kScaleSteps;
        double cost = 0.0;
        for (const double x : correct)
            cost += double(kRejectedCorrectCost) * step(lnS + x);
        for (const double x : rejected)
            cost += step(-lnS - x);
        if (cost < fewest) {
            fewest = cost;
            best = lnS;
        }
    }
    return std::exp(best);
}

// Each face and the number of classes it prints.
void PrintFaces(const Options& o, const Tools& tools, const std::vector<CharacterClass>& classes)
{
    std::vector<size_t> served(o.fonts.size(), 0);
    for (const CharacterClass& k : classes) {
        std::vector<bool> prints(o.fonts.size(), false);
        for (const auto& [member, f] : tools.Prints(o, k))
            prints[f] = true;
        for (size_t f = 0; f < prints.size(); ++f)
            served[f] += prints[f];
    }
    for (size_t f = 0; f < o.fonts.size(); ++f)
        std::printf("face        %s:%d%s  %zu classes\n",
                    std::filesystem::path(o.fonts[f].path).filename().c_str(), o.fonts[f].index,
                    o.fonts[f].asciiOnly ? " (ASCII)" : "", served[f]);
}

int Run(const Options& o)
{
    const auto start = std::chrono::steady_clock::now();
    cv::setNumThreads(1);
    std::vector<CharacterClass> classes = ChooseClasses(o);
    // Without a face that prints a ligature its letters are read one by one.
    const Tools tools(o);
    std::erase_if(classes, [&](const CharacterClass& k) {
        return IsLigatureLabel(k.label) && tools.Prints(o, k).empty();
    });
    std::printf("classes     %zu\n", classes.size());
    for (const std::u32string& g : MergedShapes())
        std::printf("  one class: %s\n", glyphs::Utf32ToUtf8(g).c_str());
    PrintFaces(o, tools, classes);
    const TrainingSet set = RenderTraining(o, classes);
    std::printf("samples     %zu (%zu faces, %d variants per class, 2 forms in one model)\n", set.samples,
                o.fonts.size(), o.variants);
    std::vector<cv::Mat> means;
    const cv::Mat projection = FitProjection(set, o.threads, means);
    const std::vector<ClassModel> models = FitModels(set, projection, o.threads);
    std::printf("m           %d\nk           %d\n", projection.rows, models.front().eigenvectors.rows);

    const std::string temporary = o.out + ".part";
    const double unit[kKinds] = {1.0, 1.0, 1.0};
    if (!WriteTemplate(temporary, classes, projection, models, unit))
        throw std::runtime_error(temporary + ": cannot be written");
    const Validation v = Validate(o, classes, temporary);
    const double chosen = ChooseScale(v);
    double s[kKinds];
    for (size_t k = 0; k < kKinds; ++k)
        s[k] = chosen * kLineFactor[k];
    // The g of every kind at its own scale, pooled for the printout.
    std::vector<double> scaled[3];
    for (size_t k = 0; k < kKinds; ++k) {
        std::printf("s %-11s %.6g\n", kKindNames[k], s[k]);
        const std::vector<double>* from[3] = {&v.correct[k], &v.wrong[k], &v.miscut[k]};
        for (size_t i = 0; i < 3; ++i)
            for (const double g : *from[i])
                scaled[i].push_back(s[k] * g);
    }
    size_t crops = 0, right = 0;
    for (size_t k = 0; k < kKinds; ++k) {
        crops += v.crops[k];
        right += v.right[k];
    }
    const auto share = [](size_t part, size_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; };
    std::printf("validation  top-1 %.2f%% of %zu crops (", share(right, crops), crops);
    for (size_t k = 0; k < kKinds; ++k)
        std::printf("%s%s %.2f%%", k ? ", " : "", kKindNames[k], share(v.right[k], v.crops[k]));
    std::printf(")\n");
    std::printf("g correct   50%% %.3f  90%% %.3f  99%% %.3f\n", Percentile(scaled[0], 50), Percentile(scaled[0], 90),
                Percentile(scaled[0], 99));
    std::printf("g wrong     1%% %.3f  10%% %.3f  50%% %.3f\n", Percentile(scaled[1], 1), Percentile(scaled[1], 10),
                Percentile(scaled[1], 50));
    std::printf("g mis-cut   1%% %.3f  10%% %.3f  50%% %.3f\n", Percentile(scaled[2], 1), Percentile(scaled[2], 10),
                Percentile(scaled[2], 50));
    if (!WriteTemplate(temporary, classes, projection, models, s))
        throw std::runtime_error(temporary + ": cannot be written");
    std::error_code error;
    std::filesystem::rename(temporary, o.out, error);
    if (error)
        throw std::runtime_error(o.out + ": " + error.message());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("wall time   %.1f s on %d threads\n", seconds, o.threads);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(ParseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ocrtrain: %s\n", e.what());
        return 2;
    }
}
