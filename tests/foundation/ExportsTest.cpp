/*
 * Reads the program's dynamic symbol table with nm and checks that listed C++ functions and an
 * object are offered to other programs. A helper runs the command, cuts the name out of each line
 * and returns the names as a set, in which both tests look up their lists. Whole demangled
 * signatures are compared, so a changed parameter type or a lost const counts as a missing export.
 * Further exports that are not listed do no harm.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/ToolRun.h"

namespace {

// Demangled names of the functions and objects the program's dynamic symbol
// table offers to other programs.
std::set<std::string> ProgramExports()
{
    // --defined-only drops symbols the program merely imports, which would otherwise pass as
    // exports. Error output is thrown away, so a failing nm shows up as an empty set. The quotes
    // keep a path with spaces in one piece.
    const std::string command = std::string("nm -D -C --defined-only '") + LUMICOR_PROGRAM + "' 2>/dev/null";
    // One constructor or destructor can have several symbols that demangle to the same text; the
    // set folds them together.
    std::set<std::string> names;
    for (const std::string& line : testsupport::CommandLines(command)) {
        // "<address> <type> <name>"
        const size_t first = line.find(' ');
        // The test for npos matters because npos + 1 wraps to 0 and would start the search again
        // at the front of the line.
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        // Everything after the second space is kept, since signatures contain spaces themselves.
        // In "0000000000001234 T fnRandomEx()" the spaces are at 16 and 18, so the name starts at
        // 19.
        if (second != std::string::npos)
            names.insert(line.substr(second + 1));
    }
    return names;
}

} // namespace

TEST(ProgramExports, StringAndFileUtilities)
{
    const std::set<std::string> names = ProgramExports();
    // Stopping here gives one clear message instead of a failure for each name in the list.
    ASSERT_FALSE(names.empty()) << "no dynamic symbols read from " << LUMICOR_PROGRAM;
    // Entries must follow the demangler's spelling, such as "char const*". EncryptString and
    // DecryptString are each written as two adjacent literals that join into one name, so no comma
    // may go between the halves.
    const char* const expected[] = {
        "CStringAndFilePro::CStringAndFilePro()",
        "CStringAndFilePro::CStringAndFilePro(CStringAndFilePro const&)",
        "CStringAndFilePro::~CStringAndFilePro()",
        "CStringAndFilePro::operator=(CStringAndFilePro const&)",
        "CStringAndFilePro::ConvertWChar2Char(wchar_t const*, char*, int, unsigned int)",
        "CStringAndFilePro::ConvertChar2WChar(char const*, wchar_t*, int, unsigned int)",
        "CStringAndFilePro::GBK2UTF8(char const*, char*, int)",
        "CStringAndFilePro::UTF82GBK(char const*, char*, int)",
        "CStringAndFilePro::ConvertACP(char const*, char*, int, unsigned int, unsigned int)",
        "CStringAndFilePro::CheckACP(char const*)",
        "CStringAndFilePro::is_str_utf8(char const*)",
        "CStringAndFilePro::IsGBK(char const*)",
        "CStringAndFilePro::IsASCII(char const*)",
        "CStringAndFilePro::GetFileExtensionName(wchar_t const*, wchar_t*)",
        "CStringAndFilePro::GetFileExtensionName(char const*, char*)",
        "CStringAndFilePro::CheckFileType(wchar_t const*)",
        "CStringAndFilePro::CheckFileType(char const*)",
        "CStringAndFilePro::CheckPath(wchar_t const*)",
        "CStringAndFilePro::CheckPath(char const*)",
        "CStringAndFilePro::IsNumber(wchar_t const*)",
        "CStringAndFilePro::IsNumber(char const*)",
        "CStringAndFilePro::IsLetters(wchar_t const*, wchar_t const*)",
        "CStringAndFilePro::IsLetters(char const*, char const*)",
        "CStringAndFilePro::GetMD5FromString(wchar_t const*, wchar_t*)",
        "CStringAndFilePro::GetMD5FromString(char const*, char*)",
        "CStringAndFilePro::GetMD5FromFile(wchar_t const*, wchar_t*)",
        "CStringAndFilePro::GetMD5FromFile(char const*, char*)",
        "CStringAndFilePro::EncryptString(unsigned char const*, unsigned int, char const*, unsigned char*, "
        "unsigned int&)",
        "CStringAndFilePro::DecryptString(unsigned char const*, unsigned int, char const*, unsigned char*, "
        "unsigned int&)",
        "CStringAndFilePro::SpliteString(wchar_t const*, wchar_t const*)",
        "CStringAndFilePro::SpliteString(char const*, char const*)",
        "CStringAndFilePro::GetSplitedString(unsigned int, wchar_t*, unsigned int&)",
        "CStringAndFilePro::GetSplitedString(unsigned int, char*, unsigned int&)",
    };
    for (const char* name : expected)
        EXPECT_TRUE(names.count(name)) << "not exported: " << name;
}

TEST(ProgramExports, RandomNumbersAndStrings)
{
    const std::set<std::string> names = ProgramExports();
    // nRandomEx has no parameter list because it is a variable. The char and wchar_t forms of
    // MakeRandomString are separate symbols and need an entry each.
    const char* const expected[] = {
        "fnRandomEx()",
        "nRandomEx",
        "CRandomEx::CRandomEx()",
        "CRandomEx::operator=(CRandomEx const&)",
        "CRandomEx::MakeRandomIntNumber(int, int, int&)",
        "CRandomEx::MakeRandomDoubleNumber(int, double&, double, double)",
        "CRandomEx::MakeRandomChar(CRandomEx::RANDOM_STRING_TYPE, char&)",
        "CRandomEx::MakeRandomString(int, CRandomEx::RANDOM_STRING_TYPE, char*, bool)",
        "CRandomEx::MakeRandomString(int, CRandomEx::RANDOM_STRING_TYPE, wchar_t*, bool)",
    };
    for (const char* name : expected)
        EXPECT_TRUE(names.count(name)) << "not exported: " << name;
}
