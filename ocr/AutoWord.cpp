/*
 * Turns GBK text into a .docx in three steps: SetText converts it to UTF-8, WordDocumentXml wraps
 * each line in a paragraph, and BuildPackage zips that with two fixed parts in memory.
 * CreateDocument runs the last two steps and hands the finished bytes to the atomic writer, so
 * nothing touches the disk until the package is complete. The path and text must be set before
 * that call.
 */
#include "ocr/AutoWord.h"

#include <cstdio>
#include <vector>

#include <zip.h>

#include "foundation/StringAndFilePro.h"
#include "platform/AtomicFile.h"

namespace {

// Gives each part its content type, by extension or by name. The override must match the name
// under which BuildPackage stores the document.
constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\""
    " ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

// Leads a reader from the package root to the main document; the target must likewise match the
// stored entry's name.
constexpr const char* kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\""
    " Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\""
    " Target=\"word/document.xml\"/>"
    "</Relationships>";

// Length of the UTF-8 sequence starting at s[i] and its code point; 0 for a
// byte that starts no valid sequence.
size_t DecodeUtf8(const std::string& s, size_t i, char32_t& code)
{
    // Read as unsigned, because a plain char above 0x7F may be negative and would upset the
    // comparisons below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    size_t length = 0;
    if (b < 0x80) {
        code = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        length = 2;
        code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3;
        code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4;
        code = b & 0x07;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
    // is refused.
    if (i + length > s.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length, this refuses overlong forms: C0 80 decodes to 0, below the 0x80 a
    // two-byte sequence must reach. The upper limit catches lead bytes F5 to F7, which pass the
    // mask above. On refusal code may hold a partial value, so callers must test the length first.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool AllowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void AppendEscaped(std::string& xml, const std::string& line)
{
    for (size_t i = 0; i < line.size();) {
        char32_t code = 0;
        const size_t length = DecodeUtf8(line, i, code);
        if (length == 0) {  // not UTF-8: dropped like a forbidden character
            // Skips one byte only, so valid characters after a broken lead byte survive: E4 41 42
            // yields "AB".
            ++i;
            continue;
        }
        switch (code) {
        case '&': xml += "&amp;"; break;
        case '<': xml += "&lt;"; break;
        case '>': xml += "&gt;"; break;
        case '"': xml += "&quot;"; break;
        case '\'': xml += "&apos;"; break;
        default:
            // The original bytes are copied, since a valid sequence needs no encoding again.
            if (AllowedInXml(code))
                xml.append(line, i, length);
        }
        i += length;
    }
}

std::vector<std::string> SplitLines(const std::string& text)
{
    // Starts with one empty line, so empty text gives one line and a final break adds an empty
    // one: "a\r\nb\r" gives "a", "b" and "". Splitting by byte cannot cut a character, as UTF-8
    // uses no byte below 0x80 inside a longer sequence.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// The package's bytes, built in memory so the file is written in one piece.
bool BuildPackage(const std::string& documentXml, std::string& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return false;
    // An opened archive takes over one reference and gives it up when closed; this second one
    // keeps the buffer alive until the final free.
    zip_source_keep(buffer);  // read back after the archive is closed
    bool ok = false;
    if (zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error)) {
        // [Content_Types].xml first: readers of the package look for it there.
        const std::pair<const char*, const std::string> entries[] = {
            {"[Content_Types].xml", kContentTypes},
            {"_rels/.rels", kPackageRels},
            {"word/document.xml", documentXml},
        };
        ok = true;
        for (const auto& [name, content] : entries) {
            zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
            if (!source || zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
                // zip_file_add takes the source over only on success; after a failure it still
                // belongs to this function.
                zip_source_free(source);
                ok = false;
                break;
            }
        }
        if (ok)
            ok = zip_close(archive) == 0;
        else
            zip_discard(archive);
    } else {
        zip_source_free(buffer);  // the reference the archive would have taken
    }
    if (ok) {
        zip_stat_t stat;
        ok = zip_source_open(buffer) == 0;
        if (ok) {
            zip_stat_init(&stat);
            // The size field means something only when its valid bit is set.
            ok = zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE);
            if (ok) {
                bytes.resize(stat.size);
                // A short read counts as failure, so a truncated package is never reported as
                // complete.
                ok = zip_source_read(buffer, bytes.data(), stat.size) == zip_int64_t(stat.size);
            }
            zip_source_close(buffer);
        }
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return ok;
}

} // namespace

std::string WordDocumentXml(const std::string& utf8Text)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (const std::string& line : SplitLines(utf8Text)) {
        xml += "<w:p><w:r><w:rPr><w:rFonts w:eastAsia=\"";
        // Inserted without escaping, so the font name must contain no markup characters.
        xml += kWordEastAsiaFont;
        // The hint picks the East-Asian face for characters that several scripts share, and
        // xml:space keeps spaces at the ends of a line.
        xml += "\" w:hint=\"eastAsia\"/><w:b/><w:lang w:eastAsia=\"zh-CN\"/></w:rPr>"
               "<w:t xml:space=\"preserve\">";
        AppendEscaped(xml, line);
        xml += "</w:t></w:r></w:p>";
    }
    xml += "<w:p/></w:body></w:document>";  // the paragraph after the text
    return xml;
}

CAutoWord::~CAutoWord()
{
    Quit();
}

void CAutoWord::SetText(const std::string& gbkText)
{
    // A GBK character takes at most one and a half times its bytes in UTF-8.
    std::vector<char> utf8(gbkText.size() * 2 + 4);
    // The converter gets no source length, so the text ends at its first zero byte. The extra 4
    // bytes keep the buffer non-empty for empty text.
    if (CStringAndFilePro::GBK2UTF8(gbkText.c_str(), utf8.data(), int(utf8.size())))
        m_text = utf8.data();
    else
        m_text.clear();
}

int CAutoWord::CreateDocument()
{
    std::string bytes;
    // An empty path is refused before any packing. Empty text is accepted and gives a document of
    // two empty paragraphs.
    if (m_path.empty() || !BuildPackage(WordDocumentXml(m_text), bytes)) {
        std::printf("The document package could not be made\n");
        return 1;
    }
    if (!platform::WriteFileAtomically(m_path, bytes)) {
        std::printf("The document could not be written to %s\n", m_path.c_str());
        return 1;
    }
    return 0;
}
