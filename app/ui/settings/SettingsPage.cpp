/*
 * Builds the controls of a settings page, registers them under their dialog ids and finds them
 * again by id to change their texts. The control factories go through Make, which parents a
 * control to the page and passes it to Add. Add names the control and stores its pointer in the
 * map that Get reads, and ButtonAt and SetText look controls up through Get.
 */
#include "app/ui/settings/SettingsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>

template <class W>
W* PageControls::Make(W* control, const char* kind, int id)
{
    // The page owns the control from here on; the map only holds a plain pointer to it.
    control->setParent(m_page);
    Add(control, kind, id);
    return control;
}

void PageControls::Add(QWidget* control, const char* kind, int id)
{
    control->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(id));
    // A second control under the same id replaces the first in the map, but the first stays a
    // child of the page.
    m_controls[id] = control;
}

QLabel* PageControls::Label(int id, const char* utf8)
{
    return Make(new QLabel(QString::fromUtf8(utf8)), "static", id);
}

QGroupBox* PageControls::Group(int id, const char* utf8)
{
    return Make(new QGroupBox(QString::fromUtf8(utf8)), "group", id);
}

QLineEdit* PageControls::Edit(int id, bool digitsOnly, int digits)
{
    auto* edit = Make(new QLineEdit, "edit", id);
    // With digits 4 the field is as wide as five zeros plus 12 pixels.
    if (digits > 0) {
        // Room beside the digits for the frame and the cursor.
        const int text = edit->fontMetrics().horizontalAdvance(QString(digits + 1, QLatin1Char('0')));
        edit->setFixedWidth(text + 2 * kPageSpacing);
    }
    if (digitsOnly) {
        // Typing takes digits only; a pasted or empty text still reaches the
        // exchange, which refuses it with the standard text.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    return edit;
}

QCheckBox* PageControls::Check(int id, const char* utf8)
{
    return Make(new QCheckBox(QString::fromUtf8(utf8)), "button", id);
}

QPushButton* PageControls::Button(int id, const char* utf8)
{
    auto* button = Make(new QPushButton(QString::fromUtf8(utf8)), "button", id);
    // Qt makes push buttons in a dialog auto-default, so Enter could press a page's button instead
    // of the sheet's OK.
    button->setAutoDefault(false);
    return button;
}

QComboBox* PageControls::Combo(int id, bool editable)
{
    auto* combo = Make(new QComboBox, "combo", id);
    combo->setEditable(editable);
    if (editable)
        combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

QSlider* PageControls::Slider(int id, int minimum, int maximum)
{
    auto* slider = Make(new QSlider(Qt::Horizontal), "slider", id);
    slider->setRange(minimum, maximum);
    return slider;
}

QButtonGroup* PageControls::RadioGroup()
{
    // The group has no id and is not in the map; the page deletes it as its parent.
    return new QButtonGroup(m_page);
}

QRadioButton* PageControls::Radio(QButtonGroup* group, int id, const char* utf8)
{
    auto* radio = Make(new QRadioButton(QString::fromUtf8(utf8)), "button", id);
    group->addButton(radio);
    return radio;
}

QWidget* PageControls::Get(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QAbstractButton* PageControls::ButtonAt(int id) const
{
    // Null both for an unknown id and for a control that is not a button.
    return qobject_cast<QAbstractButton*>(Get(id));
}

void PageControls::SetText(int id, const QString& text)
{
    QWidget* w = Get(id);
    // An unknown id or another kind of control, such as an edit, matches no branch and is left
    // alone.
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* box = qobject_cast<QGroupBox*>(w))
        box->setTitle(text);
}

void PageControls::ApplyTexts(const PageText* texts, int count, int language)
{
    // This also keeps the index inside the three texts of an entry.
    if (language != 1 && language != 2)
        return;
    for (int i = 0; i < count; ++i)
        SetText(texts[i].id, QString::fromUtf8(texts[i].text[language]));
}

QGridLayout* PageGrid(QWidget* owner)
{
    auto* grid = new QGridLayout(owner);
    grid->setSpacing(kPageSpacing);
    return grid;
}
