#pragma once
// How sure the classifier is of a region's reading, by its own distances:
// print reads near its classes, while a photograph's shading, a hand's
// edge or a desk's grain, cut into boxes, reads far from any class, each
// box as whatever lies least far.
#include "ocr/OcrPage.h"

// The calibrated distance of the answer a character of the region's best
// path was read as (its box's answer of the same label, else the box's
// nearest); 1 where the box has no answers.
double ReadingDistance(const OcrRegion& region, size_t character);

// True when at least kMostlyUnsure of the region's characters (line,
// boxOfCharacter, answers as ReadRegion fills them) are read at
// kUnsureDistance or farther: no text, whatever it was read as. Print in a
// face the template never saw reads a character or two of a line that far,
// and a character of many strokes that stands apart from its line (a region
// of its own) may read that far alone; so a region of one Chinese
// character, letter or digit is never mostly unsure, while a lone mark, of
// few strokes, is read near its class where it is print. A region read as
// Chinese characters for more than kMostlyChinese of them is never mostly
// unsure: a title in a face of its own, a light face, a name whose foot
// strokes a blank's rule took read that far as a whole line, while shading
// and skin cut into boxes read mostly as marks. False for a region without
// characters.
bool MostlyUnsure(const OcrRegion& region);
inline constexpr double kUnsureDistance = 0.15;
inline constexpr double kMostlyUnsure = 0.75;
inline constexpr double kMostlyChinese = 0.5;
