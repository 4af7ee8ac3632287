#pragma once
// The program's skinned button: one picture per visual state, shown inside
// a rounded window shape with the pixels of two key colours left out, so it
// looks like a picture with rounded corners rather than a desktop button.
// The owner sets texts, pictures, corners and key colours, then calls Setup
// once; from then on every setter repaints. Clicks reach the owner as
// clicked(), as for any button.
//
// Check-box and radio kinds keep a checked state of their own (a push button
// stays unchecked). A radio kind that becomes checked posts
// WM_FXBUTTON_UNCHECK to the other buttons of its QButtonGroup, the dialog's
// group (not an exclusive one); radio kinds among them uncheck themselves,
// other widgets ignore the message. UI thread only.
#include <array>

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

#include "platform/WinTypes.h"

constexpr unsigned WM_FXBUTTON_UNCHECK = WM_USER + 100;

// The pixels of an image whose colour (alpha ignored) is neither key1 nor
// key2, as the union of one-pixel-high runs. Empty when there is none.
QRegion CreateRegionFromBitmap(const QImage& image, QColor key1, QColor key2);

class CFxButton : public QAbstractButton {
    Q_OBJECT
public:
    // Visual states; disabled wins over the others, then pressed (pushed
    // or checked), then hover.
    enum State { StateNormal = 260, StatePressed = 261, StateHover = 262, StateDisabled = 263 };
    enum Kind { KindPush = 270, KindCheck = 271, KindRadio = 272 };
    enum Border { BorderFlat = 257, BorderRaised = 258, BorderSunken = 259 };

    // What one state looks like. Defaults, for a push button: the caption as
    // text in the widget's font, centred on one line; button-text colour
    // (grey text when disabled); raised border of width 2 (sunken when
    // pressed); the button face as background; no picture, no key colour.
    // Check and radio kinds: flat border, text left-aligned.
    struct StateLook {
        QString text;
        QFont font;
        QColor textColour;
        unsigned textFormat = 0;  // DrawText format (app/ui/DrawTextFormat.h)
        QRect textRect;           // empty: the client rectangle, set by Setup
        bool textShift = true;    // the text moves with the border like the picture
        int borderStyle = BorderRaised;
        int borderWidth = 2;
        QImage image;             // null: no picture in this state
        QRect imageRect;          // empty: the picture's size, placed by Setup
        unsigned imageAlign = 0x25;
        bool imageShift = true;   // -1,-1 with a raised border, +1,+1 with a sunken one
        int imageAlpha = 255;
        bool useKeyColour = false;
        QColor keyColour;
        QColor keyColour2;        // the button face; nothing changes it
        bool hasImageRegion = false;
        QRegion imageRegion;      // the picture's pixels without the key colours
        bool useWindowRegion = false;
        QRegion windowRegion;     // the rounded shape, once Setup ran with corners
        QColor background;
        bool fillBackground = true;
    };

    // The defaults above; text of every state = caption.
    explicit CFxButton(const QString& caption = QString(), Kind kind = KindPush, QWidget* parent = nullptr);

    // The face the pictures are drawn on (0xF0F0F0).
    static QColor FaceColour();

    // Each non-empty argument becomes that state's text; with fillEmpty,
    // each empty one takes normal (so four empty texts empty every state).
    void SetTexts(const QString& normal, bool fillEmpty, const QString& pressed, const QString& hover,
                  const QString& disabled);
    // The pictures of the program's resources with these ids. With
    // disabledUsesNormal the disabled state shows the normal picture greyed
    // out, else none. An id without a picture leaves that state without one.
    // The image regions Setup built stay as they are.
    void SetBitmaps(int normalId, bool disabledUsesNormal, int pressedId, int hoverId);
    void SetBitmaps(const QImage& normal, bool disabledUsesNormal, const QImage& pressed, const QImage& hover);
    // Key colours: normal is taken only when it differs from the face; each
    // of the others is taken when it differs from the face and replaced by
    // normal when it equals it, and is used either way.
    void SetColors(QColor normal, QColor pressed, QColor hover, QColor disabled);
    // The tooltip and the colours its tip is shown in.
    void SetTooltipColors(const QString& text, QColor textColour, QColor backColour);
    // The ellipse of the rounded corners; both 0 (the default) is square.
    void SetCornerSize(int width, int height);
    // The border width of every state.
    void SetBorderWidth(int width);

    // Prepares the button for drawing, from the size it has now: places
    // text and pictures, builds each picture's region from the key colours
    // in force now and the rounded window shape. disableMask, unless
    // 0xFFFFFFFF: bit 0 no background, 1 no text, 2 no pictures, 3 no
    // border, 4 no focus rectangle. checked goes to check and radio kinds.
    void Setup(DWORD disableMask = 0xFFFFFFFF, bool checked = false);

    // Checked state, 0 or 1; SetCheck on a push button leaves it 0.
    void SetCheck(int value);
    int GetCheck() const;

    Kind ButtonKind() const { return m_kind; }
    const StateLook& Look(State state) const { return m_look[state - StateNormal]; }
    // The state the button is drawn in now.
    State CurrentState() const;
    bool IsReady() const { return m_ready; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // Inside the window shape only, as a click in a cut-off corner belongs
    // to the window behind.
    bool hitButton(const QPoint& pos) const override;

private:
    StateLook& LookOf(State state) { return m_look[state - StateNormal]; }
    void DrawBackground(QPainter& p, State state);
    void DrawBorder(QPainter& p, State state);
    void DrawImage(QPainter& p, State state);
    void DrawCaption(QPainter& p, State state);
    void DrawFocus(QPainter& p);
    void PrepareStateImage(State state);
    // The offset of picture and text for the state's border style.
    QPoint Shift(State state) const;
    // The window shape for the state: the rounded region when the state has
    // a picture, none otherwise.
    void SyncWindowRegion();
    void Repaint();

    std::array<StateLook, 4> m_look;
    Kind m_kind;
    bool m_checked = false;
    bool m_pressing = false;  // the left button went down here and is not up yet
    bool m_dragIn = false;    // the mouse came in with the left button already down
    bool m_hover = false;
    bool m_disabledIsNormal = false;
    bool m_useImages = false;
    bool m_drawText = true;
    bool m_drawBorder = true;
    bool m_drawFocus = true;
    int m_cornerWidth = 0;
    int m_cornerHeight = 0;
    QRect m_checkRect{0, 0, 13, 13};
    bool m_ready = false;
};
