#pragma once
#include <array>
#include <memory>
#include <string>

#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>

#include "foundation/SettingsRecord.h"
#include "imaging/ui/ThumbnailTile.h"
#include "platform/Messages.h"

class QAction;
class QMenu;
class QPushButton;

// Posted to the merge dialog's owner when the dialog's window goes away
// (wParam the dialog's address, only to identify it; lParam 0). The dialog
// deletes itself afterwards: owners keep it in a QPointer.
constexpr unsigned WM_MERGE_CLOSED = WM_USER + 53;

// Joins two captured pictures into one, above each other or side by side.
// Modeless; deletes itself when it closes. On OK the owner's merged-image
// path receives the written file's path, on Cancel the empty text.
class CShowImageDlg : public QDialog {
    Q_OBJECT

public:
    enum { IDD = 141 };
    enum : int { IDC_PRINT = 1152, IDC_DIRECTION = 1025, IDC_SWAP = 1020 };
    enum : int { ID_MENU_DELETE_FILE = 32771, ID_MENU_OPEN_FILE = 32773 };

    // mergedImagePath: the owner's text that learns the result; may be null.
    CShowImageDlg(QWidget* owner, std::wstring* mergedImagePath, int language);
    ~CShowImageDlg() override;

    void AddImage(const std::wstring& path);

    void SetLanguageTexts(int language);
    QPushButton* GetDlgItem(int id) const;

    // Handlers.
    void OnSwap();
    void OnToggleDirection();
    void OnOK();
    void OnCancel();
    void OnPrint();
    void OnRButtonDown(QPoint point);
    void OnTileMenu(WPARAM slot, LPARAM kind);
    void OnMenuDeleteFile();
    void OnMenuOpenFile();

    // The tiles' menu.
    std::unique_ptr<QMenu> CreateTileMenu();

    std::wstring m_OutputPath;
    int m_Language;
    QString m_TextSideBySide;
    QString m_TextTopBottom;
    QString m_TextNeedTwo;
    QString m_TextMergeFailed;
    std::array<std::unique_ptr<ThumbnailTile>, 2> m_Tiles;
    SettingsRecord m_Settings;
    QWidget* m_Owner;
    std::wstring* m_MergedImagePath;
    QSize m_TileArea;
    int m_Vertical = 1;
    int m_InOrder = 1;
    int m_ImageCount = 0;
    int m_NextSlot = 0;
    int m_MenuTile = -1;
    std::wstring m_ResultPath;
    QPoint m_MenuPoint;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void accept() override;
    void reject() override;
    // Shows the menu and answers the chosen item (nullptr for none).
    virtual QAction* ExecMenu(QMenu& menu, QPoint globalPos);

private:
    void OnInitDialog();
    // The button row fitted to the texts of the language.
    void PlaceButtons();
    void Layout();
    // The two pictures in the order shown: top or left first.
    std::wstring FirstPath() const;
    std::wstring SecondPath() const;
    bool HasTwoPictures();
    void DestroyWindow();

    std::array<QPushButton*, 5> m_Buttons{};
    bool m_LaidOut = false;
    bool m_Destroyed = false;
};
