/*
 * Draws a static text entirely in its own paint event. Text and font stay in the QLabel base,
 * while colours and transparency are kept here; each setter stores its value and asks for a
 * repaint. At paint time the style bits and the text of that moment are turned into layout flags,
 * so no layout is kept between paints.
 */
#include "app/ui/controls/Label.h"

#include <QPainter>

#include "app/ui/controls/DrawTextFormat.h"

CLabel::CLabel(unsigned style, QWidget* parent)
    : QLabel(parent), m_style(style), m_textColour(palette().color(QPalette::WindowText))
{
}

CLabel& CLabel::SetText(const QString& text)
{
    setText(text);
    update();
    return *this;
}

CLabel& CLabel::SetFontSize(int points)
{
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
    update();
    return *this;
}

CLabel& CLabel::SetFontBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    update();
    return *this;
}

CLabel& CLabel::SetTextColor(const QColor& colour)
{
    m_textColour = colour;
    update();
    return *this;
}

CLabel& CLabel::SetBkColor(const QColor& colour)
{
    m_background = colour;
    update();
    return *this;
}

CLabel& CLabel::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
    return *this;
}

unsigned CLabel::TextFormat(unsigned style, const QString& text)
{
    unsigned format;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
        format = DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        format = DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_LEFTNOWORDWRAP:
        format = DT_LEFT;
        break;
    default:
        format = DT_WORDBREAK;
        break;
    }
    if (text.contains(QLatin1Char('\t')))
        format |= DT_EXPANDTABS;
    // This replaces the format built above, alignment included: SS_RIGHT with SS_CENTERIMAGE and
    // the text "ab" gives a centred single line.
    if (style & SS_CENTERIMAGE) {
        format = text.contains(QLatin1String("\r\n")) ? DT_CENTER : DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    }
    return format;
}

void CLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_transparent)
        p.fillRect(rect(), m_background.value_or(palette().color(QPalette::Window)));
    QString shown = text();
    // Only the drawn copy has its line ends changed; TextFormat below gets the original, as it
    // looks for "\r\n".
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    p.setFont(font());
    p.setPen(m_textColour);
    p.drawText(rect(), QtTextFlags(TextFormat(m_style, text())), shown);
}
