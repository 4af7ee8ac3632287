/*
 * Creates the controls of a settings page at dialog-unit positions and keeps them in a map by
 * numeric id. The typed creators go through Place, which sets parent and geometry and hands the
 * widget to Add; after that a page reaches a control through Get and changes captions through
 * SetText or ApplyTexts. The Qt parents own the widgets, so the map holds plain pointers.
 */
#include "app/ui/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>

#include "imaging/ui/DialogLayout.h"

template <class W>
W* PageControls::Place(W* control, const char* kind, int id, const QRect& du, QWidget* parent)
{
    control->setParent(parent ? parent : m_page);
    QRect at = DialogRect(du.x(), du.y(), du.width(), du.height());
    // Callers give page coordinates, while a child's geometry counts from its parent. With the
    // parent at (20, 30), a control meant for page pixel (25, 40) lands at (5, 10). This holds as
    // long as the parent sits directly on the page.
    if (parent)
        at.translate(-parent->pos());
    control->setGeometry(at);
    Add(control, kind, id);
    return control;
}

void PageControls::Add(QWidget* control, const char* kind, int id)
{
    control->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(id));
    // A second control with the same id replaces the first in the map, though the first stays on
    // the page.
    m_controls[id] = control;
}

QLabel* PageControls::Label(int id, const char* utf8, const QRect& du)
{
    return Place(new QLabel(QString::fromUtf8(utf8)), "static", id, du);
}

QGroupBox* PageControls::Group(int id, const char* utf8, const QRect& du)
{
    QGroupBox* box = Place(new QGroupBox(QString::fromUtf8(utf8)), "group", id, du);
    box->lower();  // behind the controls it frames
    return box;
}

QLineEdit* PageControls::Edit(int id, const QRect& du, bool digitsOnly)
{
    auto* edit = Place(new QLineEdit, "edit", id, du);
    if (digitsOnly) {
        // Typing takes digits only; a pasted or empty text still reaches the
        // exchange, which refuses it with the standard text.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    return edit;
}

QCheckBox* PageControls::Check(int id, const char* utf8, const QRect& du)
{
    return Place(new QCheckBox(QString::fromUtf8(utf8)), "button", id, du);
}

QPushButton* PageControls::Button(int id, const char* utf8, const QRect& du)
{
    auto* button = Place(new QPushButton(QString::fromUtf8(utf8)), "button", id, du);
    button->setAutoDefault(false);
    return button;
}

QComboBox* PageControls::Combo(int id, const QRect& du, bool editable)
{
    auto* combo = Place(new QComboBox, "combo", id, du);
    combo->setEditable(editable);
    if (editable)
        combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

QSlider* PageControls::Slider(int id, const QRect& du, int minimum, int maximum)
{
    auto* slider = Place(new QSlider(Qt::Horizontal), "slider", id, du);
    slider->setRange(minimum, maximum);
    return slider;
}

QWidget* PageControls::RadioArea(const QRect& du)
{
    // Radio buttons exclude one another among siblings, so a set needs a parent of its own. The
    // area has no id, so Get does not find it.
    auto* area = new QWidget(m_page);
    area->setGeometry(DialogRect(du.x(), du.y(), du.width(), du.height()));
    return area;
}

QRadioButton* PageControls::Radio(QWidget* area, int id, const char* utf8, const QRect& du)
{
    return Place(new QRadioButton(QString::fromUtf8(utf8)), "button", id, du, area);
}

QWidget* PageControls::Get(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QAbstractButton* PageControls::ButtonAt(int id) const
{
    return qobject_cast<QAbstractButton*>(Get(id));
}

void PageControls::SetText(int id, const QString& text)
{
    // An unknown id yields null, which fails the casts below, so the call does nothing; other
    // control types are left alone too.
    QWidget* w = Get(id);
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* box = qobject_cast<QGroupBox*>(w))
        box->setTitle(text);
}

void PageControls::ApplyTexts(const PageText* texts, int count, int language)
{
    if (language != 1 && language != 2)
        return;
    for (int i = 0; i < count; ++i)
        SetText(texts[i].id, QString::fromUtf8(texts[i].text[language]));
}
