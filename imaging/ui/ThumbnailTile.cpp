/*
 * Keeps one picture already shrunk to the tile's size and paints it with page numbers and a
 * mouse-driven frame. LoadImageFile sizes the picture through FitBox and Draw then copies it
 * without scaling, so m_Rect must be set before a file is loaded, and a later change of its size
 * needs a new load. The mouse handlers only change the hover and pressed flags and request a
 * repaint through the owner; Draw turns those flags into edge colours.
 */
#include "imaging/ui/ThumbnailTile.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <QWidget>

#include "imaging/formats/PictureReader.h"

// Placeholder pictures are compiled into a resource of this static library;
// registering them here keeps them from being dropped by the linker.
static void RegisterTileBitmaps()
{
    // The initialiser of a local static runs once, on the first call. Q_INIT_RESOURCE declares a
    // function in the enclosing scope, so this function must stay outside any namespace.
    static const bool done = [] {
        Q_INIT_RESOURCE(tile_bitmaps);
        return true;
    }();
    (void)done;
}

const TileMenuTexts& TileMenuTextsFor(int language)
{
    static const TileMenuTexts texts[3] = {
        {"删除文件", "浏览文件"},
        {"刪除檔案", "瀏覽檔案"},
        {"Delete file", "Open file"},
    };
    return texts[language == 1 || language == 2 ? language : 0];
}

RECT ThumbnailTile::FitBox(const RECT& tile, int imageWidth, int imageHeight)
{
    const int w = tile.Width();
    const int h = tile.Height();
    if (w < 1 || h < 1 || imageWidth < 1 || imageHeight < 1)
        return {};
    const double sx = static_cast<double>(w) / imageWidth;
    const double sy = static_cast<double>(h) / imageHeight;
    RECT box;
    // The smaller scale decides, because the larger one would push the other side out of the tile.
    if (sy < sx) {
        // The height limits.
        const int cx = (tile.left + tile.right) / 2;
        const int t = static_cast<int>(0.5 * imageWidth * sy);
        box = {cx - t, tile.top + 1, cx + t, tile.bottom - 1};
    } else {
        const int cy = (tile.top + tile.bottom) / 2;
        // Half the scaled height, laid off both ways from the centre. A 200 x 100 picture in a
        // tile from 0 to 100 has sx 0.5 and sy 1, so t is 25 and the box runs 1..99 by 25..75,
        // then 2..98 by 26..74 after the inset.
        const int t = static_cast<int>(0.5 * imageHeight * sx);
        box = {tile.left + 1, cy - t, tile.right - 1, cy + t};
    }
    box.left += 1;
    box.top += 1;
    box.right -= 1;
    box.bottom -= 1;
    // A very thin picture still shows as a line.
    box.right = std::max(box.right, box.left + 1);
    box.bottom = std::max(box.bottom, box.top + 1);
    return box;
}

bool ThumbnailTile::LoadImageFile(const std::wstring& path)
{
    // Dropped before reading, so that a failed load cannot leave the previous file's picture on
    // show.
    m_Image = QImage();
    const QImage picture = LoadPictureFile(path);
    if (picture.isNull())
        return false;
    const RECT box = FitBox(m_Rect, picture.width(), picture.height());
    if (box.Width() < 1 || box.Height() < 1)
        return false;
    // FitBox has already kept the aspect, so the scaling may fill the box exactly.
    m_Image = picture.convertToFormat(QImage::Format_RGB888)
                  .scaled(box.Width(), box.Height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_Path = path;
    return true;
}

bool ThumbnailTile::LoadBitmapResource(int id)
{
    // Must come before the first ":/imaging" lookup, which finds nothing until the resource is
    // registered.
    RegisterTileBitmaps();
    m_Image = QImage();
    QString name;
    switch (id) {
    case IDB_EMPTY_PAGE:
        name = QStringLiteral(":/imaging/empty_page.png");
        break;
    case IDB_MULTIPAGE_FILE:
        name = QStringLiteral(":/imaging/multipage_file.png");
        break;
    default:
        return false;
    }
    QImage bitmap(name);
    if (bitmap.isNull())
        return false;
    m_Image = bitmap.convertToFormat(QImage::Format_RGB888);
    return true;
}

// Leaves the index, rectangle and mouse flags alone and requests no repaint.
void ThumbnailTile::Clear()
{
    m_Image = QImage();
    m_Path.clear();
    m_PageNumber = -1;
}

void ThumbnailTile::ResetState()
{
    m_Hover = false;
    m_Pressed = false;
    Invalidate();
}

void ThumbnailTile::Invalidate()
{
    // The frame's far lines lie on right and bottom, one pixel outside the QRect, so the margin is
    // needed to repaint them.
    if (m_Owner)
        m_Owner->update(RectToQRect(m_Rect).adjusted(-3, -3, 3, 3));
}

void ThumbnailTile::OnMouseMove(QPoint point)
{
    if (m_Index == -1 || !HasImage() || m_Path.empty())
        return;
    const bool inside = RectContains(m_Rect, point);
    // Set on every move inside, not just on entry: a neighbouring tile that notices the mouse
    // leaving later unsets the owner's shared cursor, and the next move restores it.
    if (inside && m_Owner)
        m_Owner->setCursor(Qt::PointingHandCursor);
    if (inside && !m_Hover) {
        m_Hover = true;
        Invalidate();
    } else if (!inside && m_Hover) {
        m_Hover = false;
        if (m_Owner)
            m_Owner->unsetCursor();
        Invalidate();
    }
}

// True tells the caller that this tile took the press. Unlike hovering, this needs no path or
// index. The pressed flag then stays until ResetState or a press outside.
bool ThumbnailTile::OnLButtonDown(QPoint point)
{
    if (!HasImage())
        return false;
    if (RectContains(m_Rect, point)) {
        m_Pressed = true;
        Invalidate();
        return true;
    }
    m_Pressed = false;
    return false;
}

void ThumbnailTile::Draw(QPainter& painter)
{
    painter.save();
    const QFontMetrics metrics(painter.font());
    if (HasImage()) {
        // Centred by the picture's own size, which also places pictures that never went through
        // FitBox. The 96 x 48 result of the example there lands at (3, 27) in its tile.
        const QPoint at((m_Rect.left + m_Rect.right) / 2 - m_Image.width() / 2 + 1,
                        (m_Rect.top + m_Rect.bottom) / 2 - m_Image.height() / 2 + 1);
        painter.drawImage(at, m_Image);
        if (m_PageNumber >= 0) {
            // The number stamped black on white into the picture's corner.
            const QString number = QString::number(m_PageNumber + 1);
            const QRect picture(at, m_Image.size());
            const QRect stamp(at, QSize(metrics.horizontalAdvance(number), metrics.height()));
            painter.save();
            // Keeps the stamp from spilling over the edge of a picture smaller than the number.
            painter.setClipRect(picture);
            painter.fillRect(stamp, Qt::white);
            painter.setPen(Qt::black);
            painter.drawText(stamp, Qt::AlignLeft | Qt::AlignTop, number);
            painter.restore();
        }
    }
    // Outside the picture test, so a tile without a picture still shows its page number in red.
    if (m_PageNumber >= 0) {
        const QString label = QStringLiteral(" %1 ").arg(m_PageNumber + 1);
        const QRect box(m_Rect.left + 15, m_Rect.bottom - metrics.height() - 5, metrics.horizontalAdvance(label),
                        metrics.height());
        painter.setPen(QColor(255, 0, 0));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, label);
    }

    // A default QColor is invalid, which below means that no frame is drawn.
    QColor nearEdges;  // left and top
    QColor farEdges;   // bottom and right
    // Light upper-left edges look raised, dark ones pressed in. The pressed look also needs the
    // hover flag, so moving off a pressed tile brings back its plain state.
    if (m_Hover && !m_Pressed) {
        nearEdges = Qt::white;
        farEdges = Qt::black;
    } else if (m_Hover) {
        nearEdges = Qt::black;
        farEdges = Qt::white;
    } else if (m_Framed) {
        nearEdges = farEdges = QColor(128, 128, 128);
    }
    if (nearEdges.isValid()) {
        const int l = m_Rect.left, t = m_Rect.top, r = m_Rect.right, b = m_Rect.bottom;
        painter.setPen(QPen(nearEdges, 1));
        painter.drawLine(l, b, l, t);
        painter.drawLine(l, t, r, t);
        // Drawn second, so the far colour wins the two corners both pairs share.
        painter.setPen(QPen(farEdges, 1));
        painter.drawLine(l, b, r, b);
        painter.drawLine(r, b, r, t);
    }
    painter.restore();
}
