/*
 * Keeps a document as a list of lines: Parse stores each line's raw text and tags it as section,
 * key or other, with a case-folded name for lookups. Get and Set find the section's header, then
 * scan up to the next one; Set swaps or inserts a line. Text joins the raw lines again, so text
 * that was not understood survives a save.
 */
#include "platform/IniFile.h"

#include <QChar>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TextCodec.h"

namespace platform {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds one character to one character, so the length stays the same and a sharp s does not become
// "ss".
std::wstring Fold(std::wstring_view s)
{
    std::wstring out;
    out.reserve(s.size());
    for (wchar_t c : s)
        out.push_back(static_cast<wchar_t>(QChar::toCaseFolded(static_cast<char32_t>(c))));
    return out;
}

std::wstring FoldUtf8(std::string_view s)
{
    return Fold(Utf8ToWide(s));
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// The reader drops blanks around a value and one pair of quotes, so a value
// that has either goes inside one pair of double quotes to read back as set.
std::string QuotedIfNeeded(std::string value)
{
    const bool blankEnds = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    // A value "a" that includes its quotes is written as ""a"", and Get takes off the outer pair.
    // A lone quote character needs no wrapping, since Get strips quotes from two characters up.
    const bool quoted = value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
    return blankEnds || quoted ? "\"" + value + "\"" : value;
}

bool HasLineBreak(std::wstring_view s)
{
    return s.find_first_of(L"\r\n") != std::wstring_view::npos;
}


bool ReadAll(const std::string& path, std::string& out, bool& missing)
{
    out.clear();
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means a part of the folder path is a file, so the target cannot exist either.
        // Other errors, such as a denied permission, leave missing false.
        missing = errno == ENOENT || errno == ENOTDIR;
        return false;
    }
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace

bool IniFile::Load(const std::string& path)
{
    std::string text;
    bool missing = false;
    // An empty path never reaches ReadAll, so missing stays false and the load counts as failed.
    if (path.empty() || !ReadAll(path, text, missing)) {
        Parse({});
        return missing;
    }
    Parse(text);
    return true;
}

void IniFile::Parse(std::string_view text)
{
    m_lines.clear();
    m_bom = text.substr(0, kBom.size()) == kBom;
    // Taken off before parsing, or a header on the first line would not start with '[' and would
    // not be recognised.
    if (m_bom)
        text.remove_prefix(kBom.size());
    m_crlf = false;
    bool first = true;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Only the carriage return of this line's own "\r\n" is its line end;
        // any before it is data and stays.
        const bool crlf = nl != std::string_view::npos && !raw.empty() && raw.back() == '\r';
        if (crlf)
            raw.remove_suffix(1);
        if (first)
            m_crlf = crlf;
        first = false;

        Line line;
        line.crlf = crlf;
        line.raw = std::string(raw);
        std::string_view t = TrimBlanks(raw);
        if (!t.empty() && t.front() == '[') {
            std::string_view name = t.substr(1);
            // With no ']' the rest of the line is the name, so "[Main" also opens a section.
            name = TrimBlanks(name.substr(0, name.find(']')));
            line.kind = Kind::Section;
            line.name = FoldUtf8(name);
        } else if (!t.empty() && t.front() != ';' && t.find('=') != std::string_view::npos) {
            line.kind = Kind::Key;
            line.name = FoldUtf8(TrimBlanks(t.substr(0, t.find('='))));
        }
        m_lines.push_back(std::move(line));
    }
}

std::size_t IniFile::FindSection(const std::wstring& foldedSection) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Kind::Section && m_lines[i].name == foldedSection)
            return i;
    return std::string::npos;
}

// Any header ends the section, even one that repeats its name, so keys under the repeat are not
// reached through the first.
std::size_t IniFile::SectionEnd(std::size_t header) const
{
    size_t i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

std::wstring IniFile::Get(std::wstring_view section, std::wstring_view key) const
{
    size_t header = FindSection(Fold(section));
    if (header == std::string::npos)
        return {};
    const std::wstring foldedKey = Fold(key);
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.kind != Kind::Key || line.name != foldedKey)
            continue;
        // The first '=' splits the line, as in Parse, so a value may hold more of them: "a=b=c"
        // gives "b=c".
        std::string_view v = TrimBlanks(std::string_view(line.raw).substr(line.raw.find('=') + 1));
        // Blanks inside the quotes stay, which is what lets QuotedIfNeeded preserve them.
        if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        std::wstring value = Utf8ToWide(v);
        // Cut after decoding, so the limit counts characters, not bytes, and no UTF-8 sequence is
        // split.
        if (value.size() > kMaxValueLength)
            value.resize(kMaxValueLength);
        return value;
    }
    return {};
}

bool IniFile::Set(std::wstring_view section, std::wstring_view key, std::wstring_view value)
{
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        return false;
    if (section.find(L']') != std::wstring_view::npos || key.find(L'=') != std::wstring_view::npos)
        return false;
    // Blanks around a name are not part of it when the file is read back.
    const std::string keyText = WideToUtf8(key);
    // The first character is tested after trimming, because a key " [x" would be read back as a
    // section header.
    const std::string_view trimmedKey = TrimBlanks(keyText);
    if (trimmedKey.empty() || trimmedKey.front() == '[' || trimmedKey.front() == ';')
        return false;
    const std::string sectionUtf8 = WideToUtf8(section);
    const std::string sectionText(TrimBlanks(sectionUtf8));
    if (sectionText.empty())
        return false;

    Line entry;
    entry.raw = std::string(trimmedKey) + "=" + QuotedIfNeeded(WideToUtf8(value));
    entry.crlf = m_crlf;
    entry.kind = Kind::Key;
    entry.name = FoldUtf8(trimmedKey);

    size_t header = FindSection(FoldUtf8(sectionText));
    if (header == std::string::npos) {
        Line head;
        head.raw = "[" + sectionText + "]";
        head.crlf = m_crlf;
        head.kind = Kind::Section;
        head.name = FoldUtf8(sectionText);
        m_lines.push_back(std::move(head));
        m_lines.push_back(std::move(entry));
        return true;
    }
    const size_t end = SectionEnd(header);
    // A new key goes after the last line with text, so blank lines before the next section stay
    // there: with the header at 0, a key at 1 and a blank at 2, it is inserted at 2.
    size_t lastFilled = header;
    for (size_t i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key && m_lines[i].name == entry.name) {
            // The old line's line end is kept, but its key takes the caller's spelling and blanks
            // around '=' go.
            entry.crlf = m_lines[i].crlf;
            m_lines[i] = std::move(entry);
            return true;
        }
        if (!TrimBlanks(m_lines[i].raw).empty())
            lastFilled = i;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1), std::move(entry));
    return true;
}

std::string IniFile::Text() const
{
    std::string out;
    if (m_bom)
        out += kBom;
    for (const Line& line : m_lines) {
        out += line.raw;
        // A last line that was read without a line end gets "\n" here.
        out += line.crlf ? "\r\n" : "\n";
    }
    return out;
}

bool IniFile::Save(const std::string& path) const
{
    return WriteFileAtomically(path, Text());
}

std::wstring ReadIniValue(const std::string& path, std::wstring_view section, std::wstring_view key)
{
    IniFile ini;
    // The result is not needed: after a failed load the document is empty, so Get gives an empty
    // value.
    ini.Load(path);
    return ini.Get(section, key);
}

bool WriteIniValue(const std::string& path, std::wstring_view section, std::wstring_view key,
                   std::wstring_view value)
{
    IniFile ini;
    // Going on after a failed read would save a document holding just the new key over the
    // existing file.
    if (!ini.Load(path))
        return false;
    return ini.Set(section, key, value) && ini.Save(path);
}

} // namespace platform
