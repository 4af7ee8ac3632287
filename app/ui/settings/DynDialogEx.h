#pragma once
// A modal dialog built at run time: the caller adds controls one by one (a
// window class name or id, caption, style, rectangle in dialog units and an
// optional variable of its own) and DoModal shows them; OK copies the
// controls back into the variables. The window classes are the Windows ones
// by name ("BUTTON", "EDIT", ...), mapped to Qt widgets; a class this
// program cannot show gets a plain widget and exchanges nothing.
// UI thread only.
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "platform/WinTypes.h"

class CDataExchange;

// The window styles the builder looks at.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;

// The class id of a window class name, 0 for a name not in the table
// (0x80 "BUTTON" .. 0x92 "ComboBoxEx32"; exact, case-sensitive).
int DynClassId(const std::wstring& className);
// The name of a class id; empty outside 0x80..0x92.
std::wstring DynClassName(int classId);

// One control of the dialog. data points at the caller's variable: a
// std::wstring for EDIT, an int for check and radio buttons, scroll bars
// and trackbars; nothing else is exchanged.
class CDynDialogItemEx {
public:
    virtual ~CDynDialogItemEx() = default;
    // Moves data to (load) or from (store) the control; nothing without a
    // control, data or a known class. For a radio the group is the item and
    // the radios after it up to the next WS_GROUP.
    virtual void DoDataExchange(CDataExchange& dx, const std::vector<CDynDialogItemEx*>& radioGroup);

    QWidget* control = nullptr;
    std::wstring className;
    int classId = 0;
    unsigned controlId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};  // dialog units
    std::wstring caption;
    void* data = nullptr;

    bool IsRadio() const { return classId == 0x80 && (style & BS_AUTORADIOBUTTON) == BS_AUTORADIOBUTTON; }
    bool IsCheck() const { return classId == 0x80 && !IsRadio() && (style & BS_AUTOCHECKBOX) == BS_AUTOCHECKBOX; }
};

class CDynDialogEx : public QDialog {
    Q_OBJECT
public:
    explicit CDynDialogEx(QWidget* parent = nullptr);
    ~CDynDialogEx() override;

    // Adds one control. Without rect it goes at 10,nextRow-270,nextRow+12;
    // nextRow grows by 12 either way and the dialog's box grows to hold the
    // control plus 5 units right and below. controlId 0 takes the next id
    // of a process-wide counter from 1024.
    virtual void AddDlgControl(const std::wstring& className, const std::wstring& caption, DWORD style,
                               DWORD exStyle, const RECT* rect, void* data, unsigned controlId);
    virtual void AddDlgControl(int classId, const std::wstring& caption, DWORD style, DWORD exStyle,
                               const RECT* rect, void* data, unsigned controlId);
    // OK (id 1) at 10..60 and Cancel (id 2) at 65..115, 6 units below the
    // last row, 14 high.
    void AddStandardButtons();
    // Adds OK and Cancel (when addOkCancel), builds the controls, fills
    // them from the variables and runs the dialog: IDOK after OK (the
    // variables then hold the controls' values), IDCANCEL otherwise.
    virtual int DoModal();

    // The dialog's box in dialog units (x, y, cx, cy).
    RECT DialogBox() const;
    const std::vector<std::unique_ptr<CDynDialogItemEx>>& Items() const { return m_items; }

    std::wstring caption;
    int nextRow = 10;
    int addOkCancel = 1;
    // The captions of the buttons AddStandardButtons adds.
    std::wstring okText = L"OK";
    std::wstring cancelText = L"Cancel";

public slots:
    void accept() override;

private:
    void CreateControls();
    void Exchange(bool saveAndValidate);

    short m_x = 0;
    short m_y = 0;
    short m_cx = 0;
    short m_cy = 0;
    std::vector<std::unique_ptr<CDynDialogItemEx>> m_items;
};
