#pragma once
// A marked-up benchmark text (PageMarkup.h) printed as the document it
// describes: a ruled table, a receipt's columns and dashed rules, a letter's
// letterhead with a logo, a QR-like block and a seal over the signature, a
// notice's title and footnote under a short rule.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "PageMarkup.h"
#include "PagePrint.h"

namespace ocrpages {

// The page at pixels a body em, between margins of two ems: 8-bit grey, or
// RGB (R, G, B order) when anything on it is in colour; paper white. seed
// draws the logo's design, the QR-like block's modules, a short rule's
// length and the seal's size, place and ink. Throws std::runtime_error
// naming the line when the layout does not fit: a table wider than the
// line, columns running into each other, a logo or block over text, a seal
// without two lines under it.
cv::Mat PrintDocument(const std::vector<MarkupLine>& lines, const Face& face, int pixels, uint32_t seed);

} // namespace ocrpages
