#include "ocr/records/CmmFileOperatorImp.h"

#include <bit>
#include <cerrno>
#include <cstring>

// The file is little-endian and so is every machine this is built for; the
// elements are read straight into the record.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr size_t kReadBuffer = size_t(1) << 20;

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

} // namespace

CCmmFileOperatorImp::~CCmmFileOperatorImp()
{
    Close();
}

int CCmmFileOperatorImp::OpenWithMode(std::string path, const char* mode)
{
    if (m_write || m_read || !mode)
        return 1;
    m_write = std::fopen(path.c_str(), mode);
    return m_write ? 0 : 1;
}

int CCmmFileOperatorImp::Open(std::string path, bool write)
{
    if (m_write || m_read)
        return 1;
    if (write)
        return OpenWithMode(path, "wb");
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 1;
    // A template is tens of thousands of records of a few kilobytes: read
    // through a large buffer, not one system call each.
    std::setvbuf(file, nullptr, _IOFBF, kReadBuffer);
    if (fseeko(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return 1;
    }
    const off_t size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return 1;
    }
    m_read = file;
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
    if (!m_read) {
        m_error = "no file open for reading";
        return nullptr;
    }
    const uint64_t left = m_size - m_offset;
    if (left == 0)
        return nullptr;  // the end of the file
    if (left < 12)
        return Refuse("header cut short, " + std::to_string(left) + " bytes left");
    unsigned char header[12];
    if (std::fread(header, 1, sizeof header, m_read) != sizeof header)
        return Refuse(std::string("read failed: ") + std::strerror(errno));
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
    OcrRecord* record = CreateRecordToFill(type, rows, cols);
    if (!record)
        return Refuse("cannot allocate " + Decimal(payload) + " bytes");
    const size_t bytes = static_cast<size_t>(payload);
    if (bytes != 0 && std::fread(record->data.get(), 1, bytes, m_read) != bytes) {
        FreeRecord(&record);
        return Refuse(std::string("read failed: ") + std::strerror(errno));
    }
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
    if (m_read)
        std::fclose(m_read);
    m_write = m_read = nullptr;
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
