#pragma once
// The template file format: records laid end to end without header, trailer
// or padding, each rows, cols and type as little-endian int32, then
// rows x cols elements of the type (1: uint8, 2 and 3: int32, 4: float,
// 5: double), little-endian; no elements for a type outside 1-5.
//
// A template is outside input. The reader knows the file's length from Open
// and refuses, before it allocates anything, a record with negative rows or
// cols, a payload beyond the rest of the file, or a type outside 1-5 with
// more than one element; a header cut short is refused too. Only no byte left
// is the end of the file.
//
// The reader reads the whole file at Open with one read into one block; each
// record's elements are moved down within the block to the nearest multiple
// of 8 (over its own header, already read) and the record shares the block.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "ocr/records/FileOperator.h"

class CCmmFileOperatorImp : public CFileOperator {
public:
    CCmmFileOperatorImp() = default;
    ~CCmmFileOperatorImp() override;  // closes whichever stream is open
    CCmmFileOperatorImp(const CCmmFileOperatorImp&) = delete;
    CCmmFileOperatorImp& operator=(const CCmmFileOperatorImp&) = delete;

    int OpenWithMode(std::string path, const char* mode) override;
    int Open(std::string path, bool write) override;
    OcrRecord* ReadRecord() override;
    int WriteRecord(const OcrRecord* record) override;
    // 0; 1 when the write stream's last bytes could not be written.
    int Close() override;
    int WriteString(const char* text) override;
    const std::string& ReadError() const override { return m_error; }
    std::string RecordPlace() const override;

private:
    OcrRecord* Refuse(const std::string& reason);

    FILE* m_write = nullptr;
    bool m_reading = false;
    std::shared_ptr<unsigned char[]> m_file;  // the whole file being read
    uint64_t m_size = 0;        // of the file being read
    uint64_t m_offset = 0;      // where the next record starts
    uint64_t m_lastOffset = 0;  // where the last record read started
    long m_records = 0;         // records read so far
    std::string m_error;
};
