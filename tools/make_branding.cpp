// Writes the branding file the program reads at start-up (docs/data-dat.md):
//   make_branding --out FILE [--logo PNG] [--splash PNG] [--link URL]
//                 [--copyright TEXT] [--hidden]
// Items not given are left out, so the program keeps its defaults for them;
// --hidden stores the flag that hides the copyright line. Refuses what the
// program would not take (a picture that is no PNG or too large, a text over
// 255 bytes, a link that is not http or https) and exits 2 with the reason.
#include <cstdio>
#include <cstring>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>
#include <QString>

#include "app/BrandingFormat.h"

namespace {

int Fail(const QString& why)
{
    std::fprintf(stderr, "make_branding: %s\n", why.toLocal8Bit().constData());
    return 2;
}

void AppendU16(QByteArray& out, std::uint16_t v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void AppendItem(QByteArray& out, branding::Tag tag, const QByteArray& bytes)
{
    out.append(static_cast<char>(tag));
    const auto n = static_cast<std::uint32_t>(bytes.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((n >> shift) & 0xFF));
    out.append(bytes);
}

// The PNG file's bytes as they stand; empty with the reason when refused.
QByteArray ReadPng(const QString& path, QString& why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = path + QStringLiteral(": ") + file.errorString();
        return {};
    }
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n") || !size.isValid()) {
        why = path + QStringLiteral(": not a PNG picture");
        return {};
    }
    if (size.width() > branding::kMaxPictureSide || size.height() > branding::kMaxPictureSide) {
        why = path + QStringLiteral(": larger than %1 x %1").arg(branding::kMaxPictureSide);
        return {};
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QString out, logo, splash;
    QByteArray link, copyright;
    bool haveLink = false, haveCopyright = false, hidden = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--hidden") == 0) {
            hidden = true;
        } else if (std::strcmp(arg, "--out") == 0 && hasValue) {
            out = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(arg, "--logo") == 0 && hasValue) {
            logo = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(arg, "--splash") == 0 && hasValue) {
            splash = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(arg, "--link") == 0 && hasValue) {
            link = QString::fromLocal8Bit(argv[++i]).toUtf8();
            haveLink = true;
        } else if (std::strcmp(arg, "--copyright") == 0 && hasValue) {
            copyright = QString::fromLocal8Bit(argv[++i]).toUtf8();
            haveCopyright = true;
        } else {
            out.clear();
            break;
        }
    }
    if (out.isEmpty()) {
        std::fprintf(stderr, "usage: make_branding --out FILE [--logo PNG] [--splash PNG] [--link URL] "
                             "[--copyright TEXT] [--hidden]\n");
        return 2;
    }
    for (const QByteArray* text : {&link, &copyright}) {
        if (text->size() > branding::kMaxTextBytes)
            return Fail(QStringLiteral("\"%1\" is longer than %2 bytes")
                            .arg(QString::fromUtf8(*text))
                            .arg(branding::kMaxTextBytes));
    }
    if (haveLink && !link.startsWith("http://") && !link.startsWith("https://"))
        return Fail(QStringLiteral("the link must start with http:// or https://"));

    QByteArray file(branding::kMagic, sizeof branding::kMagic);
    AppendU16(file, branding::kVersion);
    QString why;
    if (!logo.isEmpty()) {
        const QByteArray png = ReadPng(logo, why);
        if (png.isEmpty())
            return Fail(why);
        AppendItem(file, branding::kLogo, png);
    }
    if (haveLink)
        AppendItem(file, branding::kLink, link);
    if (!splash.isEmpty()) {
        const QByteArray png = ReadPng(splash, why);
        if (png.isEmpty())
            return Fail(why);
        AppendItem(file, branding::kSplash, png);
    }
    AppendItem(file, branding::kCopyrightVisible, QByteArray(1, hidden ? '\0' : '\1'));
    if (haveCopyright)
        AppendItem(file, branding::kCopyrightLine, copyright);

    QSaveFile save(out);
    if (!save.open(QIODevice::WriteOnly) || save.write(file) != file.size() || !save.commit())
        return Fail(out + QStringLiteral(": ") + save.errorString());
    return 0;
}
