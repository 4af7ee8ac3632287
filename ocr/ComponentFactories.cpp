/*
 * Each factory holds a static table that pairs a text with a maker, and Make searches it and calls
 * the maker of the matching row. The maker receives the whole name, not just the matched part, so
 * that a component can read parameters from it. A new component needs only a row in its table.
 */
#include "ocr/ComponentFactories.h"

#include <cstring>
#include <functional>
#include <strings.h>

#include "ocr/distances/DistanceMeasurers.h"
#include "ocr/features/FeatureExtractor.h"
#include "ocr/features/GaborFeatureExtractors.h"
#include "ocr/features/GradientFeatureExtractorImp.h"
#include "ocr/features/LineFeatureExtractors.h"
#include "ocr/features/ProfileFeatureExtractors.h"
#include "ocr/normalizers/BiMomentNormalizerImp.h"
#include "ocr/normalizers/LinearNormalizerImp.h"
#include "ocr/records/CmmFileOperatorImp.h"

namespace {

constexpr bool kWhole = true;
constexpr bool kPrefix = false;

// One row of a factory table: the text, whether the whole name or its first
// characters are compared with it, and the maker.
template <class T>
struct Entry {
    const char* text;
    bool whole;
    // Returns the base type, so makers of different derived classes fit in one table.
    std::function<T*(const std::string&)> make;
};

// A prefix entry compares the name's first strlen(text) characters; a name
// shorter than that never matches.
bool Matches(const std::string& name, const char* text, bool whole)
{
    const size_t length = std::strlen(text);
    // Whole and prefix rows differ only here: "Cosine" fails the whole text "Cos", while "Grad"
    // passes the prefix "GRA".
    if (whole ? name.size() != length : name.size() < length)
        return false;
    return strncasecmp(name.data(), text, length) == 0;
}

template <class T, size_t N>
T* Make(const Entry<T> (&table)[N], const std::string& name)
{
    // The search does not stop at a match, so when texts overlap the later row wins and the order
    // of rows matters.
    const Entry<T>* found = nullptr;
    for (const Entry<T>& e : table)
        if (Matches(name, e.text, e.whole))
            found = &e;
    return found ? found->make(name) : nullptr;
}

// A maker for classes that take nothing from the name.
template <class T>
auto Plain()
{
    return [](const std::string&) { return new T; };
}

} // namespace

CFileOperator* CreateFileOperator(std::string name)
{
    // Built on the first call and shared by later ones.
    static const Entry<CFileOperator> table[] = {{"Cmm", kWhole, Plain<CCmmFileOperatorImp>()}};
    return Make(table, name);
}

CDistanceMeasurer* CreateDistanceMeasurer(std::string name)
{
    static const Entry<CDistanceMeasurer> table[] = {{"City", kWhole, Plain<CCityDistanceMeasurerImp>()},
                                                     {"L2", kWhole, Plain<CL2DistanceMeasurerImp>()},
                                                     {"Cos", kWhole, Plain<CCosineDistanceMeasurerImp>()}};
    return Make(table, name);
}

bool IsCosineName(const std::string& name)
{
    // Uses the same test as the "Cos" row of the distance table, so both agree on every spelling;
    // a change to that row must be repeated here.
    return Matches(name, "Cos", kWhole);
}

CImageNormalizer* CreateImageNormalizer(std::string name)
{
    static const Entry<CImageNormalizer> table[] = {{"LN", kPrefix, Plain<CLinearNormalizerImp>()},
                                                    {"BI", kPrefix, Plain<CBiMomentNormalizerImp>()},
                                                    {"B2", kPrefix, Plain<CB2MomentNormalizerImp>()}};
    return Make(table, name);
}

CFeatureExtractor* CreateFeatureExtractor(std::string name)
{
    // "None" makes a plain CFeatureExtractor, so asking for no features differs from an unknown
    // name, which gives null. The three-letter prefixes all differ, so no name matches two rows.
    static const Entry<CFeatureExtractor> table[] = {
        {"None", kWhole, Plain<CFeatureExtractor>()},
        {"HVH", kPrefix, [](const std::string& n) { return new CHVHistogramsFeatureExtractorImp(n); }},
        {"CCF", kPrefix, Plain<CCICLPFFeatureExtractorImp>()},
        {"PPF", kPrefix, Plain<CPeripheralFeatureExtractorImp>()},
        {"GBF", kPrefix, [](const std::string& n) { return new CGaborBFeatureExtractorImp(n.c_str()); }},
        {"StrokePos", kPrefix, Plain<CStrokePosFeatureExtractorImp>()},
        {"CrossLine", kWhole, Plain<CCrossLineFeatureExtractor>()},
        {"GAB", kPrefix, [](const std::string& n) { return new CGaborMagFeatureExtractorImp(n.c_str()); }},
        {"GRA", kPrefix, Plain<CGradientFeatureExtractorImp>()},
    };
    return Make(table, name);
}
