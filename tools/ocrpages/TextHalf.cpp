#include "TextHalf.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace ocrpages {

Half HalfOf(const QString& fileName)
{
    const QByteArray digest =
        QCryptographicHash::hash(QFileInfo(fileName).fileName().toUtf8(), QCryptographicHash::Sha256);
    // The first hexadecimal digit is the first byte's high half.
    return (uint8_t(digest[0]) >> 4) >= 8 ? Half::HeldOut : Half::Development;
}

const char* HalfName(Half half)
{
    return half == Half::HeldOut ? "held-out" : "dev";
}

} // namespace ocrpages
