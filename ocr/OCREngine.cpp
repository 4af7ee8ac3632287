/*
 * Picks a classifier from the template's first record and passes recognition on to it. Init reads
 * only that record itself; the classifier then gets the path and loads the file on its own.
 */
#include "ocr/OCREngine.h"

#include "ocr/classifiers/ClassifierSupport.h"
#include "ocr/classifiers/OCRMQDF.h"
#include "ocr/classifiers/OCRMultiTpl.h"

COCREngine::COCREngine() = default;

COCREngine::COCREngine(std::unique_ptr<COCRInterface> classifier) : m_classifier(std::move(classifier)) {}

COCREngine::~COCREngine() = default;

bool COCREngine::Init(const char* path)
{
    // Dropped first, so an Init that fails before choosing leaves no old classifier to answer.
    m_classifier.reset();
    m_lastError.clear();
    TemplateReader reader;
    if (!reader.Open(path, m_lastError))
        return false;
    const RecordPtr first = reader.Next();
    if (!first) {
        // No record can mean a reader failure or simply nothing to read; an empty failure text
        // tells them apart.
        m_lastError = reader.Failure().empty() ? "empty template file" : reader.Failure();
        return false;
    }
    std::string tag;
    if (!TagText(first.get(), tag)) {
        m_lastError = reader.Place() + ": a start tag expected, found a " + ShapeText(*first) + " record of type " +
                      std::to_string(first->type);
        return false;
    }
    if (TagEquals(tag, "NEW")) {
        m_classifier = std::make_unique<COCRMultiTpl>();
    } else if (IsMqdfStartTag(tag)) {
        m_classifier = std::make_unique<COCRMQDF>();
    } else {
        m_lastError = reader.Place() + ": unknown start tag \"" + PrintableText(tag.substr(0, 15)) + "\"";
        return false;
    }
    if (m_classifier->Load(path))
        return true;
    // Copied, so callers find every reason for failure in the engine itself.
    m_lastError = m_classifier->LastError();
    return false;
}

bool COCREngine::Recognize(const uint8_t* image, int width, int height, char* text, int candidates,
                           double* distances)
{
    return m_classifier && m_classifier->Recognize(image, width, height, text, candidates, distances);
}

void COCREngine::Release()
{
    // The classifier object stays, so Classifier() is still non-null afterwards.
    if (m_classifier)
        m_classifier->Release();
}
