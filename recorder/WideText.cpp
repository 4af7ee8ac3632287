/*
 * Converts between wide strings and UTF-8 one code point at a time, doing the bit work by hand.
 * Bad input stops neither direction: a replacement character goes out and the loop moves on, so
 * the one early end is WideToUtf8 running out of room.
 */
#include "recorder/WideText.h"

#include <algorithm>

namespace encodra {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsCharacter(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Appends c's UTF-8 unless that would pass maxBytes; false then.
bool Append(std::string& out, char32_t c, size_t maxBytes)
{
    char bytes[4];
    size_t n;
    if (c < 0x80) {
        bytes[0] = static_cast<char>(c);
        n = 1;
    } else if (c < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        // U+20AC gives E2 82 AC: its top 4 bits, then two groups of 6.
        bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (c >> 18));
        bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
        n = 4;
    }
    if (out.size() + n > maxBytes)
        return false;
    out.append(bytes, n);
    return true;
}

} // namespace

std::string WideToUtf8(const wchar_t* text, size_t maxBytes)
{
    std::string out;
    if (!text)
        return out;
    for (const wchar_t* p = text; *p; ++p) {
        // A negative wchar_t turns into a value far above 0x10FFFF here, so IsCharacter rejects
        // it.
        const char32_t c = static_cast<char32_t>(*p);
        if (!Append(out, IsCharacter(c) ? c : kReplacement, maxBytes))
            break;
    }
    return out;
}

std::wstring Utf8ToWide(std::string_view text)
{
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length;
        char32_t c;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            // Stray continuation bytes land here, as do C0 and C1, which could only start overlong
            // forms, and F5 upwards, which would pass 0x10FFFF.
            out.push_back(static_cast<wchar_t>(kReplacement));
            ++i;
            continue;
        }
        size_t taken = 1;
        while (taken < length && i + taken < text.size() &&
               (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
            ++taken;
        }
        // Overlong forms and surrogates are malformed too.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, and ED A0 80 decodes
        // to the surrogate D800. Each becomes one replacement for all three bytes.
        if (taken < length || c < kSmallest[length] || !IsCharacter(c))
            c = kReplacement;
        out.push_back(static_cast<wchar_t>(c));
        // Only the bytes accepted are skipped: in E2 82 41 the sequence breaks off after two, and
        // 41 is then read as its own character.
        i += taken;
    }
    return out;
}

void CopyWide(std::wstring_view text, wchar_t* out, size_t capacity)
{
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.begin(), n, out);
    out[n] = L'\0';
}

} // namespace encodra
