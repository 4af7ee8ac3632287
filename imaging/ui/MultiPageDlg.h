#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QPoint>
#include <QString>

#include "foundation/SettingsRecord.h"
#include "imaging/ui/MultiPageList.h"
#include "imaging/ui/ThumbnailTile.h"
#include "platform/Messages.h"

class QAction;
class QMenu;
class QPushButton;

// Posted to the composer's parent when the composer closes (wParam 0,
// lParam 0). The parent then deletes the composer; it never deletes itself.
constexpr unsigned WM_MULTIPAGE_CLOSED = WM_USER + 49;

// Collects captured pages beside the main window and writes them as one PDF
// (mode 0) or one multi-page TIFF (mode 1). Modeless.
class CMultiPageDlg : public QDialog {
    Q_OBJECT

public:
    enum { IDD = 223 };
    enum : int {
        IDC_PREV_GROUP = 1164,
        IDC_PREV_PAGE = 1161,
        IDC_NEXT_PAGE = 1092,
        IDC_NEXT_GROUP = 1094,
        IDC_MERGE = 1153,
        IDC_CANCEL_MERGE = 1155,
    };
    // Page menu commands; ID_INSERT_BEFORE_1 + k - 1 moves the page before page k.
    enum : int { ID_DELETE_PAGE = 32786, ID_INSERT_BEFORE_1 = 32787 };

    CMultiPageDlg(QWidget* parent, int mode, int language);
    ~CMultiPageDlg() override;

    // Adds a captured page (an exact repeat is ignored) and shows the newest pages.
    void AddPage(const std::wstring& path);

    void SetLanguageTexts(int language);
    QPushButton* GetDlgItem(int id) const;

    // Handlers.
    void OnPrevPage();
    void OnNextPage();
    void OnPrevGroup();
    void OnNextGroup();
    void OnLButtonDown(QPoint point);
    void OnLButtonUp(QPoint point);
    void OnRButtonDown(QPoint point);
    void OnPageMenu(WPARAM slot, LPARAM kind);
    void OnDeletePage();
    bool OnCommand(int id);
    void OnMerge();
    void OnCancelButton();
    void OnClose();

    // The tiles' page menu as it would open now.
    std::unique_ptr<QMenu> CreatePageMenu();

    int m_Language;
    QString m_Caption;
    QString m_TipPrevGroup;
    QString m_TipPrevPage;
    QString m_TipNextPage;
    QString m_TipNextGroup;
    QString m_TextMergeFailed;
    std::vector<std::unique_ptr<ThumbnailTile>> m_Tiles;
    MultiPageList m_Pages;
    QPoint m_MenuPoint;
    int m_MenuTile = -1;
    SettingsRecord m_Settings;
    std::wstring m_OutputPath;
    int m_Mode;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    // Shows the menu and answers the chosen item (nullptr for none).
    virtual QAction* ExecMenu(QMenu& menu, QPoint globalPos);

private:
    void OnInitDialog();
    void RefreshTiles(int start);
    void Browse(bool (MultiPageList::*step)());
    void ShowListedPages();
    bool WritePdf(std::vector<std::wstring>& written);
    bool WriteTiff(std::vector<std::wstring>& written);
    void DeleteTemporaryPages();

    QPushButton* m_Buttons[6] = {};
    // Pages that went into a written output file; only these may be deleted.
    std::vector<std::wstring> m_MergedPages;
};
