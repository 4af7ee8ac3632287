// Records in memory and in the template file.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/resource.h>

#include "ocr/OCREngine.h"
#include "ocr/records/CmmFileOperatorImp.h"
#include "support/TempDir.h"
#include "tests/ocr/OcrTestSupport.h"

using ocrtest::MakeRecord;
using ocrtest::Values;

namespace {

// The twelve header bytes that start each record in the file: rows, cols and type as three int32
// in the machine's own byte order. The length is passed explicitly because most of these bytes are
// zero, and a string built from the pointer alone would end at the first of them.
std::string Header(int32_t rows, int32_t cols, int32_t type)
{
    const int32_t h[3] = {rows, cols, type};
    return std::string(reinterpret_cast<const char*>(h), sizeof h);
}

} // namespace

TEST(OcrRecord, AllFiveTypesRoundTripThroughTheFile)
{
    testsupport::TempDir dir;
    // Filled by push_back, since a braced list would have to copy its elements and a RecordPtr is
    // the sole owner of its record.
    const std::vector<RecordPtr> records = [] {
        std::vector<RecordPtr> v;
        v.push_back(MakeRecord(kRecordBytes, 2, 3, {0, 1, 127, 128, 200, 255}));
        v.push_back(MakeRecord(kRecordInt32, 1, 3, {-1, 2147483647, -2147483648.0}));
        v.push_back(MakeRecord(kRecordInt32B, 3, 1, {7, -7, 0}));
        v.push_back(MakeRecord(kRecordFloat, 1, 2, {0.1, -3.5e38}));
        v.push_back(MakeRecord(kRecordDouble, 2, 2, {1e-300, -2.5, 0.1, 1e300}));
        v.push_back(MakeRecord(kRecordBytes, 0, 5));  // no elements
        v.push_back(MakeRecord(7, 1, 1));             // unknown type, no data
        return v;
    }();
    {
        // The inner scopes end the writer before the file is read, and the reader before its
        // records are compared.
        CCmmFileOperatorImp out;
        ASSERT_EQ(out.Open(dir.file("t.tpl"), true), 0);
        EXPECT_EQ(out.Open(dir.file("t.tpl"), true), 1) << "a second open fails";
        for (const RecordPtr& r : records)
            EXPECT_EQ(out.WriteRecord(r.get()), 0);
        // The string becomes a record of its own, which is why the loop below reads one more than
        // records holds.
        EXPECT_EQ(out.WriteString("-F"), 0);
        EXPECT_EQ(out.Close(), 0);
    }
    // The records share the block the reader read the file into and outlive
    // the reader; every one's elements are aligned for a double although
    // the six bytes of the first put the rest off in the file.
    std::vector<RecordPtr> read;
    {
        CCmmFileOperatorImp in;
        ASSERT_EQ(in.Open(dir.file("t.tpl"), false), 0);
        for (size_t i = 0; i <= records.size(); ++i) {
            read.emplace_back(in.ReadRecord());
            ASSERT_TRUE(read.back()) << in.ReadError();
        }
        // A null record alone does not tell the end from a failure: only the empty ReadError does.
        EXPECT_FALSE(in.ReadRecord());
        EXPECT_EQ(in.ReadError(), "") << "no byte left is the clean end";
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const OcrRecord& r = *read[i];
        const OcrRecord& expected = *records[i];
        EXPECT_EQ(r.type, expected.type);
        EXPECT_EQ(r.rows, expected.rows);
        EXPECT_EQ(r.cols, expected.cols);
        EXPECT_EQ(Values(r), Values(expected));
        // The data pointer depends on the type, not on the size: the 0 x 5 record still has one,
        // the type 7 record has none.
        EXPECT_EQ(bool(r.data), expected.type >= 1 && expected.type <= 5);
        // In the file the second record's payload starts at byte 12 + 6 + 12 = 30, no multiple of
        // 8. A null pointer counts as address 0 and passes too.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r.data.get()) % alignof(double), 0u) << i;
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read.back()->data.get()), 2), "-F");
    // Little-endian on disk: the first record's rows field.
    EXPECT_EQ(ocrtest::ReadBytes(dir.file("t.tpl")).substr(0, 4), std::string("\x02\0\0\0", 4));
}

// Each case is a whole file, read until a record comes back null. The messages count records from
// 1 and give the offset of the record's header, not of its payload, so whatever follows tag is
// record 2 at byte 15.
TEST(OcrRecord, ReaderRefusesCutAndForgedRecordsWithTheirPlace)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool firstReads;   // the first record comes back
        std::string error; // of the read that fails
    };
    const std::string tag = Header(1, 3, 1) + "NEW";  // 15 bytes
    // Sizes are checked against the bytes left before anything is read. The huge claim is
    // 2147483647 x 2147483647 x 8, which is more than 64 bits hold; the message must show it
    // exactly, so a product that wraps round fails here.
    const Case cases[] = {
        {"type 5, 2 x 3, 47 of 48 bytes", Header(2, 3, 5) + std::string(47, 'x'), false,
         "record 1 at byte 0: 48 payload bytes, 47 left"},
        {"type 7 1 x 1 is returned without data", Header(1, 1, 7) + tag, true, ""},
        {"type 7 2 x 1 is refused", Header(2, 1, 7), false, "record 1 at byte 0: type 7 with 2 elements"},
        {"rows 0 cols 5 type 1", Header(0, 5, 1), true, ""},
        {"negative rows", tag + Header(-1, 5, 1), true, "record 2 at byte 15: negative size -1 x 5"},
        {"negative cols", Header(3, INT32_MIN, 4), false, "record 1 at byte 0: negative size 3 x -2147483648"},
        {"header cut short", tag + std::string(11, '\0'), true, "record 2 at byte 15: header cut short, 11 bytes left"},
        {"a huge claim", Header(INT32_MAX, INT32_MAX, 5), false,
         "record 1 at byte 0: 36893488113059364872 payload bytes, 0 left"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        ocrtest::WriteBytes(dir.file("c.tpl"), c.bytes);
        CCmmFileOperatorImp in;
        ASSERT_EQ(in.Open(dir.file("c.tpl"), false), 0);
        RecordPtr first(in.ReadRecord());
        EXPECT_EQ(bool(first), c.firstReads) << c.name;
        if (first)
            first.reset(in.ReadRecord());
        // Cases without an error may hold further good records, such as tag after the type 7
        // header, so they are read to the end. Where an error is expected, the second read must
        // already have failed.
        while (first && c.error.empty())
            first.reset(in.ReadRecord());
        EXPECT_FALSE(first) << c.name;
        EXPECT_EQ(in.ReadError(), c.error) << c.name;
    }
}

// The claim of 134217728 doubles must be refused from the header alone. ru_maxrss is the peak of
// resident memory, in kilobytes on Linux, so a reader that filled a buffer of the claimed size
// would raise it far beyond the 64 MB allowed here.
TEST(OcrRecord, AHeaderClaimingAGigabyteAllocatesNothing)
{
    testsupport::TempDir dir;
    ocrtest::WriteBytes(dir.file("big.tpl"), Header(1, 1 << 27, 5));  // 1 GB of doubles
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    COCREngine engine;
    EXPECT_FALSE(engine.Init(dir.file("big.tpl").c_str()));
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
    // The engine passes on the reader's message, place included.
    EXPECT_EQ(engine.LastError(), "record 1 at byte 0: 1073741824 payload bytes, 0 left");
}

TEST(OcrRecord, HelpersFollowTheirTables)
{
    // Conversion: unsigned bytes, signed integers.
    OcrRecord* r = MakeRecord(kRecordBytes, 1, 1, {200}).release();
    // The helpers take the address of a raw pointer, so the record is released from its RecordPtr
    // first and must end in FreeRecord. Read as a signed byte, 200 would come out as -56.
    ConvertRecordToDouble(&r);
    EXPECT_EQ(r->type, kRecordDouble);
    EXPECT_EQ(Values(*r), std::vector<double>{200.0});
    FreeRecord(&r);
    EXPECT_EQ(r, nullptr);
    FreeRecord(&r);  // nothing
    r = MakeRecord(kRecordInt32, 1, 2, {-1, 5}).release();
    ConvertRecordToDouble(&r);
    EXPECT_EQ(Values(*r), (std::vector<double>{-1.0, 5.0}));
    FreeRecord(&r);

    // Reshape.
    struct Reshape {
        int rows;
        bool ok;
        int cols;
    };
    // Six elements stay six: 3 rows give 2 columns, while 4 does not divide 6. A refused reshape
    // leaves the record 1 x 6.
    for (const Reshape& c : {Reshape{4, false, 6}, Reshape{6, true, 1}, Reshape{0, false, 6}, Reshape{-2, false, 6},
                             Reshape{3, true, 2}}) {
        r = MakeRecord(kRecordDouble, 1, 6).release();
        EXPECT_EQ(ReshapeRecord(&r, c.rows), c.ok) << c.rows;
        EXPECT_EQ(r->cols, c.cols) << c.rows;
        EXPECT_EQ(r->rows, c.ok ? c.rows : 1) << c.rows;
        FreeRecord(&r);
    }

    // Multiply.
    const RecordPtr a = MakeRecord(kRecordDouble, 2, 3, {1, 2, 3, 4, 5, 6});
    const RecordPtr b = MakeRecord(kRecordDouble, 3, 1, {1, 0, -1});
    // The first row gives 1*1 + 2*0 + 3*(-1) = -2, the second 4 - 6 = -2.
    const RecordPtr product(MultiplyRecords(a.get(), b.get()));
    ASSERT_TRUE(product);
    EXPECT_EQ(product->rows, 2);
    EXPECT_EQ(product->cols, 1);
    EXPECT_EQ(Values(*product), (std::vector<double>{-2.0, -2.0}));
    const RecordPtr wide(MultiplyRecords(a.get(), MakeRecord(kRecordDouble, 3, 2, {1, 0, 0, 1, -1, 2}).get()));
    ASSERT_TRUE(wide);
    EXPECT_EQ(Values(*wide), (std::vector<double>{-2.0, 8.0, -2.0, 17.0}));
    // Matching inner sizes with no columns are no failure: the product is a record without
    // elements, where the mismatched, float and null operands below give null.
    EXPECT_EQ(ocrtest::Values(*RecordPtr(MultiplyRecords(a.get(), MakeRecord(kRecordDouble, 3, 0).get()))).size(), 0u);
    EXPECT_FALSE(RecordPtr(MultiplyRecords(a.get(), MakeRecord(kRecordDouble, 2, 1).get())));
    EXPECT_FALSE(RecordPtr(MultiplyRecords(MakeRecord(kRecordFloat, 2, 3).get(), b.get())));
    EXPECT_FALSE(RecordPtr(MultiplyRecords(nullptr, b.get())));

    // Clone.
    const RecordPtr clone(CloneRecord(a.get()));
    EXPECT_EQ(Values(*clone), Values(*a));
    // A clone has its own elements, so changing or freeing one record leaves the other alone.
    EXPECT_NE(clone->data.get(), a->data.get());
    EXPECT_FALSE(CloneRecord(nullptr));
    EXPECT_FALSE(RecordPtr(CreateRecord(kRecordBytes, -1, 3)));
}

TEST(OcrRecord, CopyRegionWritesOnlyInsideBothRecords)
{
    struct Case {
        const char* name;
        int srcType, sx, sy, w, h, dx, dy;
        bool ok;
    };
    // Every refused case breaks a single rule and is otherwise valid. Past the right edge, for
    // instance, column 2 plus width 3 is 5 in a destination of 3 columns, though the source has
    // room for it.
    const Case cases[] = {
        {"inside", 1, 1, 1, 2, 2, 0, 1, true},
        {"type-5 source", 5, 0, 0, 1, 1, 0, 0, false},
        {"past the destination's right", 1, 0, 0, 3, 1, 2, 0, false},
        {"past the destination's bottom", 1, 0, 0, 1, 2, 0, 2, false},
        {"outside the source", 1, 3, 0, 2, 1, 0, 0, false},
        {"negative source corner", 1, -1, 0, 1, 1, 0, 0, false},
        {"negative destination corner", 1, 0, 0, 1, 1, 0, -1, false},
        {"negative width", 1, 0, 0, -1, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        const RecordPtr src = MakeRecord(c.srcType, 4, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        const RecordPtr dst = MakeRecord(kRecordBytes, 3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9});
        EXPECT_EQ(CopyRecordRegion(src.get(), c.sx, c.sy, c.w, c.h, dst.get(), c.dx, c.dy), c.ok) << c.name;
        // A refusal must come before the first write, so all the nines remain. A copy that
        // succeeds also clears the rest of the destination: the source's 6, 7, 10 and 11 land in
        // rows 1 and 2, columns 0 and 1, and the other nines become 0.
        if (!c.ok)
            EXPECT_EQ(Values(*dst), std::vector<double>(9, 9.0)) << c.name << ": untouched";
        else
            EXPECT_EQ(Values(*dst), (std::vector<double>{0, 0, 0, 6, 7, 0, 10, 11, 0})) << c.name;
    }
    EXPECT_FALSE(CopyRecordRegion(nullptr, 0, 0, 1, 1, MakeRecord(1, 1, 1).get(), 0, 0));
}

TEST(OcrRecord, WriterReportsMissingStreamAndShortWrites)
{
    CCmmFileOperatorImp op;
    const RecordPtr r = MakeRecord(kRecordBytes, 1, 1, {1});
    EXPECT_EQ(op.WriteRecord(r.get()), 1) << "no write stream";
    // On Linux this device opens normally but fails every write that reaches it, as a full disk
    // would.
    EXPECT_EQ(op.OpenWithMode("/dev/full", "wb"), 0);
    const RecordPtr big = MakeRecord(kRecordDouble, 1, 4096);
    // The stream buffers: the loss shows at the latest when it is closed.
    const int written = op.WriteRecord(big.get());
    // Close is called only if WriteRecord reported no loss, so either of the two may be the one
    // that returns 1.
    EXPECT_EQ(written == 1 || op.Close() == 1, true);
    EXPECT_EQ(op.Open("/nonexistent/folder/x.tpl", false), 1);
}
