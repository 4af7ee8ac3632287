#pragma once
// Numbers read from and written to text the way the C library does it in the
// "C" locale, whatever locale the program runs in (Qt sets the user's locale
// at start-up, which would otherwise change the decimal point).
#include <string>
#include <string_view>

namespace platform {

// As wcstol with base 10 on a 32-bit long: leading blanks and one sign are
// skipped, reading stops at the first character that is not a digit, no
// digits give 0, and a value beyond the 32-bit range gives INT_MIN or INT_MAX.
int ParseCInt(std::wstring_view text);

// As wcstod: leading blanks, a sign, decimals, an exponent, "inf" and "nan";
// reading stops at the first character that does not fit; nothing gives 0.
double ParseCDouble(std::wstring_view text);

// printf's "%f": six decimals, '.' as the decimal point.
std::wstring FormatCFixed(double value);

} // namespace platform
