/*
 * Converts between narrow encodings and wchar_t through iconv, with a converter opened for the one
 * call. The two replacing conversions walk their input by position: values out of Unicode's range
 * are replaced by hand, the stretch up to the next such value goes to iconv through a fixed stack
 * buffer, and a failure costs one replacement before the walk goes on one unit later. The strict
 * decoder gives up at the first bad sequence instead. Each clears its output before opening the
 * converter, so a failed open leaves it empty.
 */
#include "platform/TextCodec.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

// Utf8 has no case of its own: it shares the default with any enumerator added later without one.
const char* IconvName(Encoding e)
{
    switch (e) {
    case Encoding::Gbk:
        return "GBK";
    case Encoding::Gb18030:
        return "GB18030";
    case Encoding::ShiftJis:
        return "SHIFT_JIS";
    case Encoding::Latin1:
        return "ISO-8859-1";
    default:
        return "UTF-8";
    }
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(m_cd);
    }
    // A copy would hold the same descriptor, and both destructors would close it.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as (iconv_t)-1, not as null.
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// glibc's UTF-8 converter still takes the old 5- and 6-byte forms and values
// above U+10FFFF. Their lead bytes (never valid anywhere in UTF-8) are treated
// as bad bytes here, so the sequence ends up as replacements.
bool OutOfRangeUtf8Lead(std::string_view bytes, size_t i)
{
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0xF5)
        return true;
    // F4 is valid only up to F4 8F BF BF, which is U+10FFFF; F4 90 80 80 would be U+110000. An F4
    // that ends the input is left for iconv to report as cut off.
    if (b != 0xF4 || i + 1 >= bytes.size())
        return false;
    const auto next = static_cast<unsigned char>(bytes[i + 1]);
    return next >= 0x90 && next <= 0xBF;
}

bool OutOfRangeWide(wchar_t c)
{
    // Where wchar_t is signed, a negative value becomes a huge one through the cast and so counts
    // as out of range too.
    return static_cast<unsigned long>(c) > 0x10FFFFul;
}

} // namespace

bool DecodeText(std::string_view bytes, Encoding from, std::wstring& out)
{
    out.clear();
    Iconv cd("WCHAR_T", IconvName(from));
    if (!cd.ok())
        return false;
    out.reserve(bytes.size());
    const bool utf8 = from == Encoding::Utf8;
    size_t pos = 0;
    size_t segmentEnd = 0; // the converter is fed up to the next out-of-range lead byte
    wchar_t chunk[256];
    while (pos < bytes.size()) {
        if (utf8 && OutOfRangeUtf8Lead(bytes, pos)) {
            out.push_back(L'\uFFFD');
            ++pos;
            continue;
        }
        // The end found is kept while pos is still before it, so rounds after a full buffer or a
        // bad byte don't scan the same bytes again.
        if (segmentEnd <= pos) {
            segmentEnd = pos + 1;
            while (segmentEnd < bytes.size() && !(utf8 && OutOfRangeUtf8Lead(bytes, segmentEnd)))
                ++segmentEnd;
        }
        char* in = const_cast<char*>(bytes.data()) + pos;
        size_t inLeft = segmentEnd - pos;
        char* outp = reinterpret_cast<char*>(chunk);
        size_t outLeft = sizeof(chunk);
        size_t r = iconv(cd.get(), &in, &inLeft, &outp, &outLeft);
        // iconv moves both pointers past what it converted even when it fails, so this output is
        // kept before the result is looked at.
        out.append(chunk, static_cast<size_t>(reinterpret_cast<wchar_t*>(outp) - chunk));
        pos = static_cast<size_t>(in - bytes.data());
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // An invalid or cut-off sequence: one replacement per bad byte.
            out.push_back(L'\uFFFD');
            ++pos;
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return true;
}

bool DecodeTextStrictly(std::string_view bytes, Encoding from, std::wstring& out)
{
    out.clear();
    // Valid UTF-8 has none of these bytes at any position, so one hit settles the answer before a
    // converter is opened.
    if (from == Encoding::Utf8)
        for (size_t i = 0; i < bytes.size(); ++i)
            if (OutOfRangeUtf8Lead(bytes, i))
                return false;
    Iconv cd("WCHAR_T", IconvName(from));
    if (!cd.ok())
        return false;
    out.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    wchar_t chunk[256];
    while (inLeft > 0) {
        char* outp = reinterpret_cast<char*>(chunk);
        size_t outLeft = sizeof(chunk);
        const size_t r = iconv(cd.get(), &in, &inLeft, &outp, &outLeft);
        out.append(chunk, static_cast<size_t>(reinterpret_cast<wchar_t*>(outp) - chunk));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            out.clear(); // an invalid or cut-off sequence
            return false;
        }
    }
    return true;
}

bool EncodeText(std::wstring_view text, Encoding to, std::string& out)
{
    out.clear();
    Iconv cd(IconvName(to), "WCHAR_T");
    if (!cd.ok())
        return false;
    out.reserve(text.size());
    size_t pos = 0;
    size_t segmentEnd = 0; // the converter is fed up to the next value beyond U+10FFFF
    char chunk[1024];
    while (pos < text.size()) {
        if (OutOfRangeWide(text[pos])) {
            out.push_back('?');
            ++pos;
            continue;
        }
        if (segmentEnd <= pos) {
            segmentEnd = pos + 1;
            while (segmentEnd < text.size() && !OutOfRangeWide(text[segmentEnd]))
                ++segmentEnd;
        }
        char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data() + pos));
        // iconv counts bytes, while pos and segmentEnd count characters.
        size_t inLeft = (segmentEnd - pos) * sizeof(wchar_t);
        char* outp = chunk;
        size_t outLeft = sizeof(chunk);
        size_t r = iconv(cd.get(), &in, &inLeft, &outp, &outLeft);
        out.append(chunk, static_cast<size_t>(outp - chunk));
        pos = static_cast<size_t>(reinterpret_cast<wchar_t*>(in) - text.data());
        // Encoding "a€b" to Latin1 stops at the euro sign with "a" written; '?' is added, pos
        // moves to 2 and the next round adds "b", giving "a?b".
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // A character the target cannot show (or a lone surrogate).
            out.push_back('?');
            ++pos;
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return true;
}

std::wstring Utf8ToWide(std::string_view bytes)
{
    std::wstring out;
    DecodeText(bytes, Encoding::Utf8, out);
    return out;
}

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    EncodeText(text, Encoding::Utf8, out);
    return out;
}

} // namespace platform
