#pragma once
#include <string>

// A path split into its parts, with an append handle on the file it names.
class CPathInfo {
public:
    explicit CPathInfo(const std::string& path);
    ~CPathInfo();
    CPathInfo(const CPathInfo&) = delete;
    CPathInfo& operator=(const CPathInfo&) = delete;

    // The type code of Extension (-1 none, 0 jpg/jpeg, 1 bmp, ..., -2 unknown).
    int GetFileType() const;
    // Opens FullPath for appending (binary, write-only, created when missing).
    // False when already open or when the open fails.
    bool OpenForAppend();
    int Handle() const { return m_handle; }
    void Close();

    std::string FullPath;   // backslashes turned into slashes
    std::string Folder;     // before the last slash
    std::string FileName;   // after the last slash
    std::string Stem;       // file name before its first dot
    std::string Title;      // file name before its last dot
    std::string Extension;  // file name after its last dot
    std::string Suffixes;   // file name after its first dot

private:
    int m_handle = -1;
};
