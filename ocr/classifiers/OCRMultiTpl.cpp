/*
 * Holds several independent sub-templates, each with its own components, transform and labelled
 * prototypes, and merges their nearest-prototype answers into one list. Load walks the tags and
 * files what it reads under the sub-template opened last. Recognize runs SearchSubTemplate for
 * each in turn and compares their distances as they are, without rescaling. The tables are
 * parallel: one index means the same sub-template in each, and subTemplateCount is their common
 * length.
 */
#include "ocr/classifiers/OCRMultiTpl.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ocr/ComponentFactories.h"
#include "ocr/classifiers/FeaturePipeline.h"
#include "ocr/classifiers/ClassifierSupport.h"

namespace {

constexpr size_t kLabelBytes = 2;

} // namespace

COCRMultiTpl::COCRMultiTpl() = default;

COCRMultiTpl::~COCRMultiTpl()
{
    Release();
}

void COCRMultiTpl::Release()
{
    prototypeLists.clear();
    labelLists.clear();
    normalizeFeatures.clear();
    transforms.clear();
    normalizers.clear();
    featureExtractors.clear();
    distanceMeasurers.clear();
    m_names.clear();
    // Reset together with the tables, since Recognize indexes them up to this count.
    subTemplateCount = 0;
}

bool COCRMultiTpl::Fail(const std::string& reason)
{
    m_lastError = reason;
    return false;
}

bool COCRMultiTpl::AddSubTemplate()
{
    try {
        prototypeLists.push_back(std::make_unique<PrototypeList>());
        labelLists.push_back(std::make_unique<LabelList>());
        normalizeFeatures.push_back(false);
        transforms.emplace_back();
        normalizers.emplace_back();
        featureExtractors.emplace_back();
        distanceMeasurers.emplace_back();
        m_names.emplace_back();
    } catch (const std::bad_alloc&) {
        // Keep the tables parallel: drop whatever part of the entry was made.
        const size_t n = size_t(subTemplateCount);
        // min keeps resize from growing a table the failure never reached. With two sub-templates
        // and a failure at the transforms, the prototype lists go from 3 back to 2 and the
        // transforms stay at 2.
        prototypeLists.resize(std::min(prototypeLists.size(), n));
        labelLists.resize(std::min(labelLists.size(), n));
        normalizeFeatures.resize(std::min(normalizeFeatures.size(), n));
        transforms.resize(std::min(transforms.size(), n));
        normalizers.resize(std::min(normalizers.size(), n));
        featureExtractors.resize(std::min(featureExtractors.size(), n));
        distanceMeasurers.resize(std::min(distanceMeasurers.size(), n));
        m_names.resize(std::min(m_names.size(), n));
        return false;
    }
    // Raised last, so the count covers complete entries only and the handler above can use it as
    // the length to go back to.
    ++subTemplateCount;
    return true;
}

// Adds to the sub-templates already present; Release is what empties them. Records before the
// first "NEW" are read and dropped.
bool COCRMultiTpl::Load(const char* path)
{
    m_lastError.clear();
    TemplateReader reader;
    std::string error;
    if (!reader.Open(path, error))
        return Fail(error);
    // A missing or ill-typed record after a tag ends the load as success; a
    // record the reader refuses fails it.
    bool failed = false;
    // Null covers both the end of the file and a refused record; failed is set for the second
    // alone and decides the result.
    const auto follow = [&]() {
        RecordPtr record = reader.Next();
        if (!record && !reader.Failure().empty()) {
            failed = true;
            Fail(reader.Failure());
        }
        return record;
    };
    try {
        while (true) {
            RecordPtr record = follow();
            std::string tag;
            if (!record || !TagText(record.get(), tag))
                break;
            // Wraps to a huge value while there is no sub-template, so its uses below are guarded
            // by the count. It is also taken before "NEW" adds an entry, which is why that branch
            // works out its own index.
            const size_t current = size_t(subTemplateCount) - 1;
            if (TagEquals(tag, "NEW")) {
                if (!AddSubTemplate())
                    return Fail(reader.Place() + ": no memory for sub-template " +
                                std::to_string(subTemplateCount + 1));
                const size_t s = size_t(subTemplateCount) - 1;
                std::string names[3];
                bool complete = true;
                for (std::string& name : names) {
                    RecordPtr nameRecord = follow();
                    if (!nameRecord || !NameProblem(nameRecord.get(), "name").empty()) {
                        complete = false;
                        break;
                    }
                    name.assign(reinterpret_cast<const char*>(nameRecord->data.get()), nameRecord->Count());
                }
                // The entry stays in the tables with null components, and SearchSubTemplate passes
                // over it.
                if (!complete)
                    break;
                // The names come in fixed order: normaliser, extractor, distance.
                normalizers[s].reset(CreateImageNormalizer(names[0]));
                featureExtractors[s].reset(CreateFeatureExtractor(names[1]));
                distanceMeasurers[s].reset(CreateDistanceMeasurer(names[2]));
                normalizeFeatures[s] = IsCosineName(names[2]);
                m_names[s].assign(std::begin(names), std::end(names));
            } else if (TagEquals(tag, "TRS")) {
                // Read even when there is no sub-template to hold it; otherwise the loop would
                // meet the matrix where it expects a tag and stop.
                RecordPtr matrix = follow();
                if (!matrix || !MatrixProblem(matrix.get(), "transform").empty())
                    break;
                if (subTemplateCount > 0)
                    transforms[current] = std::move(matrix);
            } else if (tag.size() == kLabelBytes) {
                RecordPtr prototype = follow();
                if (!prototype || !MatrixProblem(prototype.get(), "prototype").empty())
                    break;
                if (subTemplateCount > 0) {
                    // Prototype and label are appended as a pair, so one index serves both lists.
                    // A label may occur several times, once for each of its prototypes.
                    prototypeLists[current]->push_back(std::move(prototype));
                    labelLists[current]->push_back(tag);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return Fail(reader.Place() + ": out of memory");
    }
    return !failed;
}

bool COCRMultiTpl::SearchSubTemplate(const uint8_t* image, int width, int height, char* text, int candidates,
                                     double* distances, const PrototypeList& prototypes, const LabelList& labels,
                                     const OcrRecord* transform, bool normalize, const CImageNormalizer* normalizer,
                                     const CFeatureExtractor* extractor, const CDistanceMeasurer* measurer) const
{
    const int n = std::max(candidates, 1);
    if (!normalizer || !extractor || !measurer || prototypes.empty() || !text)
        return false;
    RecordPtr f(ComputeFeatureVector(image, width, height, normalizer, extractor, transform, normalize));
    if (!f)
        return false;
    // With n = 1 the shortlist of one keeps the first of equal distances, as
    // a strictly-smaller search does.
    std::map<double, size_t> shortlist;
    for (size_t i = 0; i < prototypes.size(); ++i) {
        double d = 0.0;
        // Zero means the distance was computed; a prototype that the measurer refuses is passed
        // over and does not end the search.
        if (measurer->Distance(prototypes[i].get(), f.get(), &d) == 0)
            EnterShortlist(shortlist, size_t(n), d, i);
    }
    if (shortlist.empty())
        return false;
    std::map<double, std::string> answer;
    // The keys come from a map and are distinct, so no entry is lost in the copy.
    for (const auto& [d, i] : shortlist)
        answer.emplace(d, labels[i]);
    WriteAnswer(answer, n, text, distances);
    return true;
}

bool COCRMultiTpl::Recognize(const uint8_t* image, int width, int height, char* text, int candidates,
                             double* distances)
{
    if (!text || !HasInk(image, width, height))
        return false;
    const int n = std::max(candidates, 1);
    // Scratch buffers reused for each sub-template, sized as WriteAnswer requires.
    std::string work(size_t(2 * n + 1), '\0');
    std::vector<double> workDistances(size_t(n), 0.0);
    std::map<double, std::string> merged;
    // From here on a refusal leaves the caller an empty string; the refusals above leave the text
    // untouched.
    text[0] = 0;
    bool answered = false;
    for (int s = 0; s < subTemplateCount; ++s) {
        const size_t i = size_t(s);
        if (!SearchSubTemplate(image, width, height, work.data(), n, workDistances.data(), *prototypeLists[i],
                               *labelLists[i], transforms[i].get(), normalizeFeatures[i], normalizers[i].get(),
                               featureExtractors[i].get(), distanceMeasurers[i].get()))
            continue;
        answered = true;
        // A label already merged is absorbed by its first new occurrence,
        // which keeps the smaller distance.
        int labelsFound = 0;
        // Counts labels up to the closing zero, because a short answer leaves older bytes behind
        // it: after "AABBCC", an answer "DD" leaves "DD", a zero and "BCC", and the count is 1.
        while (labelsFound < n && work[size_t(2 * labelsFound)] != 0)
            ++labelsFound;
        for (int k = 0; k < labelsFound; ++k) {
            const std::string label = work.substr(size_t(2 * k), kLabelBytes);
            for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
                if (it->second == label) {
                    // A label merged at 0.40 and found again at 0.55 goes on with 0.40; the old
                    // entry is erased and the label is entered again below.
                    workDistances[size_t(k)] = std::min(workDistances[size_t(k)], it->first);
                    // A reverse iterator's base() points one element further on, so stepping once
                    // first gives the forward iterator of the entry just matched.
                    merged.erase(std::next(it).base());
                    break;
                }
            }
        }
        // A separate loop, so that the search above meets entries of earlier sub-templates only
        // and not labels just entered from this answer.
        for (int k = 0; k < labelsFound; ++k)
            EnterShortlist(merged, size_t(n), workDistances[size_t(k)], work.substr(size_t(2 * k), kLabelBytes));
    }
    if (!answered)
        return false;
    WriteAnswer(merged, n, text, distances);
    return true;
}
