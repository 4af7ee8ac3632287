#pragma once
// Wide text (wchar_t, UTF-32 here) to and from UTF-8 without the locale's
// help: the engine and the audio library are loaded into hosts whose locale
// they do not choose. Code points that are no characters, and malformed UTF-8,
// become U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace encodra {

// UTF-8 of text (null gives ""), at most maxBytes bytes: a character that
// would not fit whole is left out with everything after it.
std::string WideToUtf8(const wchar_t* text, size_t maxBytes = std::string::npos);
std::wstring Utf8ToWide(std::string_view text);
// Copies text into out, which holds capacity (at least 1) characters: at most
// capacity - 1 of them and a terminator.
void CopyWide(std::wstring_view text, wchar_t* out, size_t capacity);

} // namespace encodra
