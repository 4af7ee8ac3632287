/*
 * Builds a modal Qt dialog from a list of control descriptions and carries values between its
 * widgets and the caller's variables. AddDlgControl records an item and grows the dialog's box,
 * but creates no widget yet. DoModal adds the buttons, creates the widgets, loads them and runs
 * the dialog; accept stores the values before it closes. The items keep raw pointers to the
 * variables, so these must outlive the run.
 */
#include "app/ui/settings/DynDialogEx.h"

#include <algorithm>
#include <atomic>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>

#include "app/ui/settings/DataExchange.h"
#include "imaging/ui/DialogLayout.h"

namespace {

// The position decides the id: index 4, SCROLLBAR, is 0x84 and index 8, the trackbar, is 0x88.
// MakeWidget and DoDataExchange switch on those numbers, so inserting or reordering names would
// break them.
const wchar_t* const kClassNames[] = {
    L"BUTTON",           L"EDIT",          L"STATIC",          L"LISTBOX",         L"SCROLLBAR",
    L"COMBOBOX",         L"msctls_updown32", L"msctls_progress32", L"msctls_trackbar32", L"msctls_hotkey32",
    L"SysListView32",    L"SysTreeView32", L"SysTabControl32", L"SysAnimate32",    L"RICHEDIT",
    L"SysDateTimePick32", L"SysMonthCal32", L"SysIPAddress32",  L"ComboBoxEx32",
};
constexpr int kFirstClassId = 0x80;
constexpr int kClassCount = static_cast<int>(std::size(kClassNames));

// Automatic control ids: one counter for the whole run, never reset.
std::atomic<unsigned> g_nextControlId{1024};

// The row layout of controls added without a rectangle.
constexpr int kRowLeft = 10;
constexpr int kRowRight = 270;
constexpr int kRowHeight = 12;
constexpr int kBoxMargin = 5;
constexpr int kButtonGap = 6;
constexpr int kButtonHeight = 14;

QWidget* MakeWidget(const CDynDialogItemEx& item, QWidget* parent)
{
    const QString caption = QString::fromStdWString(item.caption);
    switch (item.classId) {
    case 0x80:
        // The low style bits pick the kind of button: 0x9 gives a radio button, 0x3 a check box
        // and 0 a push button.
        if (item.IsRadio())
            return new QRadioButton(caption, parent);
        if (item.IsCheck())
            return new QCheckBox(caption, parent);
        return new QPushButton(caption, parent);
    case 0x81: {
        auto* edit = new QLineEdit(caption, parent);
        if (item.exStyle & WS_EX_CLIENTEDGE)
            edit->setFrame(true);
        return edit;
    }
    case 0x82:
        return new QLabel(caption, parent);
    case 0x84:
        return new QScrollBar(Qt::Horizontal, parent);
    case 0x88:
        return new QSlider(Qt::Horizontal, parent);
    default:
        return new QWidget(parent);  // no Qt counterpart: shown, never exchanged
    }
}

} // namespace

int DynClassId(const std::wstring& className)
{
    for (int i = 0; i < kClassCount; ++i)
        if (className == kClassNames[i])
            return kFirstClassId + i;
    return 0;
}

std::wstring DynClassName(int classId)
{
    if (classId < kFirstClassId || classId >= kFirstClassId + kClassCount)
        return {};
    return kClassNames[classId - kFirstClassId];
}

// The casts of data rest on the class id alone, so an int passed for an EDIT item would be treated
// as a std::wstring.
void CDynDialogItemEx::DoDataExchange(CDataExchange& dx, const std::vector<CDynDialogItemEx*>& radioGroup)
{
    if (!control || !data || classId == 0)
        return;
    switch (classId) {
    case 0x80:
        if (IsRadio()) {
            std::vector<QAbstractButton*> buttons;
            for (CDynDialogItemEx* item : radioGroup)
                buttons.push_back(qobject_cast<QAbstractButton*>(item->control));
            // DDX_Radio takes an initializer list; walk the group by hand.
            int& value = *static_cast<int*>(data);
            if (dx.m_bSaveAndValidate) {
                // Stays -1 when no radio is checked. Otherwise the value counts from the item that
                // owns the data, so the second radio of the group gives 1.
                value = -1;
                for (size_t i = 0; i < buttons.size(); ++i)
                    if (buttons[i] && buttons[i]->isChecked()) {
                        value = static_cast<int>(i);
                        break;
                    }
            } else {
                for (size_t i = 0; i < buttons.size(); ++i)
                    SetButtonCheck(buttons[i], static_cast<int>(i) == value);
            }
        } else if (IsCheck()) {
            DDX_Check(dx, qobject_cast<QAbstractButton*>(control), *static_cast<int*>(data));
        }
        break;
    case 0x81:
        DDX_Text(dx, qobject_cast<QLineEdit*>(control), *static_cast<std::wstring*>(data));
        break;
    case 0x84:
    case 0x88: {
        // Scroll bars and sliders share this base class. No range is set here, so Qt's default of
        // 0 to 99 limits what setValue takes.
        auto* slider = qobject_cast<QAbstractSlider*>(control);
        int& value = *static_cast<int*>(data);
        if (dx.m_bSaveAndValidate)
            value = slider->value();
        else
            slider->setValue(value);
        break;
    }
    default:
        break;
    }
}

CDynDialogEx::CDynDialogEx(QWidget* parent) : QDialog(parent) {}

CDynDialogEx::~CDynDialogEx()
{
    // This frees the item records; the widgets are children of the dialog, and Qt deletes them
    // afterwards.
    while (!m_items.empty())
        m_items.pop_back();  // last first, as they were added
}

void CDynDialogEx::AddDlgControl(const std::wstring& className, const std::wstring& caption, DWORD style,
                                 DWORD exStyle, const RECT* rect, void* data, unsigned controlId)
{
    RECT r = rect ? *rect : RECT{kRowLeft, nextRow, kRowRight, nextRow + kRowHeight};
    nextRow += kRowHeight;

    const int left = std::min<int>(m_x, r.left);
    const int top = std::min<int>(m_y, r.top);
    // Taken from the old origin, so this must come before m_x and m_y change. A first row of 10,10
    // to 270,22 gives right 275 and bottom 27; a second row ending at 34 keeps 275 and moves the
    // bottom to 39.
    int right = m_x + m_cx;
    int bottom = m_y + m_cy;
    if (right < r.right)
        right = r.right + kBoxMargin;
    if (bottom < r.bottom)
        bottom = r.bottom + kBoxMargin;
    m_x = static_cast<short>(left);
    m_y = static_cast<short>(top);
    m_cx = static_cast<short>(right - left);
    m_cy = static_cast<short>(bottom - top);

    auto item = std::make_unique<CDynDialogItemEx>();
    item->className = className;
    item->classId = DynClassId(className);
    item->style = style;
    item->exStyle = exStyle;
    item->rect = r;
    item->caption = caption;
    item->data = data;
    item->controlId = controlId ? controlId : g_nextControlId++;
    m_items.push_back(std::move(item));
}

void CDynDialogEx::AddDlgControl(int classId, const std::wstring& caption, DWORD style, DWORD exStyle,
                                 const RECT* rect, void* data, unsigned controlId)
{
    AddDlgControl(DynClassName(classId), caption, style, exStyle, rect, data, controlId);
    // Relies on the name overload having appended an item, so an override of it must still call
    // the base.
    m_items.back()->classId = DynClassId(m_items.back()->className);
}

void CDynDialogEx::AddStandardButtons()
{
    nextRow += kButtonGap;
    // After a single default row nextRow is 22, so the buttons run from 28 to 42. Cancel copies
    // the top of OK because adding OK has already moved nextRow on.
    const RECT ok{kRowLeft, nextRow, 60, nextRow + kButtonHeight};
    AddDlgControl(0x80, okText, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, &ok, nullptr, IDOK);
    const RECT cancel{65, ok.top, 115, ok.bottom};
    AddDlgControl(0x80, cancelText, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, &cancel, nullptr, IDCANCEL);
}

RECT CDynDialogEx::DialogBox() const
{
    // The right and bottom fields carry the width and height here, not edges.
    return {m_x, m_y, m_cx, m_cy};
}

void CDynDialogEx::CreateControls()
{
    setWindowTitle(QString::fromStdWString(caption));
    setFixedSize(DialogSize(m_cx, m_cy));
    for (const std::unique_ptr<CDynDialogItemEx>& item : m_items) {
        QWidget* w = MakeWidget(*item, this);
        const RECT& r = item->rect;
        // Subtracting the origin moves a control with a negative position into view: one at x -5
        // makes m_x -5 and lands at 0.
        w->setGeometry(DialogRect(r.left - m_x, r.top - m_y, r.right - r.left, r.bottom - r.top));
        w->setObjectName(QStringLiteral("item%1").arg(item->controlId));
        w->setVisible((item->style & WS_VISIBLE) != 0);
        // NoFocus also refuses focus by mouse, so an edit needs WS_TABSTOP to be typed into.
        if (!(item->style & WS_TABSTOP))
            w->setFocusPolicy(Qt::NoFocus);
        item->control = w;
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (item->controlId == IDOK) {
                button->setDefault(true);
                connect(button, &QPushButton::clicked, this, &CDynDialogEx::accept);
            } else if (item->controlId == IDCANCEL) {
                connect(button, &QPushButton::clicked, this, &CDynDialogEx::reject);
            }
        }
    }
}

void CDynDialogEx::Exchange(bool saveAndValidate)
{
    CDataExchange dx(saveAndValidate);
    // Last to first, as the framework's exchange of this dialog runs.
    for (size_t k = m_items.size(); k-- > 0;) {
        // Collected forwards although the items run backwards, so radio indices follow the order
        // of adding. A control of another kind ends the group just as WS_GROUP does.
        std::vector<CDynDialogItemEx*> group;
        if (m_items[k]->IsRadio()) {
            group.push_back(m_items[k].get());
            for (size_t j = k + 1; j < m_items.size() && m_items[j]->IsRadio() && !(m_items[j]->style & WS_GROUP); ++j)
                group.push_back(m_items[j].get());
        }
        m_items[k]->DoDataExchange(dx, group);
    }
}

// The order matters: the buttons must enlarge the box before CreateControls fixes the size, and
// the widgets must exist before values are loaded. Meant for one call per object, since each call
// appends buttons and creates widgets anew.
int CDynDialogEx::DoModal()
{
    if (addOkCancel)
        AddStandardButtons();
    CreateControls();
    Exchange(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDynDialogEx::accept()
{
    // Stores before closing, so the variables are filled when exec returns. Cancelling does not
    // pass here and leaves them as they were.
    Exchange(true);
    QDialog::accept();
}
