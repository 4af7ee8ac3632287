// Draws the placeholder pictures of the image tiles into PNG files:
//   make_tile_bitmaps <output folder>
// empty_page.png (129 x 146): a blank sheet with a folded corner.
// multipage_file.png (115 x 146): a stack of written sheets.
// Both are 24-bit pictures; only shapes are drawn, so no fonts are needed.
#include <cstdio>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

const QColor kBackground(240, 240, 240);
const QColor kOutline(128, 128, 128);
const QColor kFold(214, 214, 214);
const QColor kLine(180, 190, 205);

// A sheet with its top-right corner folded over.
void DrawSheet(QPainter& p, const QRect& r, int fold, bool lines)
{
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawPath(sheet);

    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.setBrush(kFold);
    p.drawPath(corner);

    if (!lines)
        return;
    p.setPen(QPen(kLine, 2));
    const int left = r.left() + 10;
    for (int y = r.top() + fold + 10, i = 0; y < r.bottom() - 10; y += 9, ++i) {
        const int right = (i % 4 == 3) ? r.left() + r.width() / 2 : r.right() - 10;
        p.drawLine(left, y, right, y);
    }
}

QImage EmptyPage()
{
    QImage image(129, 146, QImage::Format_RGB888);
    image.fill(kBackground);
    QPainter p(&image);
    DrawSheet(p, QRect(14, 10, 100, 125), 22, false);
    return image;
}

QImage MultiPageFile()
{
    QImage image(115, 146, QImage::Format_RGB888);
    image.fill(kBackground);
    QPainter p(&image);
    for (int i = 2; i >= 0; --i)
        DrawSheet(p, QRect(8 + i * 8, 10 + i * 8, 82, 110), 18, i == 0);
    return image;
}

bool Save(const QImage& image, const QString& folder, const char* name)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "make_tile_bitmaps: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_tile_bitmaps <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_tile_bitmaps: cannot make %s\n", argv[1]);
        return 1;
    }
    const bool ok = Save(EmptyPage(), folder, "empty_page.png") && Save(MultiPageFile(), folder, "multipage_file.png");
    return ok ? 0 : 1;
}
