/*
 * Reads integers digit by digit and doubles with wcstod_l under a cached "C" locale, and formats
 * with to_chars, which ignores locales; no function reports an error, so unusable input still
 * gives a number.
 */
#include "platform/CLocaleNumbers.h"

#include <charconv>
#include <climits>
#include <cwchar>
#include <locale.h>

namespace platform {
namespace {

bool IsCSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

int ParseCInt(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    bool clamped = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // Once out of range, further digits are only skipped, so the 64-bit value cannot overflow
        // however long the text is.
        if (clamped)
            continue;
        value = value * 10 + (text[i] - L'0');
        // The limit is one above INT_MAX because -2147483648 is valid; without the minus sign the
        // same digits end as INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            clamped = true;
    }
    if (negative) {
        if (clamped || value > static_cast<long long>(INT_MAX) + 1)
            return INT_MIN;
        return static_cast<int>(-value);
    }
    if (clamped || value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

double ParseCDouble(std::wstring_view text)
{
    // wcstod needs a terminated string.
    std::wstring copy(text);
    locale_t loc = CLocale();
    if (loc == static_cast<locale_t>(nullptr))
        return std::wcstod(copy.c_str(), nullptr);
    return wcstod_l(copy.c_str(), nullptr, loc);
}

std::wstring FormatCFixed(double value)
{
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        return L"0.000000";
    return std::wstring(buf, r.ptr);
}

} // namespace platform
