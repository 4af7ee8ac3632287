/*
 * Lets the user arrange two pictures, then merges them into a file or prints the merged result.
 * AddImage fills the tiles, and Layout places them according to m_Vertical and m_InOrder, the same
 * two values that later steer the merge, so the result matches the view. A right click travels as
 * a posted message through event to OnTileMenu, which runs the chosen command. OK and Cancel both
 * end in DestroyWindow, which notifies the owner, releases the tiles and schedules the deletion.
 */
#include "imaging/ui/ShowImageDlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "imaging/CaptureJob.h"
#include "imaging/ImageMerge.h"
#include "imaging/formats/PictureReader.h"
#include "imaging/ui/DialogLayout.h"
#include "imaging/ui/FileOpener.h"
#include "imaging/ui/MergeLayout.h"
#include "imaging/ui/PrintJob.h"
#include "platform/Notifier.h"
#include "platform/TextCodec.h"

namespace {

struct ButtonSpec {
    int id;
    const char* text;
    int x;  // dialog units; all buttons 37 x 14 at y 7
};
// Dialog units: the template's button width and gap, and the room a text
// keeps from its button's edges.
constexpr int kButtonWidth = 37;
constexpr int kButtonGap = 2;
constexpr int kTextMargin = 2;

// The order matters: entry i describes m_Buttons[i], and GetDlgItem and PlaceButtons rely on that
// pairing. The direction button has no text here because Layout sets it.
const ButtonSpec kButtons[] = {
    {CShowImageDlg::IDC_PRINT, "打印", 7},
    {CShowImageDlg::IDC_DIRECTION, "", 46},
    {CShowImageDlg::IDC_SWAP, "交换位置", 85},
    {IDCANCEL, "取消", 124},
    {IDOK, "确定", 163},
};

struct LanguageTexts {
    const char* caption;
    const char* ok;
    const char* cancel;
    const char* swap;
    const char* print;
    const char* sideBySide;
    const char* topBottom;
    const char* needTwo;
    const char* mergeFailed;
};

// Indexed by language number, 0 to 2; SetLanguageTexts checks the number before it reads a row.
const LanguageTexts kTexts[] = {
    {"图像合并", "确定", "取消", "交换位置", "打印", "左右合并", "上下合并", "需要2张图片才能合并", "图像合并失败"},
    {"圖像合併", "確認", "取消", "交換順序", "列印", "左右合併", "上下合併", "需要2張圖片才能合併", "圖像合併失敗"},
    {"Image combination", "OK", "Cancel", "Swap", "Print", "Horizontal", "Vertical",
     "You need 2 pictures for combination", "The pictures could not be combined"},
};

// The print merge goes through a file in the working folder.
const wchar_t kPrintTempName[] = L"PTmp.bmp";

// Deletes without throwing: the error code takes any failure, which is then ignored, and a file
// that does not exist is no error.
void RemoveFile(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::remove(platform::WideToUtf8(path), ec);
}

} // namespace

CShowImageDlg::CShowImageDlg(QWidget* owner, std::wstring* mergedImagePath, int language)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_Language(language), m_Owner(owner), m_MergedImagePath(mergedImagePath)
{
    // Row 0 supplies the starting texts, which stay in force unless the language is 1 or 2.
    const LanguageTexts& t = kTexts[0];
    m_TextSideBySide = QString::fromUtf8(t.sideBySide);
    m_TextTopBottom = QString::fromUtf8(t.topBottom);
    m_TextNeedTwo = QString::fromUtf8(t.needTwo);
    m_TextMergeFailed = QString::fromUtf8(t.mergeFailed);
    for (int i = 0; i < 2; ++i) {
        auto tile = std::make_unique<ThumbnailTile>();
        tile->m_Index = i;
        // A placeholder until AddImage knows the tile size and Layout the position.
        tile->m_Rect = {0, 0, 1, 1};
        // OnRButtonDown posts this message with m_Index as wParam, which is how OnTileMenu learns
        // the tile.
        tile->m_NotifyMessage = WM_THUMBNAIL_CLICK;
        tile->m_Owner = this;
        tile->m_Framed = true;
        m_Tiles[i] = std::move(tile);
    }
    OnInitDialog();
}

CShowImageDlg::~CShowImageDlg() = default;

void CShowImageDlg::OnInitDialog()
{
    setWindowTitle(QString::fromUtf8(kTexts[0].caption));
    // The buttons must exist before the GetDlgItem calls below and before SetLanguageTexts, which
    // all use them without a null check.
    for (size_t i = 0; i < m_Buttons.size(); ++i)
        m_Buttons[i] = CreateDialogButton(this, kButtons[i].text, QRect(kButtons[i].x, 7, kButtonWidth, 14));
    GetDlgItem(IDOK)->setDefault(true);
    connect(GetDlgItem(IDC_PRINT), &QPushButton::clicked, this, &CShowImageDlg::OnPrint);
    connect(GetDlgItem(IDC_DIRECTION), &QPushButton::clicked, this, &CShowImageDlg::OnToggleDirection);
    connect(GetDlgItem(IDC_SWAP), &QPushButton::clicked, this, &CShowImageDlg::OnSwap);
    connect(GetDlgItem(IDCANCEL), &QPushButton::clicked, this, &CShowImageDlg::OnCancel);
    connect(GetDlgItem(IDOK), &QPushButton::clicked, this, &CShowImageDlg::OnOK);
    // Without tracking, move events would arrive only while a button is held, and mouseMoveEvent
    // could not keep m_MenuPoint current.
    setMouseTracking(true);
    SetLanguageTexts(m_Language);
}

// Languages other than 1 and 2 keep the texts already in place. Either way the button row is
// fitted again, since its widths depend on the texts.
void CShowImageDlg::SetLanguageTexts(int language)
{
    if (language != 1 && language != 2) {
        PlaceButtons();
        return;
    }
    const LanguageTexts& t = kTexts[language];
    setWindowTitle(QString::fromUtf8(t.caption));
    GetDlgItem(IDOK)->setText(QString::fromUtf8(t.ok));
    GetDlgItem(IDCANCEL)->setText(QString::fromUtf8(t.cancel));
    GetDlgItem(IDC_SWAP)->setText(QString::fromUtf8(t.swap));
    GetDlgItem(IDC_PRINT)->setText(QString::fromUtf8(t.print));
    m_TextSideBySide = QString::fromUtf8(t.sideBySide);
    m_TextTopBottom = QString::fromUtf8(t.topBottom);
    m_TextNeedTwo = QString::fromUtf8(t.needTwo);
    m_TextMergeFailed = QString::fromUtf8(t.mergeFailed);
    PlaceButtons();
}

void CShowImageDlg::PlaceButtons()
{
    // Each button at least its template width and as wide as its text needs
    // in the dialog's font (the direction button for both of its texts), the
    // template's gap apart, from the template's left.
    int x = DialogUnitsX(kButtons[0].x);
    for (size_t i = 0; i < m_Buttons.size(); ++i) {
        QPushButton* button = m_Buttons[i];
        const QStringList texts = kButtons[i].id == IDC_DIRECTION ? QStringList{m_TextSideBySide, m_TextTopBottom}
                                                                  : QStringList{button->text()};
        int text = 0;
        // Measuring both direction texts keeps the row steady when the user toggles the direction.
        for (const QString& t : texts)
            text = std::max(text, button->fontMetrics().horizontalAdvance(t));
        QStyleOptionButton option;
        option.initFrom(button);
        // The part of the button's width that the style uses for borders and padding, which the
        // text cannot occupy.
        const int frame =
            button->width() - button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        // For example, a text of 60 pixels, a frame of 10 and a margin of 4 need 74, which
        // replaces a template width of 65; a text of 40 would keep the 65.
        const int width = std::max(DialogUnitsX(kButtonWidth), text + frame + DialogUnitsX(kTextMargin));
        button->setGeometry(x, button->y(), width, button->height());
        x += width + DialogUnitsX(kButtonGap);
    }
}

// Searches the table by id and answers nullptr for an id that is not one of the five buttons.
QPushButton* CShowImageDlg::GetDlgItem(int id) const
{
    for (size_t i = 0; i < m_Buttons.size(); ++i)
        if (kButtons[i].id == id)
            return m_Buttons[i];
    return nullptr;
}

void CShowImageDlg::AddImage(const std::wstring& path)
{
    if (!m_Tiles[0] || !m_Tiles[1])
        return;
    // Only the first readable picture sets the tile size. An unreadable one leaves the count at 0,
    // so the next picture is tried as the first. Taking a picture out later does not lower the
    // count, so the size then stays.
    if (m_ImageCount == 0) {
        const QImage first = LoadPictureFile(path);
        if (first.isNull())
            return;
        m_TileArea = MergeTileArea(first.width(), first.height());
        for (auto& tile : m_Tiles)
            tile->m_Rect = {0, 0, m_TileArea.width(), m_TileArea.height()};
    }
    ++m_ImageCount;
    const int slot = ChooseMergeSlot(m_Tiles[0]->m_Path.empty(), m_Tiles[1]->m_Path.empty(), m_NextSlot);
    m_Tiles[slot]->LoadImageFile(path);
}

void CShowImageDlg::Layout()
{
    if (!m_Tiles[0] || !m_Tiles[1])
        return;
    const bool vertical = m_Vertical != 0;
    MergeLayout layout = ComputeMergeLayout(m_TileArea, GetDlgItem(IDOK)->height(), vertical);
    // Wide enough for the button row too.
    const int row = m_Buttons.back()->geometry().right() + 1 + DialogUnitsX(kButtons[0].x);
    // Widening the client area alone leaves the tile rectangles as they were computed.
    layout.client.setWidth(std::max(layout.client.width(), row));
    // The button names the direction a click leads to, not the current one: while the pictures are
    // stacked it offers side by side.
    GetDlgItem(IDC_DIRECTION)->setText(vertical ? m_TextSideBySide : m_TextTopBottom);
    // Swapping exchanges the places, not the contents: each tile keeps its index and path, so a
    // menu message still reaches the right picture.
    ThumbnailTile& first = *m_Tiles[m_InOrder ? 0 : 1];
    ThumbnailTile& second = *m_Tiles[m_InOrder ? 1 : 0];
    first.m_Rect = layout.first;
    second.m_Rect = layout.second;
    if (isVisible()) {
        // A new layout grows or shrinks the dialog about its centre.
        const QPoint centre = geometry().center();
        resize(layout.client);
        move(centre - QPoint(width() / 2, height() / 2));
    } else {
        // Never moved before it shows, Qt opens it centred on the main window.
        resize(layout.client);
    }
    update();
}

void CShowImageDlg::OnSwap()
{
    // FirstPath and SecondPath read the same flag, so the merge order changes together with the
    // view.
    m_InOrder = !m_InOrder;
    Layout();
}

void CShowImageDlg::OnToggleDirection()
{
    m_Vertical = !m_Vertical;
    Layout();
}

// Needs both tiles alive, as after HasTwoPictures has succeeded; the tile pointers are not checked
// here. The same holds for SecondPath.
std::wstring CShowImageDlg::FirstPath() const
{
    return m_Tiles[m_InOrder ? 0 : 1]->m_Path;
}

std::wstring CShowImageDlg::SecondPath() const
{
    return m_Tiles[m_InOrder ? 1 : 0]->m_Path;
}

// Goes by the tiles' paths, not by whether their images were decoded, and tells the user when one
// is missing.
bool CShowImageDlg::HasTwoPictures()
{
    if (m_Tiles[0] && m_Tiles[1] && !m_Tiles[0]->m_Path.empty() && !m_Tiles[1]->m_Path.empty())
        return true;
    platform::ShowMessage(m_TextNeedTwo.toStdWString(), L"", MB_ICONWARNING);
    return false;
}

void CShowImageDlg::OnOK()
{
    if (!HasTwoPictures())
        return;
    CCaptureJob job(0);
    // Without an output path, OK does nothing and the dialog stays open.
    if (m_OutputPath.empty())
        return;
    job.Settings = m_Settings;
    // Copied out of the tiles, because the paths are still needed to delete the sources after the
    // merge.
    const std::wstring first = FirstPath();
    const std::wstring second = SecondPath();
    const std::wstring merged = MergeImageFiles(&job, first, second, m_OutputPath, 0, m_Vertical != 0);
    if (merged.empty()) {
        // Sources stay and the dialog stays open, so nothing is lost.
        platform::ShowMessage(m_TextMergeFailed.toStdWString(), L"", MB_ICONERROR);
        return;
    }
    m_ResultPath = merged;
    // The owner's text must still exist at this point; it is written before the closing notice is
    // posted, so the owner finds the result when the notice arrives.
    if (m_MergedImagePath)
        *m_MergedImagePath = merged;
    // The sources go only after a successful merge, and only when SRC is 0; with other values they
    // remain on disk.
    if (m_Settings.SRC == 0) {
        RemoveFile(first);
        RemoveFile(second);
    }
    done(QDialog::Accepted);
    DestroyWindow();
}

void CShowImageDlg::OnCancel()
{
    // An empty text tells the owner that no merged file was produced.
    if (m_MergedImagePath)
        m_MergedImagePath->clear();
    done(QDialog::Rejected);
    DestroyWindow();
}

void CShowImageDlg::OnPrint()
{
    if (!HasTwoPictures())
        return;
    // Printing merges in colour at quality 80; the user's own settings stay
    // as they are for a later OK.
    CCaptureJob job(0);
    // Works on a copy, so the two overrides below never reach m_Settings.
    job.Settings = m_Settings;
    job.Settings.COLOR = 0;
    job.Settings.JPGQuality = 80;
    const std::wstring merged = MergeImageFiles(&job, FirstPath(), SecondPath(), kPrintTempName, 10, m_Vertical != 0);
    if (merged.empty()) {
        platform::ShowMessage(m_TextMergeFailed.toStdWString(), L"", MB_ICONERROR);
        return;
    }
    {
        // The inner block ends the print job, and with it its log, before the temporary file is
        // removed.
        CPrintJob print(m_Settings.Language);
        print.m_Settings = m_Settings;
        print.PrintImageFile(merged);
    }
    // Removed whether or not printing succeeded, as the print result is not used.
    RemoveFile(merged);
}

// Requires a tile with a path and a loaded image under the pointer. The menu is requested by a
// posted message, so this mouse handler returns before the menu's own event loop starts. The 2 in
// lParam is the only kind OnTileMenu accepts.
void CShowImageDlg::OnRButtonDown(QPoint point)
{
    m_MenuPoint = point;
    for (auto& tile : m_Tiles) {
        if (tile && tile->m_Index != -1 && !tile->m_Path.empty() && tile->HasImage() && RectContains(tile->m_Rect, point))
            platform::PostMessage(this, tile->m_NotifyMessage, static_cast<WPARAM>(tile->m_Index), 2);
    }
}

std::unique_ptr<QMenu> CShowImageDlg::CreateTileMenu()
{
    const TileMenuTexts& texts = TileMenuTextsFor(m_Language);
    auto menu = std::make_unique<QMenu>(this);
    // The command id travels as the action's data, and OnTileMenu compares against it.
    menu->addAction(QString::fromUtf8(texts.deleteFile))->setData(ID_MENU_DELETE_FILE);
    menu->addAction(QString::fromUtf8(texts.openFile))->setData(ID_MENU_OPEN_FILE);
    return menu;
}

QAction* CShowImageDlg::ExecMenu(QMenu& menu, QPoint globalPos)
{
    return menu.exec(globalPos);
}

void CShowImageDlg::OnTileMenu(WPARAM slot, LPARAM kind)
{
    if (kind != 2)
        return;
    // Remembered for the command handlers, which take no argument; they check its range and set it
    // back to -1 once done.
    m_MenuTile = static_cast<int>(slot);
    // The menu owns its actions, so it must outlive the reads of chosen below.
    std::unique_ptr<QMenu> menu = CreateTileMenu();
    QAction* chosen = ExecMenu(*menu, mapToGlobal(m_MenuPoint));
    if (!chosen)
        return;
    if (chosen->data().toInt() == ID_MENU_DELETE_FILE)
        OnMenuDeleteFile();
    else if (chosen->data().toInt() == ID_MENU_OPEN_FILE)
        OnMenuOpenFile();
}

void CShowImageDlg::OnMenuDeleteFile()
{
    if (m_MenuTile < 0 || m_MenuTile > 1 || !m_Tiles[m_MenuTile])
        return;
    // Only out of the merge: the file stays on disk.
    m_Tiles[m_MenuTile]->Clear();
    m_Tiles[m_MenuTile]->Invalidate();
    m_MenuTile = -1;
}

void CShowImageDlg::OnMenuOpenFile()
{
    if (m_MenuTile < 0 || m_MenuTile > 1 || !m_Tiles[m_MenuTile])
        return;
    GetFileOpener().Open(m_Tiles[m_MenuTile]->m_Path);
    m_MenuTile = -1;
}

// Runs its steps once, however often it is called, so the owner gets a single closing notice. The
// object itself lives on until control is back in the event loop, which lets the handler that
// called this finish.
void CShowImageDlg::DestroyWindow()
{
    if (m_Destroyed)
        return;
    m_Destroyed = true;
    hide();
    platform::PostMessage(m_Owner, WM_MERGE_CLOSED, reinterpret_cast<WPARAM>(this), 0);
    // From here on the tile pointers are null, which is why painting and the mouse handler test
    // them.
    for (auto& tile : m_Tiles)
        tile.reset();
    deleteLater();
}

bool CShowImageDlg::event(QEvent* e)
{
    if (const platform::MessageEvent* m = platform::AsMessage(e)) {
        if (m->message == WM_THUMBNAIL_CLICK)
            OnTileMenu(m->wParam, m->lParam);
        // Every posted platform message counts as handled, including those with another number;
        // other events go on to QDialog.
        return true;
    }
    return QDialog::event(e);
}

void CShowImageDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Lays out on the first showing only; showing the dialog again keeps its size and place.
    if (!m_LaidOut) {
        m_LaidOut = true;
        Layout();
    }
}

void CShowImageDlg::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    QPainter painter(this);
    // The tiles are not child widgets, so the dialog paints them itself, over its own background.
    for (auto& tile : m_Tiles)
        if (tile)
            tile->Draw(painter);
}

void CShowImageDlg::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        OnRButtonDown(e->position().toPoint());
    QDialog::mousePressEvent(e);
}

void CShowImageDlg::mouseMoveEvent(QMouseEvent* e)
{
    m_MenuPoint = e->position().toPoint();
    QDialog::mouseMoveEvent(e);
}

// Routes Qt's own accept through OnOK, so the dialog cannot close as accepted without a merged
// file.
void CShowImageDlg::accept()
{
    OnOK();
}

// OnCancel closes through done and not through reject, so this override does not call itself.
void CShowImageDlg::reject()
{
    // Escape and the close box cancel.
    OnCancel();
}
