#pragma once
// A line's characters as the choices see them (what each is read as now and
// what its box leaves open) and the measures of the line that several levels
// of choices share. Within ocr/choose/ only.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/choose/Choices.h"

namespace choose {

inline bool IsLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// The upper median of the values (of two, the larger); reorders them.
template <class T>
T MedianOf(std::vector<T>& v)
{
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The median of one measure (top, height) of the boxes; not for none.
int MedianOf(const std::vector<cv::Rect>& boxes, int cv::Rect::*measure);

class LineAsRead {
public:
    explicit LineAsRead(const std::vector<CharacterReading>& line) : m_line(line)
    {
        for (const CharacterReading& c : line)
            m_read.push_back(c.label);
    }

    size_t Size() const { return m_line.size(); }
    // The ASCII character read at k, else 0.
    char At(size_t k) const
    {
        return k < m_read.size() && m_read[k].size() == 2 && m_read[k][1] == ' ' ? m_read[k][0] : 0;
    }
    const std::string& Label(size_t k) const { return m_read[k]; }
    const CharacterReading& Reading(size_t k) const { return m_line[k]; }
    // Whether some reading open at k passes the test.
    template <class Test>
    bool Can(size_t k, Test test) const
    {
        if (test(Ascii0(m_line[k].label)))
            return true;
        for (const std::string& a : m_line[k].alike)
            if (test(Ascii0(a)))
                return true;
        return false;
    }
    bool CanDigit(size_t k) const { return Can(k, labels::IsDigit); }
    // Whether a reading tied with the best at k passes the test.
    template <class Test>
    bool Tied(size_t k, Test test) const
    {
        for (const std::string& a : m_line[k].tied)
            if (test(Ascii0(a)))
                return true;
        return false;
    }
    bool CanLetter(size_t k) const { return Can(k, IsLetter); }
    // Whether a reading open at k is a Chinese character (ReadAsChinese).
    bool CanChinese(size_t k) const;
    // Reads k as the first reading open at k that is a Chinese character.
    bool ReadAsChinese(size_t k);
    // Sure of its kind: a digit with no letter open, or the other way round.
    bool SureDigit(size_t k) const { return labels::IsDigit(At(k)) && !CanLetter(k); }
    bool SureLetter(size_t k) const { return IsLetter(At(k)) && !CanDigit(k); }
    bool Open(size_t k) const { return !m_line[k].alike.empty(); }
    // Reads k as the first open reading (its own first) that passes the test.
    template <class Test>
    bool ReadAs(size_t k, Test test)
    {
        if (test(Ascii0(m_line[k].label))) {
            m_read[k] = m_line[k].label;
            return true;
        }
        for (const std::string& a : m_line[k].alike)
            if (test(Ascii0(a))) {
                m_read[k] = a;
                return true;
            }
        return false;
    }

private:
    const std::vector<CharacterReading>& m_line;
    std::vector<std::string> m_read;
};

// The runs of characters that are or could be letters or digits, unbroken
// by a word space: [first, last) each.
std::vector<std::pair<size_t, size_t>> Runs(const LineAsRead& c);

// The median height of the line's small letters (a, e, n and the like)
// read sure, but k's own; 0 when the line has fewer than two.
int SmallLetterHeight(const LineAsRead& c, size_t k);

// Chooses among the readings of each character of the run [first, last) of
// letters and digits by the run's characters (RunChoices.cpp's table).
void ChooseInRun(LineAsRead& c, size_t first, size_t last, const LineMetrics& metrics);

} // namespace choose
