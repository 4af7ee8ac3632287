#include "ocr/records/CmmFileOperatorImp.h"

#include <bit>
#include <cstring>

#include <sys/mman.h>

// The file is little-endian and so is every machine this is built for; the
// elements are used as they lie in the file.
static_assert(std::endian::native == std::endian::little);

namespace {

// Records' elements start at multiples of this in the block: a double's.
constexpr uint64_t kElementAlignment = 8;

int32_t LittleInt32(const unsigned char* bytes)
{
    return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                uint32_t{bytes[3]} << 24);
}

// Decimal text of a payload size, which may pass 2^64 (rows x cols x 8).
std::string Decimal(unsigned __int128 value)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(value % 10)));
        value /= 10;
    } while (value != 0);
    return digits;
}

// A block of this many bytes, zeroed, in huge pages where the system gives
// them: faulting tens of megabytes in 4 KiB at a time while the file is
// copied costs several times the copy. Null when it cannot be had.
std::shared_ptr<unsigned char[]> AllocateBlock(size_t bytes)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (length < bytes || length > SIZE_MAX - kHugePage)
        return nullptr;
    // Room to start on a huge page's boundary; the slack is given back.
    void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t start = (at + kHugePage - 1) / kHugePage * kHugePage;
    if (start > at)
        munmap(mapped, start - at);
    if (const size_t tail = at + length + kHugePage - (start + length))
        munmap(reinterpret_cast<void*>(start + length), tail);
    auto* block = reinterpret_cast<unsigned char*>(start);
    // Hints, both: huge pages, and all of them in at once, which costs a
    // fraction of faulting them in one by one while the file is copied.
    madvise(block, length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(block, length, MADV_POPULATE_WRITE);
#endif
    return std::shared_ptr<unsigned char[]>(block, [length](unsigned char* p) { munmap(p, length); });
}

} // namespace

CCmmFileOperatorImp::~CCmmFileOperatorImp()
{
    Close();
}

int CCmmFileOperatorImp::OpenWithMode(std::string path, const char* mode)
{
    if (m_write || m_reading || !mode)
        return 1;
    m_write = std::fopen(path.c_str(), mode);
    return m_write ? 0 : 1;
}

int CCmmFileOperatorImp::Open(std::string path, bool write)
{
    if (m_write || m_reading)
        return 1;
    if (write)
        return OpenWithMode(path, "wb");
    // A template is tens of thousands of records of a few kilobytes: one
    // read and one block for all of them, not a read and an allocation each.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0)
        return 1;
    const off_t size = ftello(file.get());
    if (size < 0 || fseeko(file.get(), 0, SEEK_SET) != 0 || uint64_t(size) > SIZE_MAX)
        return 1;
    std::shared_ptr<unsigned char[]> block;
    if (size > 0) {
        block = AllocateBlock(size_t(size));
        if (!block)
            return 1;
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
        if (std::fread(block.get(), 1, size_t(size), file.get()) != size_t(size))
            return 1;
    }
    m_file = std::move(block);
    m_reading = true;
    m_size = static_cast<uint64_t>(size);
    m_offset = m_lastOffset = 0;
    m_records = 0;
    m_error.clear();
    return 0;
}

std::string CCmmFileOperatorImp::RecordPlace() const
{
    return "record " + std::to_string(m_records) + " at byte " + std::to_string(m_lastOffset);
}

OcrRecord* CCmmFileOperatorImp::Refuse(const std::string& reason)
{
    m_error = "record " + std::to_string(m_records + 1) + " at byte " + std::to_string(m_offset) + ": " + reason;
    return nullptr;
}

OcrRecord* CCmmFileOperatorImp::ReadRecord()
{
    m_error.clear();
    if (!m_reading) {
        m_error = "no file open for reading";
        return nullptr;
    }
    const uint64_t left = m_size - m_offset;
    if (left == 0)
        return nullptr;  // the end of the file
    if (left < 12)
        return Refuse("header cut short, " + std::to_string(left) + " bytes left");
    const unsigned char* header = m_file.get() + m_offset;
    const int32_t rows = LittleInt32(header);
    const int32_t cols = LittleInt32(header + 4);
    const int32_t type = LittleInt32(header + 8);
    if (rows < 0 || cols < 0)
        return Refuse("negative size " + std::to_string(rows) + " x " + std::to_string(cols));
    const uint64_t count = uint64_t(rows) * uint64_t(cols);
    const size_t elementSize = RecordElementSize(type);
    if (elementSize == 0 && count > 1)
        return Refuse("type " + std::to_string(type) + " with " + std::to_string(count) + " elements");
    const unsigned __int128 payload = static_cast<unsigned __int128>(count) * elementSize;
    if (payload > left - 12)
        return Refuse(Decimal(payload) + " payload bytes, " + std::to_string(left - 12) + " left");
    // The elements go down over the header, to a place aligned for a double;
    // the block itself is aligned for any type.
    const size_t bytes = static_cast<size_t>(payload);
    const uint64_t start = (m_offset + 12) / kElementAlignment * kElementAlignment;
    unsigned char* elements = m_file.get() + start;
    if (bytes != 0)
        std::memmove(elements, m_file.get() + m_offset + 12, bytes);
    OcrRecord* record = CreateRecordOver(type, rows, cols, std::shared_ptr<unsigned char[]>(m_file, elements));
    if (!record)
        return Refuse("cannot allocate a record");
    m_lastOffset = m_offset;
    m_offset += 12 + bytes;
    ++m_records;
    return record;
}

int CCmmFileOperatorImp::WriteRecord(const OcrRecord* record)
{
    if (!m_write || !record)
        return 1;
    const int32_t header[3] = {record->rows, record->cols, record->type};
    if (std::fwrite(header, 1, sizeof header, m_write) != sizeof header)
        return 1;
    const size_t bytes = record->data ? record->Count() * RecordElementSize(record->type) : 0;
    if (bytes != 0 && std::fwrite(record->data.get(), 1, bytes, m_write) != bytes)
        return 1;
    return 0;
}

int CCmmFileOperatorImp::Close()
{
    // A write stream whose buffered tail cannot be flushed has lost data.
    const int result = m_write && std::fclose(m_write) != 0 ? 1 : 0;
    m_write = nullptr;
    // Records already read keep the block.
    m_file.reset();
    m_reading = false;
    return result;
}

int CCmmFileOperatorImp::WriteString(const char* text)
{
    if (!text)
        return 1;
    RecordPtr record(CreateRecord(kRecordBytes, 1, static_cast<int>(std::strlen(text))));
    if (!record)
        return 1;
    std::memcpy(record->data.get(), text, size_t(record->cols));
    return WriteRecord(record.get());
}
