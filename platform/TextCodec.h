#pragma once
#include <string>
#include <string_view>

namespace platform {

// Narrow encodings the program meets. The "ANSI" page is UTF-8 here; the
// others only where they are asked for by name (GB18030, Shift-JIS and
// Latin-1 for the bytes of QR codes).
enum class Encoding { Utf8, Gbk, Gb18030, ShiftJis, Latin1 };

// Decodes narrow text; a byte sequence that is not valid becomes U+FFFD, as
// the Windows conversions do. Returns false only when the converter cannot be
// opened.
bool DecodeText(std::string_view bytes, Encoding from, std::wstring& out);

// Decodes narrow text that must be valid as a whole, for telling which
// encoding some bytes are in: false, out empty, for a byte sequence that is
// invalid or cut off (for UTF-8 also anything beyond U+10FFFF), or when the
// converter cannot be opened.
bool DecodeTextStrictly(std::string_view bytes, Encoding from, std::wstring& out);

// Encodes wide text; a character the target cannot show becomes '?'.
bool EncodeText(std::wstring_view text, Encoding to, std::string& out);

// Convenience forms that give an empty text when the converter cannot be opened.
std::wstring Utf8ToWide(std::string_view bytes);
std::string WideToUtf8(std::wstring_view text);

} // namespace platform
