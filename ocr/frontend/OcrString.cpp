/*
 * Constructors, assignment and joining all build their text through Set, which allocates a fresh
 * buffer, so no two strings share bytes.
 */
#include "ocr/frontend/OcrString.h"

#include <cstring>

OcrString::OcrString(const char* s)
{
    Set(s ? s : "", s ? std::strlen(s) : 0, "", 0);
}

OcrString::OcrString(const OcrString& other)
{
    Set(other.Text(), size_t(other.m_length), "", 0);
}

OcrString& OcrString::operator=(const OcrString& other)
{
    Assign(other);
    return *this;
}

void OcrString::Assign(const OcrString& other)
{
    if (&other != this)
        Set(other.Text(), size_t(other.m_length), "", 0);
}

OcrString OcrString::Concat(const OcrString& a, const OcrString& b)
{
    OcrString joined;
    joined.Set(a.Text(), size_t(a.m_length), b.Text(), size_t(b.m_length));
    return joined;
}

void OcrString::Set(const char* a, size_t lengthA, const char* b, size_t lengthB)
{
    // Filled before m_text is replaced: a and b may point into this string's own text, and a
    // throwing allocation leaves the old text intact.
    std::unique_ptr<char[]> text(new char[lengthA + lengthB + 1]);
    std::memcpy(text.get(), a, lengthA);
    std::memcpy(text.get() + lengthA, b, lengthB);
    // Joining "ab" and "c" takes 4 bytes, the zero at index 3.
    text[lengthA + lengthB] = 0;
    m_text = std::move(text);
    m_length = static_cast<int32_t>(lengthA + lengthB);
}
