#pragma once
// The front end's owned byte string (GBK): never null, the empty string is
// one zero byte.
#include <cstdint>
#include <memory>

class OcrString {
public:
    // A copy of s; null gives the empty string.
    OcrString(const char* s = nullptr);
    OcrString(const OcrString& other);
    OcrString& operator=(const OcrString& other);

    // Takes a copy of other's text; nothing when other is this string.
    void Assign(const OcrString& other);
    // The bytes of a followed by those of b.
    static OcrString Concat(const OcrString& a, const OcrString& b);

    const char* Text() const { return m_text.get(); }
    int32_t Length() const { return m_length; }

private:
    void Set(const char* a, size_t lengthA, const char* b, size_t lengthB);

    std::unique_ptr<char[]> m_text;
    int32_t m_length = 0;
};
