#pragma once
// The template file reader and writer, made by name through
// CreateFileOperator ("Cmm"). One operator is opened once, read or written
// from start to end, closed and destroyed; there is no rewind.
#include <string>

#include "ocr/records/OcrRecord.h"

class CFileOperator {
public:
    virtual ~CFileOperator() = default;
    // Opens path (UTF-8) with an fopen mode into the write stream. 0, or 1
    // when it fails or a stream is already open.
    virtual int OpenWithMode(std::string path, const char* mode) = 0;
    // Opens path for writing ("wb") or reading ("rb"). 0, or 1 when it fails
    // or a stream is already open.
    virtual int Open(std::string path, bool write) = 0;
    // The next record, owned by the caller; null at the end of the file or
    // when the record is cut short or refused: ReadError() tells which.
    virtual OcrRecord* ReadRecord() = 0;
    // 0, or 1 without a write stream or when anything was written short.
    virtual int WriteRecord(const OcrRecord* record) = 0;
    // Closes both streams; 0.
    virtual int Close() = 0;
    // Writes text (without its zero) as a one-row type-1 record: the result of
    // WriteRecord. The base writes nothing and returns 1.
    virtual int WriteString(const char* text);

    // Why the last ReadRecord gave null, with the record's number and offset
    // ("record 7 at byte 9132: 67108864 payload bytes, 4012 left"); empty
    // after a record and at the clean end of the file (no byte left).
    virtual const std::string& ReadError() const = 0;
    // "record N at byte O" of the last record ReadRecord returned (N counted
    // from 1), for a loader's own refusals of that record.
    virtual std::string RecordPlace() const = 0;
};
