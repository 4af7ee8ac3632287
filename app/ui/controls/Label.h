#pragma once
// The program's static text: paints its text itself with a font, colours
// and background of its own, laid out by the static's style value. The
// continuous-shooting and recording dialogs show their bold status lines in
// it. Every setter repaints and returns the label, so calls can be chained.
#include <optional>

#include <QColor>
#include <QLabel>

// Static styles that decide the text layout.
constexpr unsigned SS_LEFT = 0x0;
constexpr unsigned SS_CENTER = 0x1;
constexpr unsigned SS_RIGHT = 0x2;
constexpr unsigned SS_LEFTNOWORDWRAP = 0xC;
constexpr unsigned SS_TYPEMASK = 0x1F;
constexpr unsigned SS_CENTERIMAGE = 0x200;

class CLabel : public QLabel {
    Q_OBJECT
public:
    // style: the static's SS_* bits. Text in the window-text colour on the
    // window background, in the widget's font.
    explicit CLabel(unsigned style = SS_LEFT, QWidget* parent = nullptr);

    CLabel& SetText(const QString& text);
    CLabel& SetFontSize(int points);
    CLabel& SetFontBold(bool bold);
    CLabel& SetTextColor(const QColor& colour);
    // A solid background of its own instead of the window's.
    CLabel& SetBkColor(const QColor& colour);
    // Draws the text only; what is behind the label shows through.
    CLabel& SetTransparent(bool transparent);

    // The DrawText format (app/ui/DrawTextFormat.h) a static of this style
    // lays the text out with: SS_CENTER centred and SS_RIGHT right-aligned,
    // both with word breaks; SS_LEFTNOWORDWRAP left on unbroken lines; other
    // styles word breaks. A tab adds tab expansion. SS_CENTERIMAGE centres a
    // one-line text both ways, and a text holding "\r\n" horizontally only.
    static unsigned TextFormat(unsigned style, const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    unsigned m_style;
    QColor m_textColour;
    std::optional<QColor> m_background;  // none: the window's background
    bool m_transparent = false;
};
