// The thumbnail strip: four tiles of the files saved last, newest at the
// bottom, the logo above them, and the menu to open or delete a tile's file.
#include <filesystem>

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

#include "app/ui/window/LumicorDlg.h"
#include "imaging/ui/FileOpener.h"
#include "imaging/ui/ThumbnailTile.h"
#include "platform/Messages.h"
#include "platform/Notifier.h"

namespace {

// Menu 147's commands.
constexpr int ID_MENU_DELETE_FILE = 32771;
constexpr int ID_MENU_OPEN_FILE = 32773;

constexpr int kInvalidateMargin = 3;

// Grows a tile's rectangle by 3 pixels on each side, so a 100 x 80 tile repaints 106 x 86 and
// whatever is drawn just outside it is renewed as well.
QRect Inflated(const RECT& r)
{
    return RectToQRect(r).adjusted(-kInvalidateMargin, -kInvalidateMargin, kInvalidateMargin, kInvalidateMargin);
}

} // namespace

// Fills the tiles in turn, m_thumbnailCount being the number added so far. The picture comes from
// the first source that applies: the multipage bitmap for kind 1, a ready picture, or a file,
// which is shownFrom if given and path otherwise. The tile opens and deletes path, whichever file
// its picture came from.
void CLumicorDlg::AddThumbnail(const std::wstring& path, const wchar_t* shownFrom, int kind, const QImage& picture)
{
    const std::size_t n = tiles.size();
    if (n == 0)
        return;
    const unsigned c = m_thumbnailCount;
    // With four tiles and c = 5, 5 % 4 = 1: tile 1 holds the oldest file and is overwritten.
    ThumbnailTile& tile = *tiles[c % n];
    if (kind == 1) {
        tile.LoadBitmapResource(IDB_MULTIPAGE_FILE);
    } else if (!picture.isNull()) {
        tile.SetPicture(picture);
    } else {
        tile.LoadImageFile(shownFrom ? std::wstring(shownFrom) : path);
    }
    tile.SetPath(path);
    if (c >= n) {
        // The oldest tile takes the bottom place; every other moves up one.
        const RECT last = tiles[n - 1]->m_Rect;
        // Only the rectangles move; the tiles keep their index and content. Going down from the
        // end reads each neighbour before it is overwritten. On the fifth file tile 0 takes the
        // bottom place from tile 3, on the sixth tile 1 takes it from tile 0, so the new tile
        // lands below the others.
        for (std::size_t i = n - 1; i >= 1; --i)
            tiles[i]->m_Rect = tiles[i - 1]->m_Rect;
        tiles[0]->m_Rect = last;
    }
    ++m_thumbnailCount;
    if (c < n) {
        update(Inflated(tile.m_Rect));
    } else {
        for (const auto& t : tiles)
            update(Inflated(t->m_Rect));
    }
}

void CLumicorDlg::mouseMoveEvent(QMouseEvent* e)
{
    OnMouseMove(e->position().toPoint());
    QDialog::mouseMoveEvent(e);
}

void CLumicorDlg::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(e->position().toPoint());
    else if (e->button() == Qt::RightButton)
        OnRButtonDown(e->position().toPoint());
    QDialog::mousePressEvent(e);
}

void CLumicorDlg::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonUp(e->position().toPoint());
    QDialog::mouseReleaseEvent(e);
}

void CLumicorDlg::OnMouseMove(QPoint point)
{
    bool overTile = false;
    for (const auto& tile : tiles) {
        // Called for each tile outside the test below, which stops checking once one tile has
        // matched, so the remaining tiles still learn where the pointer is.
        tile->OnMouseMove(point);
        overTile = overTile || (tile->HasImage() && !tile->GetPath().empty() && RectContains(tile->m_Rect, point));
    }
    const bool overLogo = logoTile && RectContains(logoTile->m_Rect, point);
    if (overTile || overLogo)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    lastMousePoint = point;
}

void CLumicorDlg::OnLButtonDown(QPoint point)
{
    for (const auto& tile : tiles)
        if (tile->m_Index != -1)
            tile->OnLButtonDown(point);
    // Only a web link leaves the program; anything else the branding holds is ignored.
    if (logoTile && RectContains(logoTile->m_Rect, point) && IsWebLink(logoLink.toStdWString()))
        GetFileOpener().OpenLink(logoLink.toStdWString());
}

// A click counts only for a tile already marked as pressed. The mark goes wherever the button is
// released, but the file opens only if that is still over the tile, so dragging off cancels.
void CLumicorDlg::OnLButtonUp(QPoint point)
{
    for (const auto& tile : tiles) {
        if (tile->m_Index == -1 || !tile->HasImage() || tile->GetPath().empty() || !tile->m_Pressed)
            continue;
        tile->m_Hover = false;
        tile->m_Pressed = false;
        update(Inflated(tile->m_Rect));
        if (RectContains(tile->m_Rect, point)) {
            platform::PostMessage(this, WM_THUMBNAIL_CLICK, static_cast<WPARAM>(tile->m_Index), 1);
            GetFileOpener().Open(tile->GetPath());
        }
    }
}

void CLumicorDlg::OnRButtonDown(QPoint point)
{
    // The menu opens later, from the posted message, and takes its position from here.
    lastMousePoint = point;
    for (const auto& tile : tiles)
        if (tile->m_Index != -1 && !tile->GetPath().empty() && tile->HasImage() && RectContains(tile->m_Rect, point))
            platform::PostMessage(this, WM_THUMBNAIL_CLICK, static_cast<WPARAM>(tile->m_Index), 2);
}

// Receives the clicks posted by the button handlers, index being the tile's m_Index. Button 1
// needs nothing here because OnLButtonUp opens the file itself; button 2 brings up the menu.
LRESULT CLumicorDlg::OnThumbnailClick(WPARAM index, LPARAM button)
{
    if (button != 2)
        return 0;
    // The menu handlers take no argument and find their tile through this field, which they set
    // back to -1 when done.
    menuTileIndex = static_cast<int>(index);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu147"));
    const TileMenuTexts& texts = TileMenuTextsFor(settings.Language);
    QAction* remove = menu.addAction(QString::fromUtf8(texts.deleteFile));
    remove->setData(ID_MENU_DELETE_FILE);
    QAction* open = menu.addAction(QString::fromUtf8(texts.openFile));
    open->setData(ID_MENU_OPEN_FILE);
    const QPoint at = mapToGlobal(lastMousePoint);
    // execMenu, when set, replaces the real menu. Closing the menu without a choice gives null,
    // which matches neither action.
    QAction* chosen = execMenu ? execMenu(menu, at) : menu.exec(at);
    if (chosen == remove)
        OnMenuDeleteFile();
    else if (chosen == open)
        OnMenuOpenFile();
    return 0;
}

void CLumicorDlg::OnMenuOpenFile()
{
    if (menuTileIndex >= 0 && menuTileIndex < static_cast<int>(tiles.size()))
        GetFileOpener().Open(tiles[static_cast<std::size_t>(menuTileIndex)]->GetPath());
    menuTileIndex = -1;
}

void CLumicorDlg::OnMenuDeleteFile()
{
    if (menuTileIndex >= 0 && menuTileIndex < static_cast<int>(tiles.size())) {
        ThumbnailTile& tile = *tiles[static_cast<std::size_t>(menuTileIndex)];
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(tile.GetPath()), ec);
        tile.Clear();
        tile.LoadBitmapResource(IDB_EMPTY_PAGE);
        tile.ResetState();
        update(Inflated(tile.m_Rect));
    }
    menuTileIndex = -1;
}

void CLumicorDlg::OnBnClickedBrowseImages()
{
    GetFileOpener().Open(settings.CurrentFolder);
}

void CLumicorDlg::OnOpenFailed(const std::wstring& path)
{
    std::filesystem::path file(path);
    // "/data/scans/" has an empty file name; its parent "/data/scans" then splits into "scans" and
    // "/data" for the message.
    if (!file.has_filename())  // a folder named with a final '/'
        file = file.parent_path();
    // Both values go into one arg call, so a "%2" inside a file name is not taken for a
    // placeholder.
    const QString text = QString::fromStdWString(messageTexts.openFailed)
                             .arg(QString::fromStdWString(file.filename().wstring()),
                                  QString::fromStdWString(file.parent_path().wstring()));
    platform::ShowMessage(text.toStdWString(), L"", MB_OK | MB_ICONWARNING);
}
