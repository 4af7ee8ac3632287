/*
 * Collects page images in a dialog, shows a few of them as tiles and merges them into a PDF (mode
 * 0) or a multi-page TIFF (mode 1). m_Pages holds the paths and decides which are on show;
 * ShowListedPages copies that choice into m_Tiles. Right clicks travel as a posted message to
 * OnPageMenu, whose chosen action goes to OnCommand to delete or move a page. OnMerge writes the
 * file and remembers the pages used, which the destructor deletes when SRC is 0. OnClose tells the
 * parent and empties m_Tiles, which the later handlers take as the sign to do nothing.
 */
#include "imaging/ui/MultiPageDlg.h"

#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "foundation/CodePage.h"
#include "imaging/formats/PdfWriter.h"
#include "imaging/formats/PictureReader.h"
#include "imaging/formats/TiffWriter.h"
#include "imaging/ui/DialogLayout.h"
#include "imaging/ui/FileOpener.h"
#include "platform/Notifier.h"
#include "platform/TextCodec.h"

namespace {

constexpr int kTileWidth = 129;   // size of the empty-page picture
constexpr int kTileHeight = 146;

struct ButtonSpec {
    int id;
    const char* text;
    QRect rect;  // dialog units
};

// The position in this table is also the index into m_Buttons: OnInitDialog creates the buttons in
// this order and GetDlgItem looks them up by it. Both loops run to 6, so a new entry means
// changing them as well.
const ButtonSpec kButtons[] = {
    {CMultiPageDlg::IDC_PREV_GROUP, "<<", {0, 0, 23, 14}},
    {CMultiPageDlg::IDC_PREV_PAGE, "<", {27, 0, 23, 14}},
    {CMultiPageDlg::IDC_NEXT_PAGE, ">", {70, 0, 23, 14}},
    {CMultiPageDlg::IDC_NEXT_GROUP, ">>", {97, 0, 23, 14}},
    {CMultiPageDlg::IDC_MERGE, "合并图像", {0, 395, 50, 14}},
    {CMultiPageDlg::IDC_CANCEL_MERGE, "取消", {70, 395, 50, 14}},
};

struct LanguageTexts {
    const char* caption;
    const char* merge;
    const char* cancel;
    const char* prevGroup;
    const char* prevPage;
    const char* nextPage;
    const char* nextGroup;
    const char* mergeFailed;
};

// Indexed by the language number, 0 to 2. Entry 0 is the fallback for other numbers.
const LanguageTexts kTexts[] = {
    {"存为多页文件", "合并图像", "取消", "前一组", "前一张", "后一张", "后一组",
     "多页文件保存失败，页面文件已保留。"},
    {"儲存到多頁文件", "組合圖像", "取消", "前四張", "前一張", "後一張", "後四張",
     "多頁文件儲存失敗，頁面檔案已保留。"},
    {"Save in MultiPage File", "Combine", "Cancel", "Last Four", "Last One", "Next One", "Next Four",
     "The multi-page file could not be saved. The page files were kept."},
};

} // namespace

CMultiPageDlg::CMultiPageDlg(QWidget* parent, int mode, int language)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_Language(language), m_Mode(mode)
{
    // The texts of language 0 are loaded first because SetLanguageTexts leaves everything as it is
    // for numbers other than 1 and 2.
    const LanguageTexts& t = kTexts[0];
    m_Caption = QString::fromUtf8(t.caption);
    m_TipPrevGroup = QString::fromUtf8(t.prevGroup);
    m_TipPrevPage = QString::fromUtf8(t.prevPage);
    m_TipNextPage = QString::fromUtf8(t.nextPage);
    m_TipNextGroup = QString::fromUtf8(t.nextGroup);
    m_TextMergeFailed = QString::fromUtf8(t.mergeFailed);
    OnInitDialog();
}

CMultiPageDlg::~CMultiPageDlg()
{
    // m_MergedPages is filled only by a successful merge, so cancelling the dialog deletes no page
    // files here.
    if (m_Settings.SRC == 0)
        DeleteTemporaryPages();
}

void CMultiPageDlg::OnInitDialog()
{
    setFixedSize(DialogSize(120, 409));
    for (int i = 0; i < 6; ++i)
        m_Buttons[i] = CreateDialogButton(this, kButtons[i].text, kButtons[i].rect);
    GetDlgItem(IDC_PREV_PAGE)->setDefault(true);
    connect(GetDlgItem(IDC_PREV_GROUP), &QPushButton::clicked, this, &CMultiPageDlg::OnPrevGroup);
    connect(GetDlgItem(IDC_PREV_PAGE), &QPushButton::clicked, this, &CMultiPageDlg::OnPrevPage);
    connect(GetDlgItem(IDC_NEXT_PAGE), &QPushButton::clicked, this, &CMultiPageDlg::OnNextPage);
    connect(GetDlgItem(IDC_NEXT_GROUP), &QPushButton::clicked, this, &CMultiPageDlg::OnNextGroup);
    connect(GetDlgItem(IDC_MERGE), &QPushButton::clicked, this, &CMultiPageDlg::OnMerge);
    connect(GetDlgItem(IDC_CANCEL_MERGE), &QPushButton::clicked, this, &CMultiPageDlg::OnCancelButton);

    // Must follow the creation of the buttons, whose texts it replaces, and come before the
    // caption and tooltips are applied from the members it sets.
    SetLanguageTexts(m_Language);
    setWindowTitle(m_Caption);

    // Blue tooltip text.
    setStyleSheet(QStringLiteral("QToolTip { color: rgb(0, 0, 255); }"));
    GetDlgItem(IDC_PREV_GROUP)->setToolTip(m_TipPrevGroup);
    GetDlgItem(IDC_PREV_PAGE)->setToolTip(m_TipPrevPage);
    GetDlgItem(IDC_NEXT_PAGE)->setToolTip(m_TipNextPage);
    GetDlgItem(IDC_NEXT_GROUP)->setToolTip(m_TipNextGroup);

    // Slightly see-through, like the other floating windows of the program.
    setWindowOpacity(240.0 / 255.0);

    // Four empty frames until the first page arrives.
    for (int i = 0; i < MultiPageList::kTiles; ++i) {
        auto tile = std::make_unique<ThumbnailTile>();
        tile->m_Index = i;
        // Tiles are stacked 151 pixels apart, with tops at 30, 181, 332 and 483. The fourth ends
        // at 629, above the merge buttons, which DialogUnitsY puts at 642.
        const int top = 30 + i * (kTileHeight + 5);
        tile->m_Rect = {25, top, 25 + kTileWidth, top + kTileHeight};
        tile->m_NotifyMessage = WM_THUMBNAIL_CLICK;
        tile->m_Owner = this;
        tile->m_Framed = true;
        m_Tiles.push_back(std::move(tile));
    }
}

void CMultiPageDlg::SetLanguageTexts(int language)
{
    if (language != 1 && language != 2)
        return;
    const LanguageTexts& t = kTexts[language];
    m_Caption = QString::fromUtf8(t.caption);
    GetDlgItem(IDC_MERGE)->setText(QString::fromUtf8(t.merge));
    GetDlgItem(IDC_CANCEL_MERGE)->setText(QString::fromUtf8(t.cancel));
    m_TipPrevGroup = QString::fromUtf8(t.prevGroup);
    m_TipPrevPage = QString::fromUtf8(t.prevPage);
    m_TipNextPage = QString::fromUtf8(t.nextPage);
    m_TipNextGroup = QString::fromUtf8(t.nextGroup);
    m_TextMergeFailed = QString::fromUtf8(t.mergeFailed);
}

// Gives nullptr for an id outside the table; the callers here use the result unchecked, so their
// ids must be in kButtons.
QPushButton* CMultiPageDlg::GetDlgItem(int id) const
{
    for (int i = 0; i < 6; ++i)
        if (kButtons[i].id == id)
            return m_Buttons[i];
    return nullptr;
}

void CMultiPageDlg::AddPage(const std::wstring& path)
{
    m_Pages.AddPage(path);
    RefreshTiles(-1);
}

void CMultiPageDlg::RefreshTiles(int start)
{
    // Without tiles the list is not asked at all, and a false from Show leaves the present
    // pictures alone.
    if (m_Tiles.empty() || !m_Pages.Show(start))
        return;
    ShowListedPages();
}

void CMultiPageDlg::ShowListedPages()
{
    for (int t = 0; t < MultiPageList::kTiles; ++t) {
        ThumbnailTile& tile = *m_Tiles[t];
        tile.Clear();
        // The empty-page picture is loaded first, so slots without a page, marked by a negative
        // number, still show something.
        tile.LoadBitmapResource(IDB_EMPTY_PAGE);
        const int page = m_Pages.Shown()[t];
        if (page >= 0) {
            // The tile keeps the page's index in the list, because the menu commands start from a
            // tile and need the page behind it.
            tile.m_PageNumber = page;
            tile.LoadImageFile(m_Pages.Pages()[page]);
        }
    }
    update();
}

void CMultiPageDlg::Browse(bool (MultiPageList::*step)())
{
    // The tiles are tested first so that the list does not move on once OnClose has emptied them.
    if (!m_Tiles.empty() && (m_Pages.*step)())
        ShowListedPages();
}

void CMultiPageDlg::OnPrevPage()
{
    Browse(&MultiPageList::PrevPage);
}

void CMultiPageDlg::OnNextPage()
{
    Browse(&MultiPageList::NextPage);
}

void CMultiPageDlg::OnPrevGroup()
{
    Browse(&MultiPageList::PrevGroup);
}

void CMultiPageDlg::OnNextGroup()
{
    Browse(&MultiPageList::NextGroup);
}

void CMultiPageDlg::OnLButtonDown(QPoint point)
{
    for (auto& tile : m_Tiles)
        if (tile->m_Index != -1)
            tile->OnLButtonDown(point);
}

void CMultiPageDlg::OnLButtonUp(QPoint point)
{
    for (auto& tile : m_Tiles) {
        // Passes over tiles on which no press began, so a release counts as a click only where the
        // button also went down.
        if (tile->m_Index == -1 || !tile->HasImage() || tile->m_Path.empty() || !tile->m_Pressed)
            continue;
        // The pressed look is undone even when the mouse was dragged off the tile; opening the
        // file then depends on where it was released.
        tile->m_Hover = false;
        tile->m_Pressed = false;
        tile->Invalidate();
        if (RectContains(tile->m_Rect, point)) {
            // The last argument tells the clicks apart: 1 for left, 2 for right. OnPageMenu acts
            // on 2 alone.
            platform::PostMessage(this, tile->m_NotifyMessage, static_cast<WPARAM>(tile->m_Index), 1);
            GetFileOpener().Open(tile->m_Path);
        }
    }
}

void CMultiPageDlg::OnRButtonDown(QPoint point)
{
    // Kept because the menu opens later, when the posted message arrives, and needs the point of
    // the click.
    m_MenuPoint = point;
    for (auto& tile : m_Tiles) {
        if (tile->m_Index != -1 && !tile->m_Path.empty() && tile->HasImage() && RectContains(tile->m_Rect, point))
            platform::PostMessage(this, tile->m_NotifyMessage, static_cast<WPARAM>(tile->m_Index), 2);
    }
}

std::unique_ptr<QMenu> CMultiPageDlg::CreatePageMenu()
{
    // Delete, insert, and "before page k" (%1) by language.
    static const char* const kMenuTexts[3][3] = {
        {"删除", "插入", "%1之前"},
        {"刪除", "插入", "%1之前"},
        {"Delete", "Insert", "Before %1"},
    };
    const char* const* texts = kMenuTexts[m_Language == 1 || m_Language == 2 ? m_Language : 0];
    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(QString::fromUtf8(texts[0]))->setData(ID_DELETE_PAGE);
    QMenu* insert = menu->addMenu(QString::fromUtf8(texts[1]));
    // Entry k carries ID_DELETE_PAGE + k. There is at least one entry, even for an empty list.
    for (int k = 1; k <= std::max(1, m_Pages.Count()); ++k)
        insert->addAction(QString::fromUtf8(texts[2]).arg(k))->setData(ID_DELETE_PAGE + k);
    return menu;
}

QAction* CMultiPageDlg::ExecMenu(QMenu& menu, QPoint globalPos)
{
    return menu.exec(globalPos);
}

void CMultiPageDlg::OnPageMenu(WPARAM slot, LPARAM kind)
{
    // The slot is a tile's index, not a page's; OnCommand and OnDeletePage find the page through
    // m_PageNumber.
    if (kind != 2 || slot >= static_cast<WPARAM>(m_Pages.Count()))
        return;
    m_MenuTile = static_cast<int>(slot);
    std::unique_ptr<QMenu> menu = CreatePageMenu();
    // A menu dismissed without a choice gives a null action and changes nothing.
    if (QAction* chosen = ExecMenu(*menu, mapToGlobal(m_MenuPoint)))
        OnCommand(chosen->data().toInt());
}

bool CMultiPageDlg::OnCommand(int id)
{
    if (id == ID_DELETE_PAGE) {
        OnDeletePage();
        return true;
    }
    const int n = m_Pages.Count();
    // The upper limit follows the number of pages: with 3 pages, ids above ID_DELETE_PAGE + 3 are
    // not taken as a move.
    if (id < ID_INSERT_BEFORE_1 || id > ID_DELETE_PAGE + n)
        return false;
    if (m_MenuTile >= 0 && m_MenuTile < static_cast<int>(m_Tiles.size())) {
        const int page = m_Tiles[m_MenuTile]->m_PageNumber;
        // The difference is the target position counted from 0, so the first insert id moves the
        // page to the front.
        if (page >= 0 && m_Pages.MovePage(page, id - ID_INSERT_BEFORE_1) && !m_Tiles.empty())
            ShowListedPages();
    }
    // True says that the id was a move command, even if no page moved.
    return true;
}

void CMultiPageDlg::OnDeletePage()
{
    if (m_MenuTile < 0 || m_MenuTile >= static_cast<int>(m_Tiles.size()))
        return;
    const int page = m_Tiles[m_MenuTile]->m_PageNumber;
    if (page < 0 || page >= m_Pages.Count())
        return;
    // The user asked for the page to go: its file goes too, whatever SRC says.
    std::error_code ec;
    // The file is removed first, while the list still holds its path. The error code form does not
    // throw for a file that is missing or locked, and the page leaves the list either way.
    std::filesystem::remove(platform::WideToUtf8(m_Pages.Pages()[page]), ec);
    m_Pages.RemovePage(page);
    // Forgets the tile, so another delete needs a new menu.
    m_MenuTile = -1;
    ShowListedPages();
}

void CMultiPageDlg::OnMerge()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::wstring> written;
    bool ok = true;
    // Another mode, or mode 1 without pages, writes nothing and counts as success, so the dialog
    // closes.
    if (m_Mode == 0)
        ok = WritePdf(written);
    else if (m_Mode == 1 && m_Pages.Count() > 0)
        ok = WriteTiff(written);
    // The normal cursor returns before the message box, which waits for the user.
    QApplication::restoreOverrideCursor();

    if (!ok) {
        // Nothing is deleted and the pages stay collected, so the user can try again.
        platform::ShowMessage(m_TextMergeFailed.toStdWString(), L"", MB_ICONERROR);
        return;
    }
    // Set only after success, so a failed attempt marks no file for deletion.
    m_MergedPages = std::move(written);
    OnClose();
    // The result is Rejected after a merge as well as after a cancel, so it does not tell the two
    // apart.
    done(QDialog::Rejected);
}

void CMultiPageDlg::OnCancelButton()
{
    OnClose();
    done(QDialog::Rejected);
}

void CMultiPageDlg::OnClose()
{
    // Posted, not called directly, so the handler running now can finish before the parent reacts.
    platform::PostMessage(parentWidget(), WM_MULTIPAGE_CLOSED, 0, 0);
    m_Tiles.clear();
}

bool CMultiPageDlg::WritePdf(std::vector<std::wstring>& written)
{
    const std::string pdf = MakePdfPath(m_OutputPath);
    if (pdf.empty())
        return false;
    std::vector<std::string> images;
    for (const std::wstring& page : m_Pages.Pages()) {
        std::string ansi;
        // A path that cannot be converted is left out of both lists, so its file is neither merged
        // nor deleted afterwards.
        if (WideToMultiByteString(page, ansi, CP_ACP) != 0)
            continue;
        images.push_back(std::move(ansi));
        written.push_back(page);
    }
    // The page list was filled before the PDF exists; OnMerge drops it when this returns false.
    return MakePdfFromImages(pdf, std::move(images)) == 0;
}

bool CMultiPageDlg::WriteTiff(std::vector<std::wstring>& written)
{
    CTiffWriter writer;
    if (!writer.Open(m_OutputPath, 1))
        return false;
    // Unreadable pages are left out; the file is put in place only when it
    // holds at least one page and every page was written whole.
    bool failed = false;
    for (const std::wstring& page : m_Pages.Pages()) {
        const cv::Mat image = LoadImageFileToMat(page);
        if (image.empty())
            continue;
        // Mode 0 takes three-channel images only; a refusal ends the loop and makes the merge
        // fail.
        if (!writer.WriteImage(m_OutputPath, image, 0)) {
            failed = true;
            break;
        }
        // Recorded after the write, so pages skipped as unreadable are never among the files to
        // delete.
        written.push_back(page);
    }
    const bool placed = writer.Close();
    return placed && !failed;
}

void CMultiPageDlg::DeleteTemporaryPages()
{
    std::error_code ec;
    // An error on one file is ignored and the loop goes on to the next.
    for (const std::wstring& page : m_MergedPages)
        std::filesystem::remove(platform::WideToUtf8(page), ec);
}

bool CMultiPageDlg::event(QEvent* e)
{
    if (const platform::MessageEvent* m = platform::AsMessage(e)) {
        if (m->message == WM_THUMBNAIL_CLICK)
            OnPageMenu(m->wParam, m->lParam);
        // Posted messages end here, even those with another number, and do not reach QDialog.
        return true;
    }
    return QDialog::event(e);
}

void CMultiPageDlg::paintEvent(QPaintEvent* e)
{
    // The base class paints first so that the tiles end up on top.
    QDialog::paintEvent(e);
    QPainter painter(this);
    for (auto& tile : m_Tiles)
        tile->Draw(painter);
}

void CMultiPageDlg::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(e->position().toPoint());
    else if (e->button() == Qt::RightButton)
        OnRButtonDown(e->position().toPoint());
    QDialog::mousePressEvent(e);
}

void CMultiPageDlg::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonUp(e->position().toPoint());
    QDialog::mouseReleaseEvent(e);
}

void CMultiPageDlg::closeEvent(QCloseEvent* e)
{
    // The window stays until the parent deletes the dialog.
    OnClose();
    e->ignore();
}

void CMultiPageDlg::reject()
{
    // Escape acts as the cancel button, so the parent always hears of the end.
    OnCancelButton();
}
