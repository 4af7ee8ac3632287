/*
 * Turns a text file into a grey page image. LoadFace registers the font file with Qt and finds its
 * family and style, FontOf makes a sized font of them, and Print measures and draws with that same
 * font, so the widths Wrap breaks lines by are those on the page. A face from a file has to be
 * loaded first, or Qt may put another family in its place.
 */
#include "PagePrint.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ocrpages {
namespace {

// Latin words, numbers and ASCII marks are broken only at spaces.
bool InWord(QChar c)
{
    return c.unicode() < 0x2E80 && !c.isSpace();
}

// Marks that never begin a line: they stay at the end of the one before.
bool EndsOnly(QChar c)
{
    return QStringLiteral("，。、；：？！”’）》】…,.;:?!)").contains(c);
}

} // namespace

QString ReadText(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(path + ": cannot be read");
    return QString::fromUtf8(f.readAll());
}

Face LoadFace(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    const QRawFont raw(file, 30);
    if (id < 0 || families.isEmpty() || !raw.isValid())
        throw std::runtime_error(path + ": not a font Qt can load");
    QString family = families.front();
    // The last family that matches wins, otherwise the first stands: of A JP, A SC and A Mono SC
    // it is A SC.
    for (const QString& f : families)
        if ((f.endsWith(" SC") || f.endsWith(" CN")) && !f.contains("Mono"))
            family = f;
    return {family, raw.styleName(), QFontDatabase::weight(family, raw.styleName()), QFileInfo(file).completeBaseName()};
}

QFont FontOf(const Face& face, int pixels)
{
    QFont font(face.family);
    if (!face.style.isEmpty())
        font.setStyleName(face.style);
    font.setWeight(QFont::Weight(face.weight));
    font.setPixelSize(pixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QStringList Wrap(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split('\n', Qt::SkipEmptyParts)) {
        QString line;
        for (const QChar c : paragraph) {
            // Closing marks skip the width test, so a line may run past width by them, into the
            // margin Print leaves.
            if (!line.isEmpty() && !EndsOnly(c) && metrics.horizontalAdvance(line + c) > width) {
                QString carried;
                qsizetype start = line.size();
                // Walks back to the start of the word c belongs to. With room for 8 characters,
                // "the quick" overflows at k: start goes from 8 to 4, "quic" is carried over and
                // "the" goes out. A word filling the whole line leaves start at 0 and is broken at
                // c.
                while (InWord(c) && start > 0 && InWord(line[start - 1]))
                    --start;
                if (start > 0 && start < line.size()) {
                    carried = line.mid(start);
                    line.truncate(start);
                }
                while (line.endsWith(' '))
                    line.chop(1);
                lines << line;
                line = carried;
                // The space at the break is dropped, or the next line would begin with it.
                if (line.isEmpty() && c == ' ')
                    continue;
            }
            line += c;
        }
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

cv::Mat Print(const QString& text, const Face& face, int pixels)
{
    const QFont font = FontOf(face, pixels);
    const QFontMetrics metrics(font);
    const int lineWidth = kLineEms * pixels;
    const QStringList lines = Wrap(text, metrics, lineWidth);
    // At 28 pixels the margin is 56 and the pitch 45, rounded from 44.8; a text without lines
    // gives a page of margins alone.
    const int margin = kMarginEms * pixels, pitch = int(std::lround(kLinePitch * pixels));
    QImage page(lineWidth + 2 * margin, int(lines.size()) * pitch + 2 * margin, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(Qt::black);
    for (qsizetype i = 0; i < lines.size(); ++i)
        p.drawText(margin, margin + int(i) * pitch + metrics.ascent(), lines[i]);
    p.end();
    cv::Mat m(page.height(), page.width(), CV_8UC1);
    for (int r = 0; r < page.height(); ++r)
        std::memcpy(m.ptr(r), page.constScanLine(r), size_t(page.width()));
    return m;
}

} // namespace ocrpages
