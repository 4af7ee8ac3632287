/*
 * Splits a path once, in the constructor, and can hold one append descriptor on the file it names.
 * The parts are public and are not kept in step afterwards: OpenForAppend uses FullPath and
 * GetFileType uses Extension as they stand at the call. The destructor closes the descriptor.
 */
#include "foundation/PathInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include "foundation/CodePage.h"

CPathInfo::CPathInfo(const std::string& path)
{
    const std::string slashed = ReplaceInString(4, path, "\\", "/");
    const size_t slash = slashed.find_last_of('/');
    // Without a slash all parts stay empty, FullPath included, so OpenForAppend then refuses.
    if (slash == std::string::npos)
        return;
    Folder = slashed.substr(0, slash);
    FileName = slashed.substr(slash + 1);
    const size_t lastDot = FileName.find_last_of('.');
    if (lastDot != std::string::npos) {
        // "C:\x\a.tar.gz" gives Title "a.tar", Extension "gz", Stem "a" and Suffixes "tar.gz"; a
        // name without a dot leaves these four empty.
        const size_t firstDot = FileName.find('.');
        Title = FileName.substr(0, lastDot);
        Extension = FileName.substr(lastDot + 1);
        Stem = FileName.substr(0, firstDot);
        Suffixes = FileName.substr(firstDot + 1);
    }
    FullPath = slashed;
}

CPathInfo::~CPathInfo()
{
    Close();
}

void CPathInfo::Close()
{
    if (m_handle >= 0) {
        close(m_handle);
        m_handle = -1;
    }
}

int CPathInfo::GetFileType() const
{
    if (Extension.empty())
        return -1;
    struct Entry {
        const char* ext;
        int code;
    };
    static const Entry kTypes[] = {
        {"JPG", 0},   {"JPEG", 0},  {"BMP", 1},   {"PNG", 2},   {"GIF", 3},   {"TGA", 4},
        {"RAS", 5},   {"PCX", 6},   {"TIF", 7},   {"TIFF", 7},  {"RAW", 9},   {"PDF", 100},
        {"ASF", 200}, {"AVI", 201}, {"MP4", 202}, {"WMV", 203}, {"TXT", 300}, {"DOC", 400},
        {"DOCX", 400}, {"XLS", 401}, {"XLSX", 401}, {"RAR", 500}, {"ZIP", 500}, {"EXE", 501},
    };
    // The table is in capitals, so "jpg" and "Jpg" both find code 0.
    const std::string ext = ToUpper(Extension);
    for (const Entry& e : kTypes) {
        if (ext == e.ext)
            return e.code;
    }
    return -2;
}

bool CPathInfo::OpenForAppend()
{
    if (m_handle >= 0 || FullPath.empty())
        return false;
    m_handle = open(FullPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    return m_handle >= 0;
}
