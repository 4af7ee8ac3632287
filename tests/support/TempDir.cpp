/*
 * Helpers for tests that touch the disk or the environment. The two guard classes change the
 * outside world in their constructors and put it back in their destructors, while the free
 * functions handle whole files and folder listings as plain strings.
 */
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testsupport {

TempDir::TempDir()
{
    // mkdtemp overwrites the six X in place, so the template must be a writable string, which then
    // holds the real folder name.
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumicor-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

EnvGuard::EnvGuard(const char* name, const char* value) : m_name(name)
{
    // The old value is copied before setenv, which may invalidate getenv's pointer. m_hadOld tells
    // a variable set to empty from one not set.
    if (const char* old = std::getenv(name)) {
        m_hadOld = true;
        m_old = old;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

EnvGuard::~EnvGuard()
{
    if (m_hadOld)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order; sorting makes listings comparable.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names)
        out += n + "\n";
    return out;
}

} // namespace testsupport
