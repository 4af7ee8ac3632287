/*
 * Reads a branding file in two steps: Load takes its bytes into memory, and TakeContents checks
 * size, magic and version before it walks the tagged items. A byte position drives the walk; the
 * length readers return the position after an item, or -1 when the item runs past the end, and -1
 * ends the walk. Refused content only adds a phrase to the fault list, so its field keeps the
 * value it had and the walk goes on. Load prints the collected phrases together.
 */
#include "app/BrandInfo.h"

#include <cstdio>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QStringDecoder>
#include <QStringList>

#include "app/BrandingFormat.h"

namespace {

std::uint32_t ReadU32(const QByteArray& bytes, qsizetype pos)
{
    // Builds the number from its highest byte down, so the stored bytes 10 01 00 00 (hex) give
    // 0x110, or 272. The caller must have checked that four bytes are there.
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[pos + i]);
    return v;
}

// The bytes after a u32 length at pos, checked against what is left; the
// position after them, or -1 when the length runs past the end.
qsizetype ReadLengthPrefixed(const QByteArray& contents, qsizetype pos, QByteArrayView& payload)
{
    // A pos beyond the end makes the difference negative, which this test refuses as well.
    if (pos < 0 || contents.size() - pos < 4)
        return -1;
    const std::uint32_t length = ReadU32(contents, pos);
    const qsizetype start = pos + 4;
    // The difference cannot be negative here, and comparing in 64 bits keeps a huge length from
    // wrapping. With 20 bytes and pos 7, start is 11: length 9 returns 20, length 10 returns -1.
    if (length > static_cast<std::uint64_t>(contents.size() - start))
        return -1;
    // The payload is a view into contents, not a copy, so contents must outlive it unchanged.
    payload = QByteArrayView(contents).sliced(start, length);
    return start + length;
}

// A PNG within the size the program takes; null with the reason otherwise.
QImage DecodePng(QByteArrayView bytes, QString& why)
{
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        why = QStringLiteral("not a PNG picture");
        return {};
    }
    // The reader works through the buffer on this copy, so both are declared before it and outlive
    // it.
    QByteArray copy = bytes.toByteArray();
    QBuffer buffer(&copy);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();  // read from the header, before any pixel
    if (!size.isValid()) {
        why = QStringLiteral("not a PNG picture");
        return {};
    }
    // Tested before read(), so a small file that declares a huge picture never gets its pixels
    // decoded. A side of exactly 4096 still passes.
    if (size.width() > branding::kMaxPictureSide || size.height() > branding::kMaxPictureSide) {
        why = QStringLiteral("%1 x %2 picture, larger than %3 x %3")
                  .arg(size.width())
                  .arg(size.height())
                  .arg(branding::kMaxPictureSide);
        return {};
    }
    QImage image = reader.read();
    if (image.isNull())
        why = QStringLiteral("damaged PNG picture (%1)").arg(reader.errorString());
    return image;
}

bool IsWebLink(const QString& text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

qsizetype CBrandInfo::DecodeText(const QByteArray& contents, qsizetype pos, std::optional<QString>& out)
{
    out.reset();
    QByteArrayView payload;
    const qsizetype next = ReadLengthPrefixed(contents, pos, payload);
    // An oversized text still returns the position after it, with out empty, so the caller can
    // skip it and read on.
    if (next < 0 || payload.size() > branding::kMaxTextBytes)
        return next;
    // Stateless makes a character cut off at the end of the payload an error instead of a state
    // kept for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(payload);
    if (!utf8.hasError())
        out = std::move(text);
    return next;
}

int CBrandInfo::Load(const std::wstring& path)
{
    const QString name = QString::fromStdWString(path);
    QFile file(name);
    if (path.empty() || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Lumicor: cannot open the branding file %s: %s\n", name.toLocal8Bit().constData(),
                     file.errorString().toLocal8Bit().constData());
        return -1;
    }
    // Read one byte past the limit, so a device that never ends stops too.
    const QByteArray contents = file.read(branding::kMaxFileBytes + 1);
    file.close();

    QStringList faults;
    TakeContents(contents, faults);
    if (!faults.isEmpty()) {
        std::fprintf(stderr, "Lumicor: branding file %s: %s\n", name.toLocal8Bit().constData(),
                     faults.join(QStringLiteral("; ")).toLocal8Bit().constData());
    }
    return 0;
}

void CBrandInfo::TakeContents(const QByteArray& contents, QStringList& faults)
{
    if (contents.size() > branding::kMaxFileBytes) {
        faults << QStringLiteral("larger than %1 bytes, nothing taken").arg(branding::kMaxFileBytes);
        return;
    }
    // The length test comes first because the version is read from bytes 4 and 5 below.
    if (contents.size() < branding::kHeaderBytes ||
        !contents.startsWith(QByteArrayView(branding::kMagic, sizeof branding::kMagic))) {
        faults << QStringLiteral("not a branding file, nothing taken");
        return;
    }
    const unsigned version =
        static_cast<unsigned char>(contents[4]) | (static_cast<unsigned char>(contents[5]) << 8);
    if (version != branding::kVersion) {
        faults << QStringLiteral("version %1 not known, nothing taken").arg(version);
        return;
    }

    qsizetype pos = branding::kHeaderBytes;
    // Each item moves pos forward by at least five bytes, its tag and length, so the loop ends.
    // When a tag occurs twice, the last accepted item wins.
    while (pos < contents.size()) {
        const auto tag = static_cast<unsigned char>(contents[pos]);
        const qsizetype at = pos;
        qsizetype next;
        if (tag == branding::kLink || tag == branding::kCopyrightLine) {
            std::optional<QString> text;
            next = DecodeText(contents, pos + 1, text);
            if (next < 0) {
                // reported below
            } else if (!text) {
                faults << QStringLiteral("text item %1 at byte %2 over %3 bytes or not UTF-8, left out")
                              .arg(tag)
                              .arg(at)
                              .arg(branding::kMaxTextBytes);
            } else if (tag == branding::kCopyrightLine) {
                copyrightLine = *text;
            } else if (IsWebLink(*text)) {
                link = *text;
            } else {
                // The desktop would open any other scheme, a local file included.
                faults << QStringLiteral("link \"%1\" is not http or https, left out").arg(*text);
            }
        } else {
            QByteArrayView payload;
            next = ReadLengthPrefixed(contents, pos + 1, payload);
            if (next >= 0 && (tag == branding::kLogo || tag == branding::kSplash)) {
                QString why;
                QImage picture = DecodePng(payload, why);
                if (picture.isNull())
                    faults << QStringLiteral("picture item %1 at byte %2: %3, left out").arg(tag).arg(at).arg(why);
                else
                    (tag == branding::kLogo ? logo : splash) = std::move(picture);
            } else if (next >= 0 && tag == branding::kCopyrightVisible) {
                if (payload.size() == 1)
                    copyrightVisible = payload[0] != 0;
                else
                    faults << QStringLiteral("copyright flag of %1 bytes, left out").arg(payload.size());
            }
            // Other tags belong to later versions of the writer and are skipped.
        }
        // Both branches meet here: an item that runs past the end has set no field, and without a
        // valid next position no later item can be found.
        if (next < 0) {
            faults << QStringLiteral("item at byte %1 runs past the end, reading stopped").arg(at);
            return;
        }
        pos = next;
    }
}
