#pragma once
// What the two classifiers share: the reader of the template's records with
// the reason for a refusal, the record checks, the shortlists of their
// searches and the writing of their answers.
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "ocr/records/FileOperator.h"
#include "ocr/records/OcrRecord.h"

// Reads a template record by record through the "Cmm" file operator.
class TemplateReader {
public:
    // False, with the reason in error, when the file cannot be opened.
    bool Open(const char* path, std::string& error);
    // The next record; null at the end of the file (Failure() empty) or when
    // a record is cut short or refused (Failure() says why and where).
    RecordPtr Next();
    const std::string& Failure() const;
    // "record N at byte O" of the last record Next returned.
    std::string Place() const;

private:
    std::unique_ptr<CFileOperator> m_file;
};

// The text of a tag (a one-row type-1 record); false for any other record.
bool TagText(const OcrRecord* record, std::string& text);
// The whole tag equals word, without regard to ASCII case.
bool TagEquals(const std::string& tag, const char* word);
// "NEW:MQDF" or "NEW:RLDA_PLUS_MQDF"; "NEW" starts a multi-template file.
bool IsMqdfStartTag(const std::string& tag);

// Why a record cannot be a name (empty when it can: type 1).
std::string NameProblem(const OcrRecord* record, const char* what);
// Why a record cannot be a model matrix (empty when it can: type 5,
// non-empty, every value finite).
std::string MatrixProblem(const OcrRecord* record, const char* what);
// "RxC", for messages.
std::string ShapeText(const OcrRecord& record);
// A GBK label or tag as UTF-8 for messages (hexadecimal when not GBK).
std::string PrintableText(const std::string& label);

// Enters (key, value) into a shortlist of at most capacity entries ordered
// by key: while it is short, or when the key is below the largest (which then
// goes first), unless an entry of exactly that key is present: the earlier
// entry stays and the list may stay one short. A NaN key is never entered.
template <class Value>
void EnterShortlist(std::map<double, Value>& list, size_t capacity, double key, const Value& value)
{
    if (std::isnan(key))
        return;
    if (list.size() >= capacity) {
        if (list.empty() || key >= std::prev(list.end())->first)
            return;
        list.erase(std::prev(list.end()));
    }
    list.emplace(key, value);
}

// Writes the labels of the first n entries (two bytes each) and their keys,
// nearest first, into the caller's text (2 x n + 1 bytes: a zero after the
// labels and at text[2 x n]) and distances (n doubles, or null).
void WriteAnswer(const std::map<double, std::string>& list, int n, char* text, double* distances);
