/*
 * Converts text between wide characters, UTF-8 and GBK, classifies narrow text and file names, and
 * offers path creation, MD5 digests, TEA encryption to hexadecimal and string splitting. The
 * public methods are mostly thin: the work sits in the helpers of the unnamed namespace, many of
 * them templates that serve the wchar_t and the char overload alike. Conversions go from a code
 * page number through PageOf to Decode and Encode, and the classifiers judge text by decoding it
 * and encoding it back. The object's one piece of state here is the split result in m_pieces, so
 * SpliteString has to run before GetSplitedString; the other methods work from their arguments
 * alone.
 */
#include "foundation/StringAndFilePro.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextCodec.h"

// Result of the last split of each width. The two lists are separate, so splitting a wide text
// leaves the narrow pieces in place and the other way round.
struct CStringAndFilePro::Pieces {
    std::vector<std::wstring> wide;
    std::vector<std::string> narrow;
};

namespace {

// PageOf treats this value, like 0, as UTF-8, not as a page taken from the system.
constexpr unsigned int kAnsiPage = 0xFFFFFFFFu;
constexpr unsigned int kUtf8Page = 65001;
constexpr unsigned int kGbkPage = 936;
// Characters an extension buffer must hold: at most 15 plus the terminator. Callers of
// GetFileExtensionName have to supply that much, because no size is passed.
constexpr size_t kExtensionRoom = 16;

enum class Page { Utf8, Gbk, Unknown };

// Unlisted page numbers become Unknown, which Decode and Encode refuse, so an unsupported page
// ends as a failed conversion and not as a silent fall back to UTF-8.
Page PageOf(unsigned int codePage)
{
    if (codePage == kAnsiPage || codePage == 0 || codePage == kUtf8Page)
        return Page::Utf8;
    if (codePage == kGbkPage)
        return Page::Gbk;
    return Page::Unknown;
}

// Unknown would come out as UTF-8 here, so callers must rule it out first, as Decode and Encode
// do.
platform::Encoding EncodingOf(Page page)
{
    return page == Page::Gbk ? platform::Encoding::Gbk : platform::Encoding::Utf8;
}

bool Decode(std::string_view bytes, Page page, std::wstring& out)
{
    return page != Page::Unknown && platform::DecodeText(bytes, EncodingOf(page), out);
}

bool Encode(std::wstring_view text, Page page, std::string& out)
{
    return page != Page::Unknown && platform::EncodeText(text, EncodingOf(page), out);
}

// Converts between two narrow pages through wide text; nothing is written
// unless the whole result and its terminator fit.
bool ConvertNarrow(const char* text, char* out, int outSize, Page from, Page to)
{
    if (!text || !out || outSize <= 0 || to == Page::Unknown)
        return false;
    // Running out of memory is reported as an ordinary failure, so no bad_alloc from the
    // conversion reaches the caller.
    try {
        std::wstring wide;
        // An unknown source page skips decoding and leaves the wide text empty, so the call then
        // succeeds with an empty result. An unknown target page was already refused above.
        if (from != Page::Unknown && !Decode(text, from, wide))
            return false;
        std::string bytes;
        if (!Encode(wide, to, bytes) || bytes.size() + 1 > static_cast<size_t>(outSize))
            return false;
        // The source has been read completely by now, so text and out may be the same buffer. The
        // count includes the terminator.
        std::memcpy(out, bytes.c_str(), bytes.size() + 1);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Byte-pattern check of UTF-8 lead and continuation bytes (up to 6-byte forms).
bool HasUtf8Structure(std::string_view bytes)
{
    // Continuation bytes still due. For E4 B8 80 the lead byte sets it to 2 and the two bytes that
    // follow bring it down to 0.
    int expected = 0;
    for (unsigned char c : bytes) {
        if (expected > 0) {
            if ((c & 0xC0) != 0x80)
                return false;
            --expected;
            continue;
        }
        if (c < 0x80)
            continue;
        if (c > 0xFD)
            return false;
        if (c >= 0xF8)
            expected = 4;
        else if (c >= 0xF0)
            expected = 3;
        else if (c >= 0xE0)
            expected = 2;
        else if (c >= 0xC0)
            expected = 1;
        else
            return false;
    }
    // A sequence cut off at the end of the text leaves a count above 0 and fails.
    return expected == 0;
}

// Lead bytes 0x81-0xFE each followed by a trail byte 0x40-0xFE other than 0x7F.
bool HasGbkStructure(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // 0x80 passes as a single byte, like ASCII.
        if (c <= 0x80) {
            ++i;
            continue;
        }
        // A lead byte that is the last byte of the text has no trail byte and fails; the test also
        // keeps the read of bytes[i + 1] within the text.
        if (c == 0xFF || i + 1 >= bytes.size())
            return false;
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return false;
        i += 2;
    }
    return true;
}

// The text decoded from the page as the classifiers read it: false when the
// conversion fails or needs more than length + 1 wide characters.
bool DecodeForTest(const char* text, unsigned int codePage, std::wstring& wide)
{
    const size_t room = std::strlen(text) + 1;
    std::vector<wchar_t> buffer(2 * room, L'\0');
    if (CStringAndFilePro::ConvertChar2WChar(text, buffer.data(), static_cast<int>(room), codePage) != 0)
        return false;
    wide.assign(buffer.data());
    return true;
}

// The wide text with U+4E00 appended, encoded back into the page: false
// unless it converts without loss.
bool EncodeForTest(std::wstring wide, unsigned int codePage, std::string& bytes)
{
    wide.push_back(L'\u4E00');
    // Four bytes for each wide character plus the terminator, enough for either page, so a failure
    // here comes from the text and not from lack of room.
    std::vector<char> buffer(4 * wide.size() + 1, '\0');
    if (CStringAndFilePro::ConvertWChar2Char(wide.c_str(), buffer.data(), static_cast<int>(buffer.size()),
                                             codePage) != 0)
        return false;
    bytes.assign(buffer.data());
    return true;
}

template <typename Ch>
bool IsSeparator(Ch c)
{
    return c == Ch('/') || c == Ch('\\');
}

template <typename Ch>
Ch AsciiLower(Ch c)
{
    return c >= Ch('A') && c <= Ch('Z') ? static_cast<Ch>(c - Ch('A') + Ch('a')) : c;
}

// The text after the file name's last dot; a dot in a folder name does not
// count. False when the file name has no dot.
template <typename Ch>
bool FindExtension(std::basic_string_view<Ch> path, std::basic_string_view<Ch>& ext)
{
    // Index just after the last separator. In "a.b/c" it is 4 while the dot is at 1, so that dot
    // belongs to the folder and the name has no extension.
    size_t nameStart = 0;
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1])) {
            nameStart = i;
            break;
        }
    }
    const size_t dot = path.rfind(Ch('.'));
    if (dot == std::basic_string_view<Ch>::npos || dot < nameStart) {
        ext = {};
        return false;
    }
    // A name that ends in a dot gives an empty extension and still returns true, which is how
    // FileTypeOf tells "name." from "name".
    ext = path.substr(dot + 1);
    return true;
}

// Writes the extension in lower case without its dot and returns 0; a name without a dot gives an
// empty string, also with 0. A null pointer or an extension of 16 or more characters returns 3 and
// leaves out untouched.
template <typename Ch>
int ExtensionOf(const Ch* path, Ch* out)
{
    if (!path || !out)
        return 3;
    std::basic_string_view<Ch> ext;
    FindExtension(std::basic_string_view<Ch>(path), ext);
    if (ext.size() >= kExtensionRoom)
        return 3;
    std::transform(ext.begin(), ext.end(), out, AsciiLower<Ch>);
    out[ext.size()] = Ch(0);
    return 0;
}

struct FileType {
    const char* extension;
    int code;
};

// Extensions must be written in lower case here, because FileTypeOf lowers the path's extension
// and then compares exactly. Several spellings may share one code, as "tif" and "tiff" do.
constexpr FileType kFileTypes[] = {
    {"jpg", 0},   {"jpeg", 0},  {"bmp", 1},   {"png", 2},   {"gif", 3},   {"tga", 4},
    {"ras", 5},   {"pcx", 6},   {"tif", 7},   {"tiff", 7},  {"pdf", 100}, {"asf", 200},
    {"avi", 201}, {"mp4", 202}, {"wmv", 203}, {"txt", 300}, {"doc", 301}, {"docx", 301},
    {"xls", 302}, {"xlsx", 302}, {"rar", 400}, {"zip", 400}, {"exe", 401},
};

// Returns the table's code, -1 when the path is null, has no dot in its file name or has too long
// an extension, and -2 when the extension is not listed. FindExtension is asked separately because
// ExtensionOf returns 0 for a name without a dot as well.
template <typename Ch>
int FileTypeOf(const Ch* path)
{
    std::basic_string_view<Ch> found;
    Ch ext[kExtensionRoom];
    if (!path || !FindExtension(std::basic_string_view<Ch>(path), found) || ExtensionOf(path, ext) != 0)
        return -1;
    const std::basic_string_view<Ch> e(ext);
    for (const FileType& t : kFileTypes) {
        const std::string_view known(t.extension);
        if (std::equal(e.begin(), e.end(), known.begin(), known.end(),
                       [](Ch a, char b) { return a == static_cast<Ch>(b); }))
            return t.code;
    }
    return -2;
}

template <typename Ch>
bool IsDigit(Ch c)
{
    return c >= Ch('0') && c <= Ch('9');
}

template <typename Ch>
bool NumberText(const Ch* text)
{
    if (!text)
        return false;
    const std::basic_string_view<Ch> t(text);
    // One sign is skipped only if something follows it: "-5" passes, while a lone "-" is tested as
    // a digit and fails. Empty text passes, since there is no character to reject.
    size_t i = t.size() >= 2 && (t[0] == Ch('+') || t[0] == Ch('-')) ? 1 : 0;
    return std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i), t.end(), IsDigit<Ch>);
}

// Accepts ASCII letters and the characters listed in allowed, which may be null for none. Empty
// text passes.
template <typename Ch>
bool LetterText(const Ch* text, const Ch* allowed)
{
    if (!text)
        return false;
    const std::basic_string_view<Ch> extra = allowed ? std::basic_string_view<Ch>(allowed)
                                                     : std::basic_string_view<Ch>();
    for (const Ch* p = text; *p; ++p) {
        const Ch c = *p;
        const bool letter = (c >= Ch('A') && c <= Ch('Z')) || (c >= Ch('a') && c <= Ch('z'));
        if (!letter && extra.find(c) == std::basic_string_view<Ch>::npos)
            return false;
    }
    return true;
}

// Writes two digits for each byte, high half first, and a terminator: 0xA7 becomes "a7". For an
// MD5 digest of 16 bytes, out must hold 33 characters.
template <typename Ch>
void WriteLowerHex(const QByteArray& digest, Ch* out)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    Ch* p = out;
    for (char byte : digest) {
        const auto b = static_cast<unsigned char>(byte);
        *p++ = static_cast<Ch>(kDigits[b >> 4]);
        *p++ = static_cast<Ch>(kDigits[b & 0x0F]);
    }
    *p = Ch(0);
}

QByteArray Md5Of(std::string_view bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Md5);
}

// The file's digest, or the empty array when it cannot be read or is empty.
QByteArray Md5OfFile(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    char buffer[64 * 1024];
    size_t total = 0;
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        hash.addData(QByteArrayView(buffer, static_cast<qsizetype>(n)));
        total += n;
    }
    // The read error has to be fetched before fclose ends the stream's life. A digest over a
    // partly read file is then dropped.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || total == 0)
        return {};
    return hash.result();
}

// Replaces pieces with copies of the parts between delimiters and returns their number, which is
// at least 1. Neighbouring, leading and trailing delimiters give empty pieces: "a||b" split at "|"
// yields "a", "" and "b". The delimiter is matched as a whole string, not as a set of characters.
template <typename Ch>
unsigned int Split(const Ch* text, const Ch* delimiter, std::vector<std::basic_string<Ch>>& pieces)
{
    pieces.clear();
    std::basic_string_view<Ch> rest(text);
    const std::basic_string_view<Ch> delim = delimiter ? std::basic_string_view<Ch>(delimiter)
                                                       : std::basic_string_view<Ch>();
    // A null or empty delimiter must skip the search: an empty string is found at position 0 each
    // time, and the loop would never end.
    if (!delim.empty()) {
        for (size_t at; (at = rest.find(delim)) != std::basic_string_view<Ch>::npos;) {
            pieces.emplace_back(rest.substr(0, at));
            rest.remove_prefix(at + delim.size());
        }
    }
    pieces.emplace_back(rest);
    return static_cast<unsigned int>(pieces.size());
}

// Meant for two calls: with a null buffer, size receives the room needed, terminator included;
// with a buffer, size states its room and is not changed. Returns 0 on success, 1 when the buffer
// is too small and 2 when nothing was split or the index is out of range.
template <typename Ch>
int CopyPiece(const std::vector<std::basic_string<Ch>>* pieces, unsigned int index, Ch* buffer,
              unsigned int& size)
{
    if (!pieces || index >= pieces->size())
        return 2;
    const std::basic_string<Ch>& piece = (*pieces)[index];
    const size_t needed = piece.size() + 1;
    if (!buffer) {
        size = static_cast<unsigned int>(needed);
        return 0;
    }
    if (size < needed)
        return 1;
    std::copy(piece.c_str(), piece.c_str() + needed, buffer);
    return 0;
}

// TEA, 32 cycles.
constexpr std::uint32_t kTeaDelta = 0x9E3779B9u;

// Encrypts one 64-bit block in place. The additions rely on unsigned arithmetic wrapping modulo
// 2^32, and v1 is updated from the v0 just computed, an order TeaDecrypt has to reverse.
void TeaEncrypt(std::uint32_t v[2], const std::uint32_t k[4])
{
    std::uint32_t v0 = v[0], v1 = v[1], sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += kTeaDelta;
        v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
        v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
    }
    v[0] = v0;
    v[1] = v1;
}

void TeaDecrypt(std::uint32_t v[2], const std::uint32_t k[4])
{
    // The sum starts where encryption ended: 32 times kTeaDelta modulo 2^32 is 0xC6EF3720.
    std::uint32_t v0 = v[0], v1 = v[1], sum = 0xC6EF3720u;
    for (int i = 0; i < 32; ++i) {
        // v1 is undone first, while v0 still has the value that encryption used to change v1.
        v1 -= ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
        v0 -= ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
        sum -= kTeaDelta;
    }
    v[0] = v0;
    v[1] = v1;
}

// Builds the word byte by byte, so the result does not depend on the machine's byte order: 01 02
// 03 04 gives 0x04030201. StoreLE is the inverse.
std::uint32_t LoadLE(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void StoreLE(std::uint32_t v, unsigned char* p)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A character that is no hexadecimal digit counts as 0.
unsigned HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Two characters per byte from the left; an odd last character is a byte of its own.
void ParseHexBytes(const unsigned char* hex, size_t length, unsigned char* bytes)
{
    // "A1F" gives the bytes A1 and 0F. The target needs half the length, rounded up.
    for (size_t i = 0; i < length; i += 2)
        bytes[i / 2] = static_cast<unsigned char>(
            i + 1 < length ? HexValue(hex[i]) << 4 | HexValue(hex[i + 1]) : HexValue(hex[i]));
}

// Makes the 128-bit key from up to 32 hexadecimal characters. A shorter key is filled with zero
// bytes and characters after the 32nd are ignored: "0102030405" gives key[0] = 0x04030201, key[1]
// = 5 and zeros in the rest.
void ParseKey(const char* keyHex, std::uint32_t key[4])
{
    unsigned char bytes[16] = {};
    ParseHexBytes(reinterpret_cast<const unsigned char*>(keyHex), std::min<size_t>(std::strlen(keyHex), 32),
                  bytes);
    for (int i = 0; i < 4; ++i)
        key[i] = LoadLE(bytes + 4 * i);
}

} // namespace

// Constructor and destructor are defined after Pieces because destroying the object held by a
// unique_ptr needs its complete type.
CStringAndFilePro::CStringAndFilePro() = default;
CStringAndFilePro::~CStringAndFilePro() = default;

// Copies the pieces themselves, so a later split in one object does not show in the other.
CStringAndFilePro::CStringAndFilePro(const CStringAndFilePro& other)
    : m_pieces(other.m_pieces ? std::make_unique<Pieces>(*other.m_pieces) : nullptr)
{
}

// The new copy is complete before the old pieces are released, so a failed allocation leaves this
// object as it was.
CStringAndFilePro& CStringAndFilePro::operator=(const CStringAndFilePro& other)
{
    if (this != &other)
        m_pieces = other.m_pieces ? std::make_unique<Pieces>(*other.m_pieces) : nullptr;
    return *this;
}

// Returns 0 only when the bytes decode back to exactly the same text, 1 when an argument, the
// page, the conversion or the room fails, and 4 when the text does not survive the conversion.
// outSize counts bytes, terminator included.
int CStringAndFilePro::ConvertWChar2Char(const wchar_t* text, char* out, int outSize, unsigned int codePage)
{
    if (!text || !out || outSize <= 0)
        return 1;
    const Page page = PageOf(codePage);
    try {
        const std::wstring_view wide(text);
        std::string bytes;
        if (!Encode(wide, page, bytes) || bytes.size() + 1 > static_cast<size_t>(outSize))
            return 1;
        std::memcpy(out, bytes.c_str(), bytes.size() + 1);
        // Two U+FFFD replacement characters in a row, as UTF-8 bytes, count as damaged text. The
        // result is 4, but out keeps the converted bytes, unlike the failed comparison below,
        // which empties it.
        if (bytes.find("\xEF\xBF\xBD\xEF\xBF\xBD") != std::string::npos)
            return 4;
        std::wstring back;
        if (!Decode(bytes, page, back))
            return 1;
        if (back != wide) {
            out[0] = '\0';
            return 4;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

// Returns 0 or 1, without the round-trip comparison of ConvertWChar2Char. outSize counts wide
// characters, terminator included, and out is untouched on failure.
int CStringAndFilePro::ConvertChar2WChar(const char* text, wchar_t* out, int outSize, unsigned int codePage)
{
    if (!text || !out || outSize <= 0)
        return 1;
    try {
        std::wstring wide;
        if (!Decode(text, PageOf(codePage), wide) || wide.size() + 1 > static_cast<size_t>(outSize))
            return 1;
        std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, out);
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

bool CStringAndFilePro::GBK2UTF8(const char* text, char* out, int outSize)
{
    return ConvertNarrow(text, out, outSize, Page::Gbk, Page::Utf8);
}

bool CStringAndFilePro::UTF82GBK(const char* text, char* out, int outSize)
{
    return ConvertNarrow(text, out, outSize, Page::Utf8, Page::Gbk);
}

bool CStringAndFilePro::ConvertACP(const char* text, char* out, int outSize, unsigned int fromCodePage,
                                   unsigned int toCodePage)
{
    return ConvertNarrow(text, out, outSize, PageOf(fromCodePage), PageOf(toCodePage));
}

// Returns the first page in which the text decodes and encodes back to identical bytes, or -1.
// UTF-8 is tried first, so text that fits both pages, plain ASCII for one, is reported as 65001
// and not as 936.
int CStringAndFilePro::CheckACP(const char* text)
{
    if (!text)
        return -1;
    const std::string_view bytes(text);
    for (unsigned int codePage : {kUtf8Page, kGbkPage}) {
        std::wstring wide;
        std::string back;
        if (Decode(bytes, PageOf(codePage), wide) && Encode(wide, PageOf(codePage), back) && back == bytes)
            return static_cast<int>(codePage);
    }
    return -1;
}

// Empty text is not UTF-8 here, and pure ASCII is. Other text must convert to wide and back
// without loss, and both its own bytes and the re-encoded ones must have UTF-8 structure.
bool CStringAndFilePro::is_str_utf8(const char* text)
{
    if (!text || !*text)
        return false;
    if (IsASCII(text))
        return true;
    std::wstring wide;
    std::string back;
    if (!DecodeForTest(text, kUtf8Page, wide) || !EncodeForTest(wide, kUtf8Page, back))
        return false;
    return HasUtf8Structure(text) && HasUtf8Structure(back);
}

// ASCII text returns true here and in is_str_utf8 alike. For other text UTF-8 takes precedence:
// whatever is_str_utf8 accepts is refused here, even if its bytes would also form GBK pairs.
bool CStringAndFilePro::IsGBK(const char* text)
{
    if (!text || !*text)
        return false;
    if (IsASCII(text))
        return true;
    if (is_str_utf8(text))
        return false;
    std::wstring wide;
    if (!DecodeForTest(text, kGbkPage, wide))
        return false;
    // An odd number of wide characters has the original bytes checked; an even number has the
    // re-encoded bytes checked, which also demands a conversion without loss.
    if (wide.size() % 2 == 1)
        return HasGbkStructure(text);
    std::string back;
    return EncodeForTest(wide, kGbkPage, back) && HasGbkStructure(back);
}

// Empty text counts as ASCII, so the two classifiers above reject it before they call this.
bool CStringAndFilePro::IsASCII(const char* text)
{
    if (!text)
        return false;
    for (const char* p = text; *p; ++p) {
        if (static_cast<unsigned char>(*p) & 0x80)
            return false;
    }
    return true;
}

int CStringAndFilePro::GetFileExtensionName(const wchar_t* path, wchar_t* out)
{
    return ExtensionOf(path, out);
}

int CStringAndFilePro::GetFileExtensionName(const char* path, char* out)
{
    return ExtensionOf(path, out);
}

int CStringAndFilePro::CheckFileType(const wchar_t* path)
{
    return FileTypeOf(path);
}

int CStringAndFilePro::CheckFileType(const char* path)
{
    return FileTypeOf(path);
}

bool CStringAndFilePro::CheckPath(const wchar_t* path)
{
    if (!path)
        return false;
    const std::string narrow = platform::WideToUtf8(path);
    return CheckPath(narrow.c_str());
}

// Makes sure the folder for a path exists. An existing directory is accepted as it is; otherwise
// what follows the last separator is dropped and the rest is created with its missing parents.
// "/data/a/b.txt" creates "/data/a", and so does "/data/a/", whereas "/data/a" creates only
// "/data". A path without a separator fails unless it names an existing directory.
bool CStringAndFilePro::CheckPath(const char* path)
{
    namespace fs = std::filesystem;
    if (!path || !*path)
        return false;
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return true;
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return false;
    // The last component is taken for a file name.
    const fs::path folder = slash == 0 ? fs::path("/") : fs::path(p.substr(0, slash));
    if (!fs::exists(folder, ec))
        fs::create_directories(folder, ec);
    // The outcome is judged by looking at the folder, not by what create_directories reported;
    // this also gives false when a regular file has that name.
    return fs::is_directory(folder, ec);
}

bool CStringAndFilePro::IsNumber(const wchar_t* text)
{
    return NumberText(text);
}

bool CStringAndFilePro::IsNumber(const char* text)
{
    return NumberText(text);
}

bool CStringAndFilePro::IsLetters(const wchar_t* text, const wchar_t* allowed)
{
    return LetterText(text, allowed);
}

bool CStringAndFilePro::IsLetters(const char* text, const char* allowed)
{
    return LetterText(text, allowed);
}

// Digests the UTF-8 bytes, so a text that converts cleanly gets the same digest as its UTF-8 form
// in the char overload. out must hold 33 characters.
bool CStringAndFilePro::GetMD5FromString(const wchar_t* text, wchar_t* out)
{
    if (!text || !out)
        return false;
    // Each wide character takes at most 4 bytes; a text that does not convert
    // back unchanged is digested as the empty text.
    std::vector<char> narrow(4 * std::wcslen(text) + 1, '\0');
    // The status can be ignored because the buffer starts zeroed: a conversion that writes nothing
    // leaves the empty text.
    ConvertWChar2Char(text, narrow.data(), static_cast<int>(narrow.size()), kAnsiPage);
    WriteLowerHex(Md5Of(narrow.data()), out);
    return true;
}

bool CStringAndFilePro::GetMD5FromString(const char* text, char* out)
{
    if (!text || !out)
        return false;
    WriteLowerHex(Md5Of(text), out);
    return true;
}

// True only says that both pointers were given. An unreadable or empty file also returns true,
// with an empty string in out, so callers must look at out.
bool CStringAndFilePro::GetMD5FromFile(const wchar_t* path, wchar_t* out)
{
    if (!path || !out)
        return false;
    const QByteArray digest = Md5OfFile(platform::WideToUtf8(path).c_str());
    if (digest.isEmpty())
        out[0] = L'\0';
    else
        WriteLowerHex(digest, out);
    return true;
}

bool CStringAndFilePro::GetMD5FromFile(const char* path, char* out)
{
    if (!path || !out)
        return false;
    const QByteArray digest = Md5OfFile(path);
    if (digest.isEmpty())
        out[0] = '\0';
    else
        WriteLowerHex(digest, out);
    return true;
}

// Encrypts blocks of 8 bytes and writes each as 16 upper-case hexadecimal digits, without a
// terminator. outLength is the room on entry and the number written on success; on failure it and
// out are unchanged. out must not overlap data, because it grows twice as fast as data is read.
bool CStringAndFilePro::EncryptString(const unsigned char* data, unsigned int length, const char* keyHex,
                                      unsigned char* out, unsigned int& outLength)
{
    // Rounded up to whole blocks: 10 bytes need 2 blocks and 32 characters. The 64-bit type keeps
    // lengths near the 32-bit limit from wrapping before the range check.
    const std::uint64_t blocks = (std::uint64_t(length) + 7) / 8;
    const std::uint64_t needed = 16 * blocks;
    if (!keyHex || needed > 0xFFFFFFFFu || outLength < needed)
        return false;
    if (blocks > 0 && (!data || !out))
        return false;
    std::uint32_t key[4];
    ParseKey(keyHex, key);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::uint64_t b = 0; b < blocks; ++b) {
        // A short last block is padded with zero bytes. The original length is not recorded, so
        // DecryptString returns the padding too and the caller has to keep the length if it
        // matters.
        unsigned char block[8] = {};
        const std::uint64_t offset = 8 * b;
        std::memcpy(block, data + offset, static_cast<size_t>(std::min<std::uint64_t>(8, length - offset)));
        std::uint32_t v[2] = {LoadLE(block), LoadLE(block + 4)};
        TeaEncrypt(v, key);
        StoreLE(v[0], block);
        StoreLE(v[1], block + 4);
        unsigned char* hex = out + 16 * b;
        for (int i = 0; i < 8; ++i) {
            hex[2 * i] = static_cast<unsigned char>(kDigits[block[i] >> 4]);
            hex[2 * i + 1] = static_cast<unsigned char>(kDigits[block[i] & 0x0F]);
        }
    }
    outLength = static_cast<unsigned int>(needed);
    return true;
}

// Reverses EncryptString for whole groups of 16 characters and ignores an incomplete group at the
// end: 40 characters give 2 blocks and 16 bytes. outLength works as in EncryptString.
bool CStringAndFilePro::DecryptString(const unsigned char* hexText, unsigned int length, const char* keyHex,
                                      unsigned char* out, unsigned int& outLength)
{
    const unsigned int blocks = length / 16;
    const unsigned int needed = 8 * blocks;
    if (!keyHex || outLength < needed)
        return false;
    if (blocks == 0) {
        outLength = 0;
        return true;
    }
    if (!hexText || !out)
        return false;
    std::uint32_t key[4];
    ParseKey(keyHex, key);
    for (unsigned int b = 0; b < blocks; ++b) {
        unsigned char* block = out + 8 * b;
        // The bytes are parsed straight into the output and decrypted there. Writing never
        // overtakes reading, so out may be the same buffer as hexText.
        ParseHexBytes(hexText + 16 * b, 16, block);
        std::uint32_t v[2] = {LoadLE(block), LoadLE(block + 4)};
        TeaDecrypt(v, key);
        StoreLE(v[0], block);
        StoreLE(v[1], block + 4);
    }
    outLength = needed;
    return true;
}

// Creates the storage on the first split; until then m_pieces is null, which GetSplitedString
// reports as 2.
CStringAndFilePro::Pieces& CStringAndFilePro::Block()
{
    if (!m_pieces)
        m_pieces = std::make_unique<Pieces>();
    return *m_pieces;
}

// Returns the number of pieces. Null or empty text returns 0 without reaching Split, so the pieces
// of an earlier call stay available.
unsigned int CStringAndFilePro::SpliteString(const wchar_t* text, const wchar_t* delimiter)
{
    return text && *text ? Split(text, delimiter, Block().wide) : 0;
}

unsigned int CStringAndFilePro::SpliteString(const char* text, const char* delimiter)
{
    return text && *text ? Split(text, delimiter, Block().narrow) : 0;
}

// Sees only the pieces of the wchar_t SpliteString; the char overload below reads those of the
// char one.
int CStringAndFilePro::GetSplitedString(unsigned int index, wchar_t* buffer, unsigned int& size)
{
    return CopyPiece(m_pieces ? &m_pieces->wide : nullptr, index, buffer, size);
}

int CStringAndFilePro::GetSplitedString(unsigned int index, char* buffer, unsigned int& size)
{
    return CopyPiece(m_pieces ? &m_pieces->narrow : nullptr, index, buffer, size);
}
