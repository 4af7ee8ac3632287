#pragma once
// A line whose characters are 34 pixels tall, and the labels the tests of
// the box tests, the open readings and the choices among them write.
#include <string>

#include "ocr/recognise/BoxTests.h"

inline const LineMetrics kLine{34, 0, 33};

// GBK labels as the template holds them.
inline const std::string kFullStop = "\xA1\xA3", kYi = "\xD2\xBB", kComma = "\xA3\xAC", kRightQuote = "\xA1\xAF",
                         kEnumerationComma = "\xA1\xA2", kTian = "\xCC\xEC";
