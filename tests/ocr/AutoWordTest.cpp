// The Word document read back as a reader sees it: the package through
// libzip, document.xml through Qt's XML reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QXmlStreamReader>
#include <zip.h>

#include "ocr/AutoWord.h"
#include "support/TempDir.h"
#include "tests/ocr/ZipEntry.h"

namespace {

// What the tests need to know of one paragraph, gathered over all its runs: bold is set if a bold
// element occurs anywhere in it, the last font element decides the font, and the texts are joined.
struct Paragraph {
    bool bold = false;
    QString eastAsiaFont;
    QString text;
};

// The defaults describe a failed read: a package that cannot be opened comes back with no entries
// and wellFormed false, so the caller's checks fail without a separate error code.
struct Package {
    std::vector<std::string> entries;
    std::vector<Paragraph> paragraphs;
    bool wellFormed = false;
};

// Reads the file in two passes: libzip lists the entry names in archive order, then the document's
// XML is streamed once, and each element found is credited to the paragraph begun last.
Package ReadPackage(const std::string& path)
{
    Package package;
    int error = 0;
    // The consistency flag makes libzip compare the archive's headers and refuse a file that a
    // lenient reader might still open.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return package;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        package.entries.push_back(zip_get_name(archive, zip_uint64_t(i), 0));
    zip_close(archive);
    const std::string xml = ocrtest::ReadZipEntry(path, "word/document.xml");

    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    const QString w = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    while (!reader.atEnd()) {
        reader.readNext();
        // Comparing the namespace as well as the local name keeps elements of other vocabularies
        // from being taken for paragraphs or text.
        if (!reader.isStartElement() || reader.namespaceUri() != w)
            continue;
        const auto name = reader.name();
        // A paragraph is added at its start tag, so the elements that follow can be written to
        // back().
        if (name == QLatin1String("p"))
            package.paragraphs.emplace_back();
        else if (package.paragraphs.empty())
            continue;  // nothing outside a paragraph is looked at
        else if (name == QLatin1String("b"))
            package.paragraphs.back().bold = true;
        else if (name == QLatin1String("rFonts"))
            package.paragraphs.back().eastAsiaFont = reader.attributes().value(w, QStringLiteral("eastAsia")).toString();
        else if (name == QLatin1String("t"))
            package.paragraphs.back().text += reader.readElementText();
    }
    package.wellFormed = !reader.hasError();
    return package;
}

} // namespace

TEST(AutoWord, WritesOneBoldParagraphPerLineThenAnEmptyOne)
{
    // The text goes in as GBK bytes, and lines lists the paragraphs expected from it, without the
    // empty one that closes the document.
    struct Case {
        const char* name;
        std::string gbk;
        std::vector<QString> lines;
    };
    // CR LF counts as a single break: the first case gives two lines, not three. In the second,
    // "b" loses the two control characters after it while the tab after "c" survives. Empty text
    // still makes one bold, empty line, so that document has two paragraphs.
    const Case cases[] = {
        // "中文" + six spaces + markup characters, then "第二行" on the next line.
        {"Chinese, six spaces and markup over two lines",
         "\xD6\xD0\xCE\xC4      <a & \"b\" 'c'>\r\n\xB5\xDA\xB6\xFE\xD0\xD0",
         {QStringLiteral(u"中文      <a & \"b\" 'c'>"), QStringLiteral(u"第二行")}},
        {"lone CR and LF break lines too; control characters dropped", "a\rb\x01\x1F\nc\t", {"a", "b", "c\t"}},
        {"empty text", "", {""}},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        CAutoWord word;
        // The cases share one file name, so from the second on, the document has to replace the
        // one before it.
        word.SetPath(dir.file("page.docx"));
        word.SetText(c.gbk);
        ASSERT_EQ(word.CreateDocument(), 0) << c.name;
        const Package package = ReadPackage(dir.file("page.docx"));
        EXPECT_TRUE(package.wellFormed) << c.name;
        // The comparison covers order as well as names: the content types come first, and no
        // further entry may appear.
        EXPECT_EQ(package.entries,
                  (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml"}))
            << c.name;
        // Fatal on purpose, since the loop below indexes paragraphs by line number and would run
        // past the end if some were missing.
        ASSERT_EQ(package.paragraphs.size(), c.lines.size() + 1) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const Paragraph& p = package.paragraphs[i];
            EXPECT_EQ(p.text, c.lines[i]) << c.name << " line " << i;
            EXPECT_TRUE(p.bold) << c.name << " line " << i;
            EXPECT_EQ(p.eastAsiaFont, QString::fromUtf8(kWordEastAsiaFont)) << c.name;
        }
        const Paragraph& last = package.paragraphs.back();
        // The closing paragraph differs from a blank line of text by not being bold.
        EXPECT_TRUE(last.text.isEmpty() && !last.bold) << c.name;
    }
}

TEST(AutoWord, AFailedWriteLeavesNoFile)
{
    testsupport::TempDir dir;
    // Occupying the target name with a folder makes the write fail even where the user may write
    // to the directory.
    std::filesystem::create_directory(dir.file("taken.docx"));
    testsupport::WriteFileBytes(dir.file("blocker"), "a file, not a folder");
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"a folder has the name", dir.file("taken.docx")},
        {"the folder is a regular file", dir.file("blocker/page.docx")},
        {"no path", ""},
    };
    for (const Case& c : cases) {
        CAutoWord word;
        word.SetPath(c.path);
        word.SetText("text");
        // CreateDocument answers 1 on failure and 0 on success, so its result must not be read as
        // a boolean success.
        EXPECT_EQ(word.CreateDocument(), 1) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken.docx")));
    // The count below looks only at the top level, so anything left inside this folder has to be
    // ruled out here.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("taken.docx")));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("blocker")), "a file, not a folder");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // The two are the folder and the blocker file made at the start of the test.
    EXPECT_EQ(files, 2u);  // no temporary file left beside them
}
