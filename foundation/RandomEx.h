#pragma once
// Random integers, decimals, characters and strings. Each draw re-seeds the
// MSVC-compatible generator from the milliseconds of the local time, a call
// counter and the previous result, so the sequence matches the one the
// program has always drawn for the same inputs.
#include "foundation/Export.h"

class LUMICOR_EXPORT CRandomEx {
public:
    // Character classes; any sum of them is a valid choice, and the classes
    // enter the candidate list in this order.
    enum RANDOM_STRING_TYPE {
        RANDOM_UPPER = 1,   // "A".."Z"
        RANDOM_LOWER = 2,   // "a".."z"
        RANDOM_DIGIT = 4,   // "0".."9"
        RANDOM_PUNCT = 8,   // the 32 printable ASCII characters that are not letters, digits or blank
    };

    // Defined out of line so the program's export table carries them.
    CRandomEx();
    CRandomEx& operator=(const CRandomEx&);

    // Every member returns 0 on success and 1 on bad arguments; on failure the
    // output is not written.

    // An integer in [min, max]. Refuses min > max and min < 0. min == max
    // gives min without a draw.
    static int MakeRandomIntNumber(int min, int max, int& value);
    // A number in [min, max] with `digits` decimal places (0..9). Refuses
    // max < min, more digits, max above 2147483647, and bounds that do not fit
    // a non-negative 32-bit integer once scaled.
    static int MakeRandomDoubleNumber(int digits, double& value, double min, double max);
    // One character of the chosen classes; refuses a type that selects none.
    static int MakeRandomChar(RANDOM_STRING_TYPE type, char& c);
    // Up to `length` characters of the chosen classes, without a terminator:
    // the caller clears a buffer of at least length + 1. With allowRepeat
    // false each candidate is used once, and the string ends early (with
    // success) when the candidates run out.
    static int MakeRandomString(int length, RANDOM_STRING_TYPE type, char* text, bool allowRepeat);
    static int MakeRandomString(int length, RANDOM_STRING_TYPE type, wchar_t* text, bool allowRepeat);
};

LUMICOR_EXPORT int fnRandomEx();
extern LUMICOR_EXPORT int nRandomEx;
