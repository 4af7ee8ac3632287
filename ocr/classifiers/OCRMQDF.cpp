/*
 * Loads class models from a tagged template and recognises a character in two stages. Load reads
 * tags in a loop, hands each class to ReadModel and ends in CheckModels, which packs the means
 * into blocks. Recognize computes the feature, uses those blocks for a cheap distance search and
 * ranks the few classes left by the costlier discriminant. The model and label tables share one
 * index, and Recognize refuses as long as the packed means are empty, so a successful Load with at
 * least one class must come first.
 */
#include "ocr/classifiers/OCRMQDF.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "ocr/ComponentFactories.h"
#include "ocr/classifiers/FeaturePipeline.h"
#include "ocr/classifiers/ClassifierSupport.h"

namespace {

// The coarse search keeps at least this many classes for the discriminant.
constexpr size_t kShortlist = 20;
// WriteAnswer relies on this length: n labels have to fit the 2 x n bytes before the closing zero.
constexpr size_t kLabelBytes = 2;

bool SameShape(const OcrRecord& a, const OcrRecord& b)
{
    return a.rows == b.rows && a.cols == b.cols;
}

} // namespace

COCRMQDF::COCRMQDF() = default;

COCRMQDF::~COCRMQDF()
{
    Release();
}

void COCRMQDF::Release()
{
    transform.reset();
    normalizer.reset();
    featureExtractor.reset();
    distanceMeasurer.reset();
    models.reset();
    labels.reset();
    m_meanBlocks.clear();
    // clear() alone keeps the capacity; this asks for the memory to be given back as well.
    m_meanBlocks.shrink_to_fit();
}

const std::string& COCRMQDF::ComponentName(char kind) const
{
    static const std::string none;
    // Load stores the kinds in upper case, so a lower-case letter finds nothing and gives the
    // empty string.
    const auto it = m_names.find(kind);
    return it == m_names.end() ? none : it->second;
}

// Returns false so that a caller can record the reason and leave in one statement.
bool COCRMQDF::Fail(const std::string& reason)
{
    m_lastError = reason;
    return false;
}

bool COCRMQDF::Load(const char* path)
{
    m_lastError.clear();
    // Emptied before anything is read: if this load fails, Recognize refuses even though models of
    // an earlier load may still be in place.
    m_meanBlocks.clear();
    TemplateReader reader;
    std::string error;
    if (!reader.Open(path, error))
        return Fail(error);
    // The record after a tag, or null with the failure set.
    const auto follow = [&](const std::string& tag, const std::string& place, const char* what) {
        RecordPtr record = reader.Next();
        if (!record)
            Fail(!reader.Failure().empty() ? reader.Failure()
                                           : place + ": tag \"" + tag + "\" ends the file, no " + what + " follows");
        return record;
    };
    while (true) {
        RecordPtr record = reader.Next();
        if (!record) {
            // A null record means either the end of the file or a refused record; the failure text
            // tells them apart.
            if (!reader.Failure().empty())
                return Fail(reader.Failure());
            break;
        }
        // Kept now because the reader's place moves on with the next record, while a message about
        // a missing follower should name the tag.
        const std::string place = reader.Place();
        std::string tag;
        if (!TagText(record.get(), tag))
            return Fail(place + ": a tag expected, found a " + ShapeText(*record) + " record of type " +
                        std::to_string(record->type));
        if (IsMqdfStartTag(tag)) {
            // A start tag begins with empty tables, so a second one in the same file drops the
            // classes read before it. Components and transform stay.
            models = std::make_unique<std::vector<OcrClassModel>>();
            labels = std::make_unique<std::vector<std::string>>();
        } else if (!tag.empty() && tag[0] == '+') {
            if (!ReadModel(reader, tag))
                return false;
        } else if (tag.size() >= 2 && tag[0] == '-') {
            // The cast matters because toupper is undefined for negative values other than EOF,
            // which a plain char from 0x80 up can be. For F, N and S the rest of the tag is
            // ignored; the transform needs its whole tag to match. A skipped tag's next record is
            // read as a tag again, so it fails the load unless it looks like one.
            const char kind = char(std::toupper(static_cast<unsigned char>(tag[1])));
            if (kind == 'F' || kind == 'N' || kind == 'S') {
                const char* what = kind == 'F' ? "feature extractor name" : kind == 'N' ? "normaliser name"
                                                                                       : "distance name";
                RecordPtr nameRecord = follow(tag, place, what);
                if (!nameRecord)
                    return false;
                if (const std::string problem = NameProblem(nameRecord.get(), what); !problem.empty())
                    return Fail(reader.Place() + ": " + problem);
                // Takes the first row only; the smaller of the two lengths covers a record that
                // has columns but no elements.
                const std::string name(reinterpret_cast<const char*>(nameRecord->data.get()),
                                       std::min(size_t(nameRecord->cols), nameRecord->Count()));
                // The name is kept whether or not the factory knows it. A null component does not
                // fail the load; Recognize tests for it.
                m_names[kind] = name;
                if (kind == 'F') {
                    featureExtractor.reset(CreateFeatureExtractor(name));
                } else if (kind == 'N') {
                    normalizer.reset(CreateImageNormalizer(name));
                } else {
                    distanceMeasurer.reset(CreateDistanceMeasurer(name));
                    // Tied to the distance name, so the last "-S" in the file decides whether
                    // features are scaled to unit length.
                    normalizeFeatures = IsCosineName(name);
                }
            } else if (kind == 'T' && TagEquals(tag, "-TRS")) {
                RecordPtr matrix = follow(tag, place, "transform");
                if (!matrix)
                    return false;
                if (const std::string problem = MatrixProblem(matrix.get(), "transform"); !problem.empty())
                    return Fail(reader.Place() + ": " + problem);
                transform = std::move(matrix);
            }
        }
    }
    return CheckModels();
}

// Reads the five records that follow a class label in fixed order and checks them before the class
// is stored. Model and label are appended together at the end, so a refused class leaves both
// tables as they were and index i names the same class in each.
bool COCRMQDF::ReadModel(TemplateReader& reader, const std::string& tag)
{
    const std::string place = reader.Place();
    if (!models || !labels)
        return Fail(place + ": class label before the start tag");
    const std::string label = tag.substr(1);
    const std::string name = "class " + PrintableText(label);
    // A zero byte would end the answer early for a caller who reads it as a C string.
    if (label.size() != kLabelBytes || label.find('\0') != std::string::npos)
        return Fail(place + ": " + name + ": a label of " + std::to_string(label.size()) +
                    " bytes, 2 non-zero bytes expected");
    const char* const parts[5] = {"mean", "eigenvectors", "weights", "delta", "constant"};
    RecordPtr records[5];
    std::string places[5];
    for (int i = 0; i < 5; ++i) {
        records[i] = reader.Next();
        places[i] = reader.Place();
        if (!records[i])
            return Fail(!reader.Failure().empty()
                            ? reader.Failure()
                            : place + ": " + name + " ends the file, no " + parts[i] + " follows");
        // This also proves the record non-empty, which the reads of element 0 for delta and
        // constant depend on.
        if (const std::string problem = MatrixProblem(records[i].get(), parts[i]); !problem.empty())
            return Fail(places[i] + ": " + name + ": " + problem);
    }
    OcrClassModel model;
    model.mean = std::move(records[0]);
    model.eigenvectors = std::move(records[1]);
    model.weights = std::move(records[2]);
    model.delta = records[3]->As<double>()[0];
    model.constant = records[4]->As<double>()[0];
    // Once each mean matches the first, CheckModels and Recognize need to look at the first one
    // only.
    if (!models->empty() && !SameShape(*model.mean, *models->front().mean))
        return Fail(places[0] + ": " + name + ": mean is " + ShapeText(*model.mean) + ", the first class's " +
                    ShapeText(*models->front().mean));
    // The discriminant multiplies the k x m eigenvectors by an m x 1 difference; means of 64 x 1
    // therefore need 64 columns here.
    if (model.eigenvectors->cols != model.mean->rows)
        return Fail(places[1] + ": " + name + ": eigenvectors are " + ShapeText(*model.eigenvectors) +
                    ", rows of " + std::to_string(model.mean->rows) + " values expected");
    if (model.weights->Count() < size_t(model.eigenvectors->rows))
        return Fail(places[2] + ": " + name + ": " + std::to_string(model.weights->Count()) + " weights for " +
                    std::to_string(model.eigenvectors->rows) + " eigenvectors");
    // Delta is the divisor of the discriminant: zero cannot divide, and a negative value would
    // turn the ranking round.
    if (!(model.delta > 0.0))
        return Fail(places[3] + ": " + name + ": delta " + std::to_string(model.delta) + " is not above 0");
    models->push_back(std::move(model));
    labels->push_back(label);
    return true;
}

bool COCRMQDF::CheckModels()
{
    if (!models || models->empty())
        return true;  // loads; recognition then refuses
    const OcrRecord& mean = *models->front().mean;
    // Checked after the whole file is read because the transform may stand after the classes.
    // Without a transform the feature's shape is unknown here, and Recognize compares it instead.
    if (transform && (mean.rows != transform->rows || mean.cols != 1))
        return Fail("means are " + ShapeText(mean) + ", the transform of " + std::to_string(transform->rows) +
                    " rows gives " + std::to_string(transform->rows) + "x1 features");
    m_meanBlocks = PackVectorBlocks(models->size(), mean.Count(),
                                    [&](size_t j) { return (*models)[j].mean->As<double>(); });
    return true;
}

bool COCRMQDF::Recognize(const uint8_t* image, int width, int height, char* text, int candidates,
                         double* distances)
{
    // Zero or a negative count asks for one candidate.
    const int n = std::max(candidates, 1);
    if (!normalizer || !featureExtractor || !distanceMeasurer || !models || models->empty() || !text ||
        m_meanBlocks.empty())
        return false;
    if (!HasInk(image, width, height))
        return false;
    RecordPtr f(ComputeFeatureVector(image, width, height, normalizer.get(), featureExtractor.get(),
                                     transform.get(), normalizeFeatures));
    if (!f || !SameShape(*f, *models->front().mean))
        return false;

    const size_t classes = models->size();
    std::map<double, int> shortlist;
    // One candidate still gives 20 classes to the second stage; 50 candidates give 50.
    const size_t capacity = std::max(kShortlist, size_t(n));
    // Once the shortlist is full most classes lie beyond its largest
    // distance: they are passed over without a look into the map, and a
    // block of means all beyond it is not summed to its end.
    double largest = std::numeric_limits<double>::infinity();
    const size_t blockSize = f->Count() * kVectorBlock;
    double coarse[kVectorBlock];
    for (size_t first = 0; first < classes; first += kVectorBlock) {
        const size_t count = std::min(kVectorBlock, classes - first);
        // first is a multiple of kVectorBlock, so the division gives the block's index. If a block
        // held 4 means of 10 values, first = 8 would be block 2, starting at double 80.
        distanceMeasurer->DistancesToBlocksUnder(m_meanBlocks.data() + first / kVectorBlock * blockSize, count,
                                                 *f, largest, coarse);
        for (size_t k = 0; k < count; ++k) {
            // Written as a negation so that a NaN distance is passed over too.
            if (shortlist.size() == capacity && !(coarse[k] < largest))
                continue;
            EnterShortlist(shortlist, capacity, coarse[k], int(first + k));
            // The limit stays infinite until the list is full; a tighter one would drop classes
            // that still have a place.
            if (shortlist.size() == capacity)
                largest = shortlist.rbegin()->first;
        }
    }

    // Re-ranked from the largest coarse distance down: of two equal
    // discriminants the class entered first (the farther one) stays.
    std::map<double, std::string> ranked;
    for (auto it = shortlist.rbegin(); it != shortlist.rend(); ++it) {
        const OcrClassModel& m = (*models)[size_t(it->second)];
        const double g = MqdfDiscriminant(f.get(), m.mean.get(), m.eigenvectors.get(), m.weights.get(), m.delta,
                                          m.constant);
        // A NaN key has no order and would break the map, so a class whose records do not fit is
        // left out.
        if (!std::isnan(g))
            ranked.emplace(g, (*labels)[size_t(it->second)]);
    }
    if (ranked.empty())
        return false;
    WriteAnswer(ranked, n, text, distances);
    return true;
}

// Measures the plain squared distance, corrects it along each eigenvector and scales the sum. For
// feature (3, 1), mean (1, 1), one eigenvector (1, 0), weight -0.5, delta 2 and constant 1: the
// difference is (2, 0), s2 = 4, the projection is 2, s1 = -0.5 x 4 = -2, and the result is (-2 +
// 4) / 2 + 1 = 2.
double MqdfDiscriminant(const OcrRecord* feature, const OcrRecord* mean, const OcrRecord* eigenvectors,
                        const OcrRecord* weights, double delta, double constant)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (!feature || !mean || !eigenvectors || !weights || eigenvectors->type != kRecordDouble)
        return kNaN;
    const int m = feature->rows;
    // These bounds cover the element reads in the loops below, and the column test makes the
    // matrix product possible.
    if (feature->Count() < size_t(m) || mean->Count() < size_t(m) || eigenvectors->cols != m ||
        weights->Count() < size_t(eigenvectors->rows))
        return kNaN;
    RecordPtr d(CreateRecord(kRecordDouble, m, 1));
    if (!d)
        return kNaN;
    double s2 = 0.0;
    for (int i = 0; i < m; ++i) {
        const double v = feature->At(size_t(i)) - mean->At(size_t(i));
        d->As<double>()[i] = v;
        s2 += v * v;
    }
    RecordPtr p(MultiplyRecords(eigenvectors, d.get()));
    if (!p)
        return kNaN;
    double s1 = 0.0;
    for (int j = 0; j < eigenvectors->rows; ++j) {
        const double pj = p->As<double>()[j];
        s1 += weights->At(size_t(j)) * pj * pj;
    }
    return (s1 + s2) / delta + constant;
}
