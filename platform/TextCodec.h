#pragma once
#include <string>
#include <string_view>

namespace platform {

// Narrow encodings the program meets. The "ANSI" page is UTF-8 here; GBK only
// where it is asked for by name.
enum class Encoding { Utf8, Gbk };

// Decodes narrow text; a byte sequence that is not valid becomes U+FFFD, as
// the Windows conversions do. Returns false only when the converter cannot be
// opened.
bool DecodeText(std::string_view bytes, Encoding from, std::wstring& out);

// Encodes wide text; a character the target cannot show becomes '?'.
bool EncodeText(std::wstring_view text, Encoding to, std::string& out);

// Convenience forms that give an empty text when the converter cannot be opened.
std::wstring Utf8ToWide(std::string_view bytes);
std::string WideToUtf8(std::wstring_view text);

} // namespace platform
