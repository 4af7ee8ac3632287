#pragma once
#include <string>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "platform/WinTypes.h"

class QPainter;
class QWidget;

// Posted by a tile's owner to itself when a tile is clicked:
// wParam the tile's index, lParam 1 for a left and 2 for a right click.
constexpr unsigned WM_THUMBNAIL_CLICK = WM_USER + 80;

// Bitmap resources a tile can show.
constexpr int IDB_EMPTY_PAGE = 165;      // 129 x 146
constexpr int IDB_MULTIPAGE_FILE = 194;  // 115 x 146

inline bool RectContains(const RECT& r, QPoint p)
{
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}
inline QRect RectToQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The two items of a tile's pop-up menu in the language (0 simplified
// Chinese, 1 traditional, 2 English; others as 0), UTF-8.
struct TileMenuTexts {
    const char* deleteFile;
    const char* openFile;
};
const TileMenuTexts& TileMenuTextsFor(int language);

// One picture shrunk into a rectangle of its owner window, with an optional
// page number and a frame that follows the mouse. Not a widget: the owner
// places it, forwards painting and mouse input to it and turns clicks into
// its own commands.
class ThumbnailTile {
public:
    ThumbnailTile() = default;
    ThumbnailTile(const ThumbnailTile&) = delete;
    ThumbnailTile& operator=(const ThumbnailTile&) = delete;

    std::wstring GetPath() const { return m_Path; }
    // Lets the tile stand for another file without changing what it shows.
    void SetPath(const std::wstring& path) { m_Path = path; }

    // Shows the file fitted into m_Rect. On failure the tile shows nothing
    // and keeps its old path.
    bool LoadImageFile(const std::wstring& path);
    // Shows one of the bitmap resources (IDB_*); false when there is none.
    bool LoadBitmapResource(int id);
    // Shows the picture as it is (the owner sizes it to the tile); the path
    // stays as it was.
    void SetPicture(const QImage& picture) { m_Image = picture; }
    // No picture, no path, no page number.
    void Clear();
    void ResetState();
    // Asks the owner to repaint the tile and the 3 pixels around it.
    void Invalidate();

    void OnMouseMove(QPoint point);
    bool OnLButtonDown(QPoint point);
    void Draw(QPainter& painter);

    bool HasImage() const { return !m_Image.isNull(); }

    // The box a picture of the given size is shrunk into inside a tile
    // rectangle: aspect kept, at least 2 pixels inside every edge. An empty
    // rectangle when the tile or the picture has no area.
    static RECT FitBox(const RECT& tile, int imageWidth, int imageHeight);

    QImage m_Image;
    std::wstring m_Path;
    int m_PageNumber = -1;
    unsigned m_NotifyMessage = 0;
    int m_Index = -1;
    RECT m_Rect;
    QWidget* m_Owner = nullptr;
    bool m_Hover = false;
    bool m_Pressed = false;
    bool m_Framed = false;
};
