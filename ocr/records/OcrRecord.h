#pragma once
// The typed matrix of the classifier: character images, normalised images,
// feature vectors and model matrices, and the records of the template file.
// Every record a function here returns is new and owned by the caller, who
// frees it with FreeRecord.
#include <cstddef>
#include <cstdint>
#include <memory>

// Element types.
enum OcrRecordType : int32_t {
    kRecordBytes = 1,    // unsigned 8-bit: images, tag and name texts
    kRecordInt32 = 2,    // signed 32-bit
    kRecordInt32B = 3,   // signed 32-bit, handled exactly like type 2
    kRecordFloat = 4,    // 32-bit float: what the extractors give
    kRecordDouble = 5,   // 64-bit double: vectors after conversion, models
};

struct OcrRecord {
    int32_t type = 0;
    // rows x cols elements in row-major order; null for a type outside 1-5.
    // Aligned for any element type. Shared, so that the records of a
    // template can lie in the one block the reader read the file into and
    // keep it alive between them.
    std::shared_ptr<unsigned char[]> data;
    int32_t rows = 0;
    int32_t cols = 0;

    size_t Count() const { return static_cast<size_t>(rows) * static_cast<size_t>(cols); }
    template <class T>
    T* As() { return reinterpret_cast<T*>(data.get()); }
    template <class T>
    const T* As() const { return reinterpret_cast<const T*>(data.get()); }
    // Element i read as a double, whatever the type (0 for a type outside 1-5).
    double At(size_t i) const;
};

// Bytes per element: 1, 4, 4, 4, 8; 0 for a type outside 1-5.
size_t RecordElementSize(int type);

// A record with these fields and, for types 1-5, rows x cols zero elements.
// Null when rows or cols is negative or the elements cannot be allocated.
OcrRecord* CreateRecord(int type, int rows, int cols);
// A record whose elements are the given memory, which the record shares
// (the template reader's block of the whole file); null elements for a type
// outside 1-5. Null when rows or cols is negative or the record cannot be
// allocated.
OcrRecord* CreateRecordOver(int type, int rows, int cols, std::shared_ptr<unsigned char[]> elements);
// Frees the record and sets *record null; nothing for a null *record.
void FreeRecord(OcrRecord** record);
// Null for null, else a deep copy (null when it cannot be allocated).
OcrRecord* CloneRecord(const OcrRecord* record);

// Clears the type-1 dst and copies the width x height block at (srcX, srcY)
// of the type-1 src to (dstX, dstY). False, nothing written, when either is
// null or not type 1, or either block is not wholly inside its record.
bool CopyRecordRegion(const OcrRecord* src, int srcX, int srcY, int width, int height, OcrRecord* dst, int dstX,
                      int dstY);
// Replaces *record by a type-5 record of the same shape holding its elements
// converted exactly (a type outside 1-5 gives zeros); a type-5 record stays.
// On allocation failure *record stays as it was.
void ConvertRecordToDouble(OcrRecord** record);
// Gives the record rows rows and rows x cols / rows columns, elements in
// place. False, nothing changed, for rows <= 0 or a count not divisible by it.
bool ReshapeRecord(OcrRecord** record, int rows);
// a x b in double precision as a new type-5 record of a.rows x b.cols; null
// unless both are type 5 and a.cols == b.rows. cv::gemm, except for a
// column b, whose dot products run in 16 partial sums, the same bits on
// every x86-64 processor.
OcrRecord* MultiplyRecords(const OcrRecord* a, const OcrRecord* b);

// Owns a record for the length of a scope.
struct RecordDeleter {
    void operator()(OcrRecord* record) const { FreeRecord(&record); }
};
using RecordPtr = std::unique_ptr<OcrRecord, RecordDeleter>;
