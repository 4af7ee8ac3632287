#include "platform/TextCodec.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

const char* IconvName(Encoding e)
{
    return e == Encoding::Gbk ? "GBK" : "UTF-8";
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

} // namespace

bool DecodeText(std::string_view bytes, Encoding from, std::wstring& out)
{
    out.clear();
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
        size_t r = iconv(cd.get(), &in, &inLeft, &outp, &outLeft);
        out.append(chunk, static_cast<size_t>(reinterpret_cast<wchar_t*>(outp) - chunk));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // An invalid or cut-off sequence: one replacement per bad byte.
            out.push_back(L'\uFFFD');
            ++in;
            --inLeft;
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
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
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
    size_t inLeft = text.size() * sizeof(wchar_t);
    char chunk[1024];
    while (inLeft > 0) {
        char* outp = chunk;
        size_t outLeft = sizeof(chunk);
        size_t r = iconv(cd.get(), &in, &inLeft, &outp, &outLeft);
        out.append(chunk, static_cast<size_t>(outp - chunk));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // A character the target cannot show (or a lone surrogate).
            out.push_back('?');
            in += sizeof(wchar_t);
            inLeft -= inLeft >= sizeof(wchar_t) ? sizeof(wchar_t) : inLeft;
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
