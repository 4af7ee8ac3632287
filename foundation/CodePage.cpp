/*
 * Converts text between UTF-8 and wide characters, and offers replacement, time formatting and
 * case helpers for narrow strings. The buffer functions share one contract: the size argument
 * holds the capacity on entry and the written length on success, and stays unchanged on failure.
 * The two string versions allocate a buffer, call their buffer counterpart and copy out the
 * written part.
 */
#include "foundation/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "foundation/StatusCodes.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"

namespace {

// Both accepted pages are handled as UTF-8 by the converters below.
bool KnownPage(int page)
{
    return page == CP_ACP || page == CP_UTF8;
}

// Windows takes a negative length as "up to and including the terminator".
std::wstring_view WideSource(const wchar_t* src, int srcLen)
{
    if (!src)
        return {};
    // The terminator counts as text here, so "ab" with length -1 yields three elements. With an
    // explicit length no terminator is added to the output.
    if (srcLen < 0)
        return std::wstring_view(src, std::wcslen(src) + 1);
    return std::wstring_view(src, static_cast<size_t>(srcLen));
}

std::string_view NarrowSource(const char* src, int srcLen)
{
    if (!src)
        return {};
    if (srcLen < 0)
        return std::string_view(src, std::strlen(src) + 1);
    return std::string_view(src, static_cast<size_t>(srcLen));
}

} // namespace

int WideToMultiByte(const wchar_t* src, int srcLen, char* dst, int* dstSize, int codePage)
{
    if (!KnownPage(codePage))
        return status::kBadCodePage;
    std::string bytes;
    platform::EncodeText(WideSource(src, srcLen), platform::Encoding::Utf8, bytes);
    // A negative capacity is raised to 0 first, since the cast would turn it into a huge size. A
    // null destination also ends here, so the required size cannot be queried this way.
    if (!dstSize || !dst || bytes.size() > static_cast<size_t>(std::max(*dstSize, 0)))
        return status::kBufferTooSmall;
    std::memcpy(dst, bytes.data(), bytes.size());
    *dstSize = static_cast<int>(bytes.size());
    return status::kOk;
}

int WideToMultiByteString(const std::wstring& src, std::string& out, int codePage)
{
    // A UTF-8 character takes at most four bytes, so three wide characters get 13 bytes of room.
    std::string buffer(src.size() * 4 + 1, '\0');
    int size = static_cast<int>(buffer.size());
    int rc = WideToMultiByte(src.data(), static_cast<int>(src.size()), buffer.data(), &size, codePage);
    if (rc != status::kOk) {
        // Failure empties the output here, whereas ConvertCodePageString leaves its output as it
        // was.
        out.clear();
        return rc;
    }
    out.assign(buffer.data(), static_cast<size_t>(size));
    return status::kOk;
}

int MultiByteToWide(const char* src, int srcLen, wchar_t* dst, int* dstSize)
{
    std::wstring text;
    platform::DecodeText(NarrowSource(src, srcLen), platform::Encoding::Utf8, text);
    if (!dstSize || !dst || text.size() > static_cast<size_t>(std::max(*dstSize, 0)))
        return status::kBufferTooSmall;
    // wmemcpy counts wide characters, not bytes, matching the unit of dstSize.
    std::wmemcpy(dst, text.data(), text.size());
    *dstSize = static_cast<int>(text.size());
    return status::kOk;
}

int ConvertCodePage(const char* src, int srcLen, char* dst, int* dstSize, int fromPage, int toPage)
{
    if (!KnownPage(fromPage) || !KnownPage(toPage))
        return status::kBadCodePage;
    // Running out of memory during either conversion becomes a status code instead of an
    // exception.
    try {
        std::wstring wide;
        platform::DecodeText(NarrowSource(src, srcLen), platform::Encoding::Utf8, wide);
        std::string bytes;
        platform::EncodeText(wide, platform::Encoding::Utf8, bytes);
        if (!dstSize || !dst || bytes.size() > static_cast<size_t>(std::max(*dstSize, 0)))
            return status::kBufferTooSmall;
        std::memcpy(dst, bytes.data(), bytes.size());
        *dstSize = static_cast<int>(bytes.size());
        return status::kOk;
    } catch (const std::bad_alloc&) {
        return status::kNoMemory;
    }
}

int ConvertCodePageString(const std::string& src, int fromPage, std::string& out, int toPage)
{
    std::string buffer(src.size() * 2 + 1, '\0');
    int size = static_cast<int>(buffer.size());
    int rc = ConvertCodePage(src.data(), static_cast<int>(src.size()), buffer.data(), &size, fromPage, toPage);
    if (rc == status::kOk)
        out.assign(buffer.data(), static_cast<size_t>(size));
    return rc;
}

// Mode 0 strips repeated matches at the start, 1 at the end, 2 and 3 replace up to count matches
// from the front or the back, and 4 replaces throughout. Only modes 2 and 3 read count; another
// mode or an empty pattern returns the text unchanged.
std::string ReplaceInString(int mode, const std::string& text, const std::string& pattern,
                            const std::string& replacement, int count)
{
    std::string s = text;
    if (pattern.empty())
        return s;
    const size_t n = pattern.size();
    switch (mode) {
    case 0:
        while (s.compare(0, n, pattern) == 0) {
            s.replace(0, n, replacement);
            // A replacement that starts with the pattern would match forever.
            if (replacement.compare(0, n, pattern) == 0)
                break;
        }
        break;
    case 1:
        // The length test must come first, because the unsigned subtraction would wrap for a text
        // shorter than the pattern.
        while (s.size() >= n && s.compare(s.size() - n, n, pattern) == 0) {
            s.replace(s.size() - n, n, replacement);
            if (replacement.size() >= n && replacement.compare(replacement.size() - n, n, pattern) == 0)
                break;
        }
        break;
    case 2:
        for (int i = 0; i < count; ++i) {
            // Each round searches from the start again, so inserted text can match: "a" with "a"
            // -> "aa" and count 2 becomes "aaa".
            size_t pos = s.find(pattern);
            if (pos == std::string::npos)
                break;
            s.replace(pos, n, replacement);
        }
        break;
    case 3:
        for (int i = 0; i < count; ++i) {
            size_t pos = s.rfind(pattern);
            if (pos == std::string::npos)
                break;
            s.replace(pos, n, replacement);
        }
        break;
    case 4: {
        // The search goes on where the replacement was inserted, so "///" with
        // "//" -> "/" ends as "/". A replacement holding the pattern is stepped
        // over instead, or the loop would never end.
        const bool selfMatching = replacement.find(pattern) != std::string::npos;
        size_t pos = 0;
        // pos never moves back, so a match formed across the point of replacement is missed:
        // removing "ab" from "aabb" leaves "ab".
        while ((pos = s.find(pattern, pos)) != std::string::npos) {
            s.replace(pos, n, replacement);
            if (selfMatching)
                pos += replacement.size();
        }
        break;
    }
    default:
        break;
    }
    return s;
}

std::string FormatLocalTime(const std::string& pattern)
{
    const platform::LocalTime t = platform::GetClock().Now();
    char buf[16];
    // Values are digits only, so an inserted one can never be mistaken for a later token. Tokens
    // are case-sensitive, which keeps month "MM" apart from minute "mm".
    auto put = [&](const char* token, const char* fmt, int value, std::string& s) {
        std::snprintf(buf, sizeof(buf), fmt, value);
        s = ReplaceInString(4, s, token, buf);
    };
    std::string s = pattern;
    std::snprintf(buf, sizeof(buf), "%04d", t.year);
    const std::string year = buf;
    // The long token goes first; otherwise "yy" would match twice inside "yyyy" and 2024 would
    // come out as "2424".
    s = ReplaceInString(4, s, "yyyy", year);
    s = ReplaceInString(4, s, "yy", year.substr(year.size() - 2));
    put("MM", "%02d", t.month, s);
    put("dd", "%02d", t.day, s);
    put("hh", "%02d", t.hour, s);
    put("mm", "%02d", t.minute, s);
    put("ss", "%02d", t.second, s);
    put("zzz", "%03d", t.millisecond, s);
    return s;
}

std::string ToUpper(const std::string& text)
{
    std::string s = text;
    // The cast matters because toupper is undefined for negative char values, which bytes above
    // 127 can be. Conversion goes byte by byte under the current C locale.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string ToLower(const std::string& text)
{
    std::string s = text;
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
    // Both sides are folded the same way, so "Jpg" equals "JPG"; the arguments stay untouched.
    return ToUpper(a) == ToUpper(b);
}
