#pragma once
// Writing the images of one capture under their names, in the configured
// format, with the barcode naming and the barcode text file.
#include <string>

#include "imaging/BarcodeReader.h"

// The barcode text file: {"Code":[{"<type>":"<data>"},...]} for the (type,
// data) pairs of codes, as JSON with every string escaped, so any data reads
// back as it was. Codes of plain text give exactly those characters. False
// (text untouched) when codes holds no complete pair.
bool BuildBarcodeJson(std::string& text, const BarcodeList& codes);
