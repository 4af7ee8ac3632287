/*
 * Hands out template records one at a time, tests them before a classifier stores them, and at the
 * other end copies a distance-ordered map into the caller's buffers. The check functions give
 * their verdict as text, so an empty string means the record passed. A reader without an open file
 * yields null records and empty texts, which is why Open has to succeed first.
 */
#include "ocr/classifiers/ClassifierSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "foundation/StringAndFilePro.h"
#include "ocr/ComponentFactories.h"

bool TemplateReader::Open(const char* path, std::string& error)
{
    m_file.reset(CreateFileOperator("Cmm"));
    if (!m_file) {
        error = "no template reader";
        return false;
    }
    // Cleared so that the message below cannot carry the code of some earlier failed call.
    errno = 0;
    if (!path || m_file->Open(path, false) != 0) {
        error = std::string("cannot open ") + (path ? path : "(no path)") + ": " + std::strerror(errno);
        m_file.reset();
        return false;
    }
    return true;
}

RecordPtr TemplateReader::Next()
{
    return RecordPtr(m_file ? m_file->ReadRecord() : nullptr);
}

const std::string& TemplateReader::Failure() const
{
    static const std::string none;
    return m_file ? m_file->ReadError() : none;
}

std::string TemplateReader::Place() const
{
    return m_file ? m_file->RecordPlace() : std::string();
}

bool TagText(const OcrRecord* record, std::string& text)
{
    if (!record || record->type != kRecordBytes || record->rows != 1)
        return false;
    text.assign(reinterpret_cast<const char*>(record->data.get()), size_t(record->cols));
    return true;
}

bool TagEquals(const std::string& tag, const char* word)
{
    // The lengths are compared first, so a tag that merely begins with the word is refused and the
    // comparison stays within both texts.
    return tag.size() == std::strlen(word) && strncasecmp(tag.data(), word, tag.size()) == 0;
}

bool IsMqdfStartTag(const std::string& tag)
{
    return TagEquals(tag, "NEW:MQDF") || TagEquals(tag, "NEW:RLDA_PLUS_MQDF");
}

std::string NameProblem(const OcrRecord* record, const char* what)
{
    if (!record)
        return std::string("no ") + what;
    if (record->type != kRecordBytes)
        return std::string(what) + " is type " + std::to_string(record->type) + ", not 1";
    return {};
}

std::string MatrixProblem(const OcrRecord* record, const char* what)
{
    if (!record)
        return std::string("no ") + what;
    if (record->type != kRecordDouble)
        return std::string(what) + " is type " + std::to_string(record->type) + ", not 5";
    if (record->Count() == 0)
        return std::string(what) + " is empty (" + ShapeText(*record) + ")";
    const double* v = record->As<double>();
    for (size_t i = 0; i < record->Count(); ++i) {
        if (!std::isfinite(v[i]))
            return std::string(what) + " holds a value that is not finite at element " + std::to_string(i);
    }
    return {};
}

std::string ShapeText(const OcrRecord& record)
{
    return std::to_string(record.rows) + "x" + std::to_string(record.cols);
}

std::string PrintableText(const std::string& label)
{
    char utf8[64];
    // A zero byte inside the label would cut the C string short, so such a label takes the
    // hexadecimal form: "A" followed by a zero byte gives 0x4100.
    if (!label.empty() && label.size() < 16 && label.find('\0') == std::string::npos &&
        CStringAndFilePro::GBK2UTF8(label.c_str(), utf8, sizeof utf8))
        return utf8;
    std::string hex;
    // Unsigned, so that a byte of 0x80 or more prints as two digits and is not widened to a
    // negative int. Long labels are cut at 16 bytes.
    for (unsigned char c : label.substr(0, 16)) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", c);
        hex += byte;
    }
    return "0x" + hex;
}

void WriteAnswer(const std::map<double, std::string>& list, int n, char* text, double* distances)
{
    std::string result;
    int written = 0;
    for (const auto& [d, label] : list) {
        if (written == n)
            break;
        result += label;
        if (distances)
            distances[written] = d;
        ++written;
    }
    // With n = 3 and two labels, bytes 0 to 3 hold the labels and bytes 4 and 6 become zero; byte
    // 5 and distances[2] keep what the caller had there.
    std::memcpy(text, result.c_str(), result.size() + 1);
    text[2 * n] = 0;
}
