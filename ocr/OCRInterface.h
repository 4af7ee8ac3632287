#pragma once
// The classifier behind a COCREngine: the MQDF classifier or the
// multi-template classifier, chosen by the template's start tag.
#include <cstdint>
#include <string>

class COCRInterface {
public:
    virtual ~COCRInterface() = default;
    // Reads the whole template file (UTF-8 path). False with LastError() set
    // when it cannot be opened, a record is cut short or refused, or the
    // classifier refuses its content.
    virtual bool Load(const char* path) = 0;
    // Frees models and components; again does nothing.
    virtual void Release() = 0;
    // Recognises one character: image is height rows of width bytes, no
    // padding, top row first, a byte other than 0 ink. On true, text (room
    // for 2 x candidates + 1 bytes) holds the labels, best first, two GBK
    // bytes each, and distances (candidates doubles, or null) their values.
    virtual bool Recognize(const uint8_t* image, int width, int height, char* text, int candidates,
                           double* distances) = 0;

    // Why the last Load failed, with the record's number and offset.
    const std::string& LastError() const { return m_lastError; }

protected:
    std::string m_lastError;
};
