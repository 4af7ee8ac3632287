/*
 * Draws a push, check or radio button whose text, picture, colours and border are held separately
 * for the normal, pressed, hover and disabled states. The setters fill the looks, then Setup
 * computes rectangles, picture regions and the rounded shape and lets Repaint take effect. Mouse,
 * key and enable events change a few flags; CurrentState derives the state from them, and
 * paintEvent draws that state's look. The check mark lives in m_checked, and radio buttons of one
 * group clear each other through posted messages.
 */
#include "app/ui/controls/FxButton.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <qdrawutil.h>

#include "app/BitmapIds.h"
#include "app/ui/controls/BitmapResource.h"
#include "app/ui/controls/DrawTextFormat.h"
#include "platform/Messages.h"

namespace {

// The disabled look's grey: the background with each channel at 70 %.
QColor Dimmed(const QColor& c)
{
    // The casts drop the fraction: a channel of 255 becomes 178.
    return QColor(static_cast<int>(c.red() * 0.7), static_cast<int>(c.green() * 0.7),
                  static_cast<int>(c.blue() * 0.7));
}

// A size placed in a rectangle by DrawText-style alignment; halves round
// toward zero.
QRect Place(QSize size, const QRect& inside, unsigned align)
{
    // One past the last pixel, because QRect::right() would give left + width - 1 and shift
    // right-aligned content by a pixel.
    const int right = inside.left() + inside.width();
    const int bottom = inside.top() + inside.height();
    // Example: a width of 16 centred in a rectangle with left 3 and width 50 gives (3 + 53) / 2 -
    // 8 = 20.
    const int x = (align & DT_RIGHT)    ? right - size.width()
                  : (align & DT_CENTER) ? (inside.left() + right) / 2 - size.width() / 2
                                        : inside.left();
    const int y = (align & DT_BOTTOM)    ? bottom - size.height()
                  : (align & DT_VCENTER) ? (inside.top() + bottom) / 2 - size.height() / 2
                                         : inside.top();
    return QRect(QPoint(x, y), size);
}

// A rectangle with corners cut by a width x height ellipse, row by row.
QRegion RoundedRegion(const QRect& r, int width, int height)
{
    QRegion region;
    const double a = width / 2.0;
    const double b = height / 2.0;
    for (int y = 0; y < r.height(); ++y) {
        const double centre = y + 0.5;
        // Distance of the row's middle from the straight part of the sides; 0 for rows between the
        // corner arcs.
        const double dy = centre < b ? b - centre : centre > r.height() - b ? centre - (r.height() - b) : 0.0;
        int inset = 0;
        if (dy > 0 && b > 0) {
            // Solves the ellipse for this row. With a 10 x 10 ellipse, row 0 has dy 4.5 and t 0.9,
            // so the inset is 5 - 5 * 0.436 = 2.82, rounded to 3; row 4 has t 0.1 and inset 0. The
            // limit of 1.0 keeps the square root's argument from going negative.
            const double t = std::min(1.0, dy / b);
            inset = static_cast<int>(std::lround(a - a * std::sqrt(1.0 - t * t)));
        }
        if (r.width() - 2 * inset > 0)
            region += QRect(r.left() + inset, r.top() + y, r.width() - 2 * inset, 1);
    }
    return region;
}

} // namespace

// Collects the pixels that match neither key colour as horizontal runs, one rectangle per run, in
// image coordinates. Alpha plays no part in the comparison. A null image gives an empty region.
QRegion CreateRegionFromBitmap(const QImage& image, QColor key1, QColor key2)
{
    // One fixed 32-bit layout, so that scan lines can be read as QRgb below.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QRgb k1 = key1.rgb() & RGB_MASK;
    const QRgb k2 = key2.rgb() & RGB_MASK;
    auto opaque = [&](QRgb px) {
        px &= RGB_MASK;
        return px != k1 && px != k2;
    };
    QRegion region;
    const int w = pixels.width();
    for (int y = pixels.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        // The inner loops do the advancing: one skips key pixels, the other takes a run. In a row
        // of two key pixels, three others and one key pixel, the run starts at 2 with width 3; the
        // last pass finds no run and adds nothing.
        for (int x = 0; x < w;) {
            while (x < w && !opaque(line[x]))
                ++x;
            const int start = x;
            while (x < w && opaque(line[x]))
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

CFxButton::CFxButton(const QString& caption, Kind kind, QWidget* parent) : QAbstractButton(parent), m_kind(kind)
{
    setText(caption);
    setMouseTracking(true);  // hover also starts from a plain move, as after a release
    const bool push = kind == KindPush;
    for (StateLook& look : m_look) {
        look.text = caption;
        look.font = font();
        look.textColour = palette().color(QPalette::Active, QPalette::ButtonText);
        look.textFormat = (push ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE;
        look.borderStyle = push ? BorderRaised : BorderFlat;
        // Second colour that CreateRegionFromBitmap leaves out, so picture areas in the face
        // colour are cut away as well once a key colour is in use.
        look.keyColour2 = FaceColour();
        look.background = FaceColour();
    }
    // A set check or radio button also counts as pressed, so it keeps the flat border instead of
    // looking pushed in.
    LookOf(StatePressed).borderStyle = push ? BorderSunken : BorderFlat;
    LookOf(StateDisabled).textColour = palette().color(QPalette::Disabled, QPalette::ButtonText);
}

QColor CFxButton::FaceColour()
{
    return QColor::fromRgb(kButtonFaceRgb);
}

void CFxButton::SetTexts(const QString& normal, bool fillEmpty, const QString& pressed, const QString& hover,
                         const QString& disabled)
{
    // The order has to follow the index order of m_look, because the loop uses one index for both.
    const QString* given[] = {&normal, &pressed, &hover, &disabled};
    for (int i = 0; i < 4; ++i) {
        if (!given[i]->isEmpty())
            m_look[i].text = *given[i];
        else if (fillEmpty)
            m_look[i].text = normal;
    }
    Repaint();
}

void CFxButton::SetBitmaps(int normalId, bool disabledUsesNormal, int pressedId, int hoverId)
{
    SetBitmaps(LoadBitmapResource(normalId), disabledUsesNormal, LoadBitmapResource(pressedId),
               LoadBitmapResource(hoverId));
}

// Only stores the pictures; their rectangles and key regions come from Setup. With
// disabledUsesNormal the disabled state shares the normal picture, and DrawImage paints it as a
// grey silhouette; otherwise that state has no picture.
void CFxButton::SetBitmaps(const QImage& normal, bool disabledUsesNormal, const QImage& pressed,
                           const QImage& hover)
{
    LookOf(StateNormal).image = normal;
    LookOf(StatePressed).image = pressed;
    LookOf(StateHover).image = hover;
    LookOf(StateDisabled).image = disabledUsesNormal ? normal : QImage();
    m_disabledIsNormal = disabledUsesNormal;
    m_useImages = true;
    SyncWindowRegion();
    Repaint();
}

// The face colour stands for "not given". For the normal state it leaves the key colour unchanged;
// for the others it means the normal colour is taken over. With red for normal and the face colour
// for the rest, all four states cut out red.
void CFxButton::SetColors(QColor normal, QColor pressed, QColor hover, QColor disabled)
{
    const QRgb face = FaceColour().rgb();
    if (normal.rgb() != face) {
        LookOf(StateNormal).keyColour = normal;
        LookOf(StateNormal).useKeyColour = true;
    }
    const std::pair<State, QColor> others[] = {{StatePressed, pressed}, {StateHover, hover}, {StateDisabled, disabled}};
    for (const auto& [state, colour] : others) {
        LookOf(state).keyColour = colour.rgb() == face ? normal : colour;
        LookOf(state).useKeyColour = true;
    }
    Repaint();
}

void CFxButton::SetTooltipColors(const QString& text, QColor textColour, QColor backColour)
{
    setToolTip(text);
    // A tip takes the style sheet of the widget it is shown for.
    setStyleSheet(QStringLiteral("QToolTip { color: %1; background-color: %2; }")
                      .arg(textColour.name(), backColour.name()));
}

// Takes effect in Setup, which limits the size to the button and builds the shape from it.
void CFxButton::SetCornerSize(int width, int height)
{
    m_cornerWidth = width;
    m_cornerHeight = height;
}

void CFxButton::SetBorderWidth(int width)
{
    for (StateLook& look : m_look)
        look.borderWidth = width;
    Repaint();
}

// Has to follow the setters for pictures, key colours and corners, and needs the final button
// size, since the geometry is worked out here. A push button's text rectangle and all picture
// rectangles are kept if already set; the check and radio layout is computed anew on each call.
void CFxButton::Setup(DWORD disableMask, bool checked)
{
    if (m_kind != KindPush)
        SetCheck(checked ? 1 : 0);

    const QRect client = rect();
    if (m_kind == KindPush) {
        for (StateLook& look : m_look) {
            if (look.textRect.isEmpty())
                look.textRect = client;
        }
    } else {
        // The glyph at the left, vertically centred; the text beside it.
        m_checkRect.moveTo(client.left(), client.top() + (client.height() - m_checkRect.height()) / 2);
        for (StateLook& look : m_look)
            look.textRect = client.adjusted(m_checkRect.width() + 6, 0, 0, 0);
    }

    // The widest border of all states sets the margin, so a picture does not move merely because
    // another state has a thinner border. A widest border of 2 leaves 3 pixels free on each side.
    int widest = 0;
    for (const StateLook& look : m_look)
        widest = std::max(widest, look.borderWidth);
    const QRect inner = client.adjusted(widest + 1, widest + 1, -(widest + 1), -(widest + 1));
    for (StateLook& look : m_look) {
        if (look.image.isNull())
            continue;
        m_useImages = true;
        if (look.imageRect.isEmpty())
            look.imageRect = Place(look.image.size(), inner, look.imageAlign);
    }
    // Needs the picture rectangles placed above, as the regions are scaled and moved to them.
    for (State state : {StateNormal, StateHover, StatePressed, StateDisabled}) {
        if (!Look(state).image.isNull())
            PrepareStateImage(state);
    }

    if (m_cornerWidth != 0 || m_cornerHeight != 0) {
        m_cornerWidth = std::min(m_cornerWidth, client.width());
        m_cornerHeight = std::min(m_cornerHeight, client.height());
        const QRegion rounded = RoundedRegion(client, m_cornerWidth, m_cornerHeight);
        for (StateLook& look : m_look) {
            look.useWindowRegion = true;
            look.windowRegion = rounded;  // shared, not copied
        }
    }

    // Set bits switch parts off: 0x1 background, 0x2 text, 0x4 pictures, 0x8 border, 0x10 focus
    // frame. So 0x18 drops border and focus frame. All bits set is the special value that changes
    // nothing, not a request to disable everything.
    if (disableMask != 0xFFFFFFFF) {
        if (disableMask & 0x1) {
            for (StateLook& look : m_look)
                look.fillBackground = false;
        }
        if (disableMask & 0x2)
            m_drawText = false;
        if (disableMask & 0x4)
            m_useImages = false;
        if (disableMask & 0x8)
            m_drawBorder = false;
        if (disableMask & 0x10)
            m_drawFocus = false;
    }

    // The cursor may already be over the button, in which case no enter event needs to follow.
    m_hover = underMouse();
    m_ready = true;
    SyncWindowRegion();
    update();
}

void CFxButton::SetCheck(int value)
{
    m_checked = value != 0 && m_kind != KindPush;
    // The others are cleared by message, so they still report their old check until the event loop
    // delivers it. A radio button without a QButtonGroup clears no others.
    if (m_checked && m_kind == KindRadio && group()) {
        for (QAbstractButton* other : group()->buttons()) {
            if (other != this)
                platform::PostMessage(other, WM_FXBUTTON_UNCHECK);
        }
    }
    Repaint();
}

int CFxButton::GetCheck() const
{
    return m_checked ? 1 : 0;
}

// The order of the tests is the priority: disabled hides everything else, and pressed or checked
// wins over hover.
CFxButton::State CFxButton::CurrentState() const
{
    if (!isEnabled())
        return StateDisabled;
    if (isDown() || m_checked)
        return StatePressed;
    return m_hover ? StateHover : StateNormal;
}

void CFxButton::PrepareStateImage(State state)
{
    StateLook& look = LookOf(state);
    // Without a key colour the whole picture is drawn and no region is needed.
    if (!look.useKeyColour)
        return;
    const QSize size = look.imageRect.size();
    // The region has to match the picture at the size it is drawn in, so a differing picture is
    // scaled before its pixels are tested.
    const QImage shown =
        look.image.size() == size ? look.image : look.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Moves the region from image coordinates to button coordinates.
    look.imageRegion =
        CreateRegionFromBitmap(shown, look.keyColour, look.keyColour2).translated(look.imageRect.topLeft());
    look.hasImageRegion = true;
}

// Offset of text and picture for the border style. Going from raised to sunken moves them from
// (-1, -1) to (1, 1), two pixels down and right, which gives the impression of being pushed.
QPoint CFxButton::Shift(State state) const
{
    switch (Look(state).borderStyle) {
    case BorderRaised:
        return {-1, -1};
    case BorderSunken:
        return {1, 1};
    default:
        return {0, 0};
    }
}

void CFxButton::SyncWindowRegion()
{
    const StateLook& look = Look(CurrentState());
    // A look without a picture keeps the rectangular window; its rounded corners come from the
    // clip in paintEvent alone.
    const bool shaped = look.useWindowRegion && !look.windowRegion.isEmpty() && !look.image.isNull();
    const QRegion wanted = shaped ? look.windowRegion : QRegion();
    // paintEvent calls this, and changing the mask can cause another paint, so an unchanged shape
    // must end here.
    if (wanted == mask())
        return;
    if (shaped)
        setMask(wanted);
    else
        clearMask();
}

void CFxButton::Repaint()
{
    // Before Setup the setters only store values; Setup requests the first update itself.
    if (m_ready)
        update();
}

void CFxButton::paintEvent(QPaintEvent*)
{
    SyncWindowRegion();
    const State state = CurrentState();
    const StateLook& look = Look(state);
    QPainter p(this);
    // Keeps background, picture and text inside the rounded corners even when no window mask is
    // set.
    if ((m_cornerWidth != 0 || m_cornerHeight != 0) && !look.windowRegion.isEmpty())
        p.setClipRegion(look.windowRegion);
    if (look.fillBackground)
        DrawBackground(p, state);
    // Only a square-cornered button has a border.
    if (m_drawBorder && look.borderWidth >= 1 && m_cornerWidth == 0 && m_cornerHeight == 0)
        DrawBorder(p, state);
    if (m_useImages && !look.image.isNull())
        DrawImage(p, state);
    if (m_drawText)
        DrawCaption(p, state);
    if (hasFocus() && m_drawFocus)
        DrawFocus(p);
}

void CFxButton::DrawBackground(QPainter& p, State state)
{
    p.fillRect(rect(), Look(state).background);
}

void CFxButton::DrawBorder(QPainter& p, State state)
{
    const StateLook& look = Look(state);
    if (look.borderStyle == BorderFlat)
        qDrawPlainRect(&p, rect(), palette().color(QPalette::Dark), look.borderWidth);
    else
        qDrawShadePanel(&p, rect(), palette(), look.borderStyle == BorderSunken, look.borderWidth);
}

void CFxButton::DrawImage(QPainter& p, State state)
{
    const StateLook& look = Look(state);
    QRegion clip = look.hasImageRegion ? look.imageRegion : QRegion(rect());
    QRect target = look.imageRect;
    if (look.imageShift) {
        // The clip has to move together with the picture, or the shifted edge would be cut off.
        clip.translate(Shift(state));
        target.translate(Shift(state));
    }
    p.save();
    if (look.useKeyColour)
        p.setClipRegion(clip, Qt::IntersectClip);
    if (state == StateDisabled && m_disabledIsNormal) {
        // A greyed silhouette with a white edge below and right.
        const QRegion area = look.useKeyColour ? clip : QRegion(target);
        for (const QRect& r : area)
            p.fillRect(r, Qt::white);
        for (const QRect& r : area.translated(-1, -1))
            p.fillRect(r, Dimmed(look.background));
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // 255 is fully opaque; 51 gives an opacity of 0.2.
        if (look.imageAlpha != 255)
            p.setOpacity(look.imageAlpha / 255.0);
        p.drawImage(target, look.image);
    }
    p.restore();
}

void CFxButton::DrawCaption(QPainter& p, State state)
{
    const StateLook& look = Look(state);
    if (!look.text.isEmpty()) {
        QRect r = look.textRect.isEmpty() ? rect() : look.textRect;
        // A text rectangle equal to the whole button is the default from Setup and gets the border
        // margin taken off; a rectangle chosen otherwise is used as it is.
        if (r == rect()) {
            int widest = 0;
            for (const StateLook& l : m_look)
                widest = std::max(widest, l.borderWidth);
            r.adjust(widest + 1, widest + 1, -(widest + 1), -(widest + 1));
        }
        if (look.textShift)
            r.translate(Shift(state));
        const int flags = QtTextFlags(look.textFormat);
        p.setFont(look.font);
        if (state == StateDisabled) {
            // The white copy goes one pixel down and right and is drawn first, so the grey text
            // covers it except for a light edge.
            p.setPen(Qt::white);
            p.drawText(r.translated(1, 1), flags, look.text);
            p.setPen(Dimmed(look.background));
        } else {
            p.setPen(look.textColour);
        }
        p.drawText(r, flags, look.text);
    }
    // The glyph belongs to the caption pass: it is drawn even with empty text, but not when
    // Setup's bit 0x2 turned text off.
    if (m_kind != KindPush) {
        QStyleOptionButton glyph;
        glyph.initFrom(this);
        glyph.rect = m_checkRect;
        // initFrom knows nothing of m_checked, so the mark is added here.
        glyph.state |= m_checked ? QStyle::State_On : QStyle::State_Off;
        style()->drawPrimitive(m_kind == KindCheck ? QStyle::PE_IndicatorCheckBox : QStyle::PE_IndicatorRadioButton,
                               &glyph, &p, this);
    }
}

void CFxButton::DrawFocus(QPainter& p)
{
    QRect r = rect().adjusted(3, 3, -3, -3);
    if (m_kind != KindPush) {
        const StateLook& look = Look(CurrentState());
        // Frames the measured text rather than the whole button. The measurement uses the
        // painter's font, which DrawCaption sets when it draws text.
        r = p.boundingRect(look.textRect, QtTextFlags(look.textFormat), look.text).adjusted(-1, -1, 1, 1);
    }
    p.save();
    // The rounded clip would otherwise cut into the frame.
    p.setClipping(false);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a pixel beyond the given width and height, hence the -1.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

bool CFxButton::event(QEvent* e)
{
    // Receives what SetCheck posts. It clears m_checked directly, so no further messages go round
    // the group.
    if (const platform::MessageEvent* m = platform::AsMessage(e); m && m->message == WM_FXBUTTON_UNCHECK) {
        if (m_checked && m_kind == KindRadio) {
            m_checked = false;
            Repaint();
        }
        return true;
    }
    return QAbstractButton::event(e);
}

void CFxButton::changeEvent(QEvent* e)
{
    // Enabling or disabling changes the current look, which may have a different window shape.
    if (e->type() == QEvent::EnabledChange)
        SyncWindowRegion();
    QAbstractButton::changeEvent(e);
}

void CFxButton::enterEvent(QEnterEvent* e)
{
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) && !m_pressing) {
        m_dragIn = true;  // a press that began elsewhere: no hover
    } else if (!m_hover) {
        m_hover = true;
        Repaint();
    }
    QAbstractButton::enterEvent(e);
}

void CFxButton::leaveEvent(QEvent* e)
{
    m_hover = false;
    Repaint();
    QAbstractButton::leaveEvent(e);
}

void CFxButton::mousePressEvent(QMouseEvent* e)
{
    // A press on the button itself ends the state of a drag that came in from outside, so its
    // release counts again.
    if (e->button() == Qt::LeftButton)
        m_dragIn = false;
    QAbstractButton::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        m_pressing = true;
}

void CFxButton::mouseMoveEvent(QMouseEvent* e)
{
    // The left button went down elsewhere, so this move must neither start hover nor reach the
    // base class.
    if ((e->buttons() & Qt::LeftButton) && !m_pressing) {
        m_dragIn = true;
        return;
    }
    if (!m_pressing && !m_hover && hitButton(e->position().toPoint())) {
        m_hover = true;
        Repaint();
    }
    // While pressing, the pushed look follows the cursor.
    QAbstractButton::mouseMoveEvent(e);
}

void CFxButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // The press did not start here, so its release leaves the check state alone.
        if (m_dragIn) {
            Repaint();
            QAbstractButton::mouseReleaseEvent(e);
            return;
        }
        // Set before the base class handles the release and emits clicked, so click handlers
        // already see the new GetCheck value. A release outside the shape changes nothing, and a
        // click on a set radio button leaves it set.
        if (m_kind != KindPush && hitButton(e->position().toPoint()))
            SetCheck(m_kind == KindCheck ? !m_checked : 1);
        m_pressing = false;
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void CFxButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click is a second press, so it clicks again.
    mousePressEvent(e);
}

void CFxButton::keyPressEvent(QKeyEvent* e)
{
    // Auto-repeat is left out, or holding Space would keep flipping a check box. The change comes
    // with the key press, so it is in place when the base class emits clicked on key release.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat() && m_kind != KindPush)
        SetCheck(m_kind == KindCheck ? !m_checked : 1);
    QAbstractButton::keyPressEvent(e);
}

void CFxButton::focusOutEvent(QFocusEvent* e)
{
    // The release may never arrive once focus is gone, and a press still marked as running would
    // keep mouse moves from starting hover.
    m_pressing = false;
    QAbstractButton::focusOutEvent(e);
}

// With a window mask only the visible shape reacts, so the cut-off corners do not count; an empty
// mask means the full rectangle.
bool CFxButton::hitButton(const QPoint& pos) const
{
    const QRegion shape = mask();
    return shape.isEmpty() ? rect().contains(pos) : shape.contains(pos);
}
