/*
 * Sums up how far a region's characters lie from their classes and how many of them carry Chinese
 * labels, and calls the region unsure only when the first share is high and the second is not.
 */
#include "ocr/recognise/SureReadings.h"

#include <cctype>

#include "ocr/recognise/Labels.h"

double ReadingDistance(const OcrRegion& region, size_t character)
{
    const OcrAnswers& answers = region.answers[region.boxOfCharacter[character]];
    if (answers.empty())
        return 1.0;
    for (const OcrAnswer& a : answers)
        if (a.label == region.line.characters[character].label)
            return a.distance;
    return answers[0].distance;
}

bool MostlyUnsure(const OcrRegion& region)
{
    const size_t n = region.line.characters.size();
    if (n == 0)
        return false;
    const std::string& first = region.line.characters[0].label;
    if (n == 1 && (IsChineseLabel(first) || std::isalnum(static_cast<unsigned char>(Ascii0(first)))))
        return false;
    size_t unsure = 0, chinese = 0;
    for (size_t k = 0; k < n; ++k) {
        unsure += ReadingDistance(region, k) >= kUnsureDistance;
        chinese += IsChineseLabel(region.line.characters[k].label);
    }
    // Of four characters, three at 0.15 or farther and two Chinese give 3 >= 3 and 2 <= 2, so
    // true; a third Chinese one makes it false.
    return double(unsure) >= kMostlyUnsure * double(n) && double(chinese) <= kMostlyChinese * double(n);
}
