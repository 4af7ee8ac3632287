#pragma once
// Writing a file so that its name only ever shows a whole file: the data goes
// to a fresh file beside the target and is renamed over it when the write
// worked. A failed write leaves an older file of that name as it was.
#include <string>

#include "platform/TempSiblingFile.h"

class CReplacingFile {
public:
    explicit CReplacingFile(std::string target);
    ~CReplacingFile(); // removes a written file that was never committed
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Creates the temporary file (same folder, same extension, so writers that
    // choose a format by extension still work). False when the folder is
    // missing or not writable, with errno saying why. A target that exists
    // and is not a regular file (a device such as /dev/full, a pipe) is
    // written in place instead.
    bool Create();
    // Where the writer writes: the temporary file, or the target itself.
    const std::string& WritePath() const { return m_writePath; }
    const std::string& Target() const { return m_target; }
    // Flushes the written file to disk and puts it in place of the target.
    // False when that fails, with errno saying why; the target then stays
    // as it was.
    bool Commit();
    // Throws the written file away; the target stays as it was.
    void Discard();

private:
    std::string m_target;
    std::string m_writePath;
    platform::tempsibling::Target m_resolved; // the file renamed over: a link's destination
    bool m_inPlace = false;
    bool m_pending = false;
};
