#pragma once
// Which half of the page-element benchmark a text belongs to, by the rule
// committed with its texts (bench/fixtures/ocr-elements/README.md): the
// first hexadecimal digit of the SHA-256 of the file's name.
#include <QString>

namespace ocrpages {

enum class Half { Development, HeldOut };

// The half of the text named fileName: its name without a folder
// ("contract-3.txt"); a folder given is left out. Held out when the first
// hexadecimal digit of the SHA-256 of the name's UTF-8 bytes is 8 to f.
Half HalfOf(const QString& fileName);

// "dev" or "held-out", as scripts/ocrbench.sh's --half names them.
const char* HalfName(Half half);

} // namespace ocrpages
