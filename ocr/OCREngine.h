#pragma once
// The handle through which the recognition front end uses the classifier.
// Init reads the template's first record and makes the classifier its start
// tag names ("NEW": multi-template; "NEW:MQDF" or "NEW:RLDA_PLUS_MQDF":
// MQDF), which then loads the whole file. Each recognising thread owns its
// own engine with its own template; an engine is used by one thread at a
// time and shares nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "ocr/OCRInterface.h"

class COCREngine {
public:
    COCREngine();
    // An engine around a ready classifier (test fakes); Init replaces it.
    explicit COCREngine(std::unique_ptr<COCRInterface> classifier);
    ~COCREngine();
    COCREngine(const COCREngine&) = delete;
    COCREngine& operator=(const COCREngine&) = delete;

    // False, with LastError() set, when the file cannot be opened, holds no
    // complete first record, the first record is not a known start tag, or
    // the classifier's load fails (a classifier may then remain; callers
    // destroy the engine without recognising). path is UTF-8.
    bool Init(const char* path);
    // The classifier's answer (COCRInterface::Recognize); false without one.
    bool Recognize(const uint8_t* image, int width, int height, char* text, int candidates, double* distances);
    // Frees the classifier's models; nothing without one.
    void Release();

    // Why Init failed, e.g. "record 7 at byte 9132: 67108864 payload bytes,
    // 4012 left"; callers print it after their own failure line.
    const std::string& LastError() const { return m_lastError; }
    // The classifier made by Init, or null; for probes and tests.
    const COCRInterface* Classifier() const { return m_classifier.get(); }

private:
    std::unique_ptr<COCRInterface> m_classifier;
    std::string m_lastError;
};
