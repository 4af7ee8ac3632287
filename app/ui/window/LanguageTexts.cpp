/*
 * Applies one language to an already built form in passes over tables of control ids: button
 * pictures, tooltips, then captions. Every pass finds its control by object name and casts it to
 * the kind it needs, so a control of another kind is passed over as well.
 */
#include "app/ui/window/LanguageTexts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QRegularExpression>
#include <QToolTip>

#include "app/BitmapIds.h"
#include "app/MainTexts.h"
#include "app/ui/controls/FxButton.h"

namespace {

void SetCaption(QWidget* control, const QString& text)
{
    if (auto* box = qobject_cast<QGroupBox*>(control))
        box->setTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
}

// The form's child control with that id, or null.
QWidget* FindControl(QWidget* form, int id)
{
    // The anchors and the letters-only prefix make the id match whole: 1041 finds "button1041" but
    // not "button11041". The search is recursive, so controls nested in panels and group boxes are
    // found too.
    const QList<QWidget*> found =
        form->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^[a-z]+%1$").arg(id)));
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

void ApplyLanguageTexts(int language, QWidget* form, const QString& copyright)
{
    // The language indexes the text and picture arrays below, so it is checked before any table is
    // read.
    if (language < 0 || language > 2 || !form)
        return;
    for (const CaptionedButtonPictures& button : kCaptionedButtonPictures) {
        if (auto* fx = qobject_cast<CFxButton*>(FindControl(form, button.control))) {
            const StatePictures& ids = button.language[language];
            fx->SetBitmaps(ids.normal, button.control == 1041, ids.pressed, ids.hover);
        }
    }
    const QPalette tips = QToolTip::palette();
    for (const ControlText& tip : kTooltipTexts) {
        if (auto* fx = qobject_cast<CFxButton*>(FindControl(form, tip.control))) {
            fx->SetTooltipColors(QString::fromWCharArray(tip.text[language]), tips.color(QPalette::ToolTipText),
                                 tips.color(QPalette::ToolTipBase));
        }
    }
    form->update();
    for (const ControlText& caption : kCaptionTexts) {
        if (QWidget* control = FindControl(form, caption.control))
            SetCaption(control, QString::fromWCharArray(caption.text[language]));
    }
    if (language == 0) {
        if (QWidget* line = FindControl(form, IDC_COPYRIGHT))
            SetCaption(line, copyright);
    }
}
