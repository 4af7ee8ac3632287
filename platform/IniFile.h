#pragma once
// INI files of sections and "key=value" lines, read and written the way the
// settings of the program expect:
// - section and key names are matched without regard to letter case (the
//   first match counts);
// - a missing file, section or key reads as an empty value;
// - a value comes back without the blanks around it and without one pair of
//   matching quotes ("..." or '...') around it, and at most 259 characters
//   of it;
// - a value written with blanks at either end, or starting and ending with a
//   quote, is put inside one pair of double quotes, so it reads back as set;
// - writing a key replaces its line where it stands, or adds the key after
//   the last line of its section, or adds the section with the key at the end
//   of the file;
// - every other line (comments, blank lines, unknown text) is kept as it is,
//   and so is each line's own line end (a stray carriage return before it
//   too) and a leading UTF-8 byte-order mark; new lines take the first
//   line's line end.
// Text is UTF-8. A save builds the whole file in memory, writes it to a
// temporary file beside the target and renames it over the target, so a
// failure leaves the old file as it was.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"

namespace platform {

class IniFile {
public:
    static constexpr std::size_t kMaxValueLength = 259;

    // Reads the file into memory. A missing file gives an empty document and
    // true; a file that exists but cannot be read gives an empty document and
    // false.
    bool Load(const std::string& path);
    // Replaces the document with the given text.
    void Parse(std::string_view text);

    std::wstring Get(std::wstring_view section, std::wstring_view key) const;

    // Changes the document in memory. Refuses (false, nothing changed) an
    // empty section or key, a section holding ']', a key holding '=' or
    // starting with '[' or ';', and any line break in section, key or value,
    // since each would change the file's structure.
    bool Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);

    // The file's bytes as Save would write them.
    std::string Text() const;
    bool Save(const std::string& path) const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string raw;     // without its line end
        bool crlf = false;   // its line end was "\r\n"
        Kind kind = Kind::Other;
        std::wstring name;   // case-folded section or key name
    };

    // Index of the first line of the section (its header), or npos.
    std::size_t FindSection(const std::wstring& foldedSection) const;
    // One past the last line that belongs to the section starting at header.
    std::size_t SectionEnd(std::size_t header) const;

    std::vector<Line> m_lines;
    bool m_bom = false;
    bool m_crlf = false;
};

// One read of a file, as IniFile::Get gives it.
std::wstring ReadIniValue(const std::string& path, std::wstring_view section, std::wstring_view key);
// One read-change-save of a file; false when the value is refused or the save fails.
bool WriteIniValue(const std::string& path, std::wstring_view section, std::wstring_view key,
                   std::wstring_view value);


} // namespace platform
