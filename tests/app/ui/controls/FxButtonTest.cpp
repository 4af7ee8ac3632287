/*
 * Tests CFxButton by painting it and reading the pixels back, and by sending it mouse events
 * directly. Host puts one button in a magenta window, so that a pixel tells whether the picture,
 * the button face or the window behind came through; Picture supplies the known colours and
 * RedMark finds where the picture was drawn. Other tests read the look kept for each state, the
 * check state, or the region builder, and need no Host.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QImage>
#include <QMouseEvent>
#include <QToolTip>

#include "app/ui/controls/FxButton.h"

namespace {

// The button fills itself with its own face colour, and the pixel checks compare exactly, so this
// value has to equal it.
const QColor kFace(0xF0, 0xF0, 0xF0);
const QColor kBlue(0, 90, 200);
const QColor kRed(220, 0, 0);
const QColor kMagenta(255, 0, 255);

// 40 x 20 blue picture with a red 2 x 2 mark at (5,5), a black 4 x 4 square
// at (10,8) and a button-face square at (26,8).
QImage Picture()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(kBlue);
    auto square = [&](int x0, int y0, int size, QColor c) {
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x)
                image.setPixelColor(x, y, c);
    };
    square(5, 5, 2, kRed);
    square(10, 8, 4, Qt::black);
    square(26, 8, 4, kFace);
    return image;
}

// A magenta window holding one 44 x 24 button at (10,10), set up the way the
// main window sets up its buttons. The picture is centred at (2,2) and drawn
// one pixel up and left while raised.
struct Host {
    // keysBeforeSetup picks whether the key colours are set before or after Setup.
    // disabledUsesNormal goes to SetBitmaps and decides whether the disabled state has a picture
    // to show at all.
    explicit Host(CFxButton::Kind kind = CFxButton::KindPush, bool keysBeforeSetup = true,
                  bool disabledUsesNormal = false)
    {
        window.resize(80, 50);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, kMagenta);
        window.setPalette(pal);
        window.setAutoFillBackground(true);
        button = new CFxButton(QStringLiteral("caption"), kind, &window);
        button->setGeometry(10, 10, 44, 24);
        // An empty normal text with the fill flag on clears the caption in all four states, so
        // only the picture is drawn over the face.
        button->SetTexts(QString(), true, QString(), QString(), QString());
        const QImage picture = Picture();
        // The same picture goes in for each state that gets one, so a difference between two shots
        // comes from the way the state is drawn.
        button->SetBitmaps(picture, disabledUsesNormal, picture, picture);
        button->SetCornerSize(8, 8);
        auto keys = [&] {
            // Black is the key of the normal state. The face passed for the other three means that
            // they take the normal key, so black is left out there too.
            button->SetColors(Qt::black, kFace, kFace, kFace);
            button->SetBorderWidth(0);
        };
        if (keysBeforeSetup)
            keys();
        button->Setup();
        if (!keysBeforeSetup)
            keys();
        window.show();
    }
    // The window's pixel at a point of the button.
    QColor At(const QImage& shot, int x, int y) const { return shot.pixelColor(10 + x, 10 + y); }
    // Grabs the window and not the button, so that magenta shows wherever the mask cuts the button
    // away.
    QImage Shot() { return window.grab().toImage(); }

    QWidget window;
    // A child of window, which deletes it.
    CFxButton* button;
};

// Where the picture's red mark is, in button coordinates.
QPoint RedMark(const Host& host, const QImage& shot)
{
    // Scans row by row, so the first hit is the top left pixel of the mark. The answer (-1,-1)
    // means that no pixel of the button is pure red.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 44; ++x)
            if (host.At(shot, x, y) == kRed)
                return {x, y};
    return {-1, -1};
}

// button is the one that caused the event, held the ones still down after it: a left release
// passes LeftButton and NoButton, a drag the other way round. sendEvent delivers straight to w
// without looking at what lies under the point, so a position outside the widget reaches it too,
// as it would while the widget has the mouse grabbed.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(FxButton, PressedPictureSitsTwoPixelsRightAndDown)
{
    Host host;
    EXPECT_EQ(host.button->CurrentState(), CFxButton::StateNormal);
    // The centring offset of 2 loses 1 while raised and the mark lies 5 inside the picture, which
    // gives (6,6). Pressed, the offset gains 1 and the mark moves to (8,8).
    EXPECT_EQ(RedMark(host, host.Shot()), QPoint(2 - 1 + 5, 2 - 1 + 5));
    host.button->setDown(true);
    EXPECT_EQ(host.button->CurrentState(), CFxButton::StatePressed);
    EXPECT_EQ(RedMark(host, host.Shot()), QPoint(2 + 1 + 5, 2 + 1 + 5));
}

TEST(FxButton, KeyColourPixelsAndRoundedCornersAreNotPainted)
{
    struct Case {
        const char* name;
        bool keysBeforeSetup;
        QColor blackSquare;  // what shows where the picture is black
    } cases[] = {
        // The regions come from the key colours in force when Setup runs.
        {"key colours before Setup", true, kFace},
        {"key colours after Setup", false, Qt::black},
    };
    for (const Case& c : cases) {
        Host host(CFxButton::KindPush, c.keysBeforeSetup);
        const QImage shot = host.Shot();
        // The picture is at (1,1) while raised.
        EXPECT_EQ(host.At(shot, 1 + 20, 1 + 3), kBlue) << c.name;
        // Picture point (11,9) lies in the black square, which spans 10 to 13 across and 8 to 11
        // down. It shows the face only if black was already the key when Setup built the regions.
        EXPECT_EQ(host.At(shot, 1 + 11, 1 + 9), c.blackSquare) << c.name;
        // Point (27,9) is in the square of face colour. It reads the same whether it is left out
        // or painted, so one expectation serves both cases.
        EXPECT_EQ(host.At(shot, 1 + 27, 1 + 9), kFace) << c.name;
        // The rounded window shape leaves the corners to the window behind.
        for (QPoint corner : {QPoint(0, 0), QPoint(43, 0), QPoint(0, 23), QPoint(43, 23)})
            EXPECT_EQ(host.At(shot, corner.x(), corner.y()), kMagenta) << c.name;
        // The middles of the top and left edges are inside the rounded shape and, with a border
        // width of 0, show the plain face and no frame line.
        EXPECT_EQ(host.At(shot, 22, 0), kFace) << c.name;
        EXPECT_EQ(host.At(shot, 0, 12), kFace) << c.name;
        // A click in a cut-off corner is not on the button.
        EXPECT_FALSE(host.button->mask().contains(QPoint(0, 0)));
        EXPECT_TRUE(host.button->mask().contains(QPoint(22, 0)));
    }
}

TEST(FxButton, ADisabledButtonWithoutItsOwnPictureShowsOnlyTheFace)
{
    Host host;
    host.button->setEnabled(false);
    EXPECT_EQ(host.button->CurrentState(), CFxButton::StateDisabled);
    // In Qt an empty mask means that the widget has none, so the full rectangle is shown and the
    // corners are no longer cut off.
    EXPECT_TRUE(host.button->mask().isEmpty()) << "the window shape goes while this state shows";
    const QImage shot = host.Shot();
    int other = 0;
    // The loops keep 3 pixels away from the edges, which leaves 18 rows of 38 pixels. One leftover
    // pixel of the picture is enough to fail.
    for (int y = 3; y < 21; ++y)
        for (int x = 3; x < 41; ++x)
            other += host.At(shot, x, y) != kFace;
    EXPECT_EQ(other, 0);

    host.button->setEnabled(true);
    EXPECT_FALSE(host.button->mask().isEmpty());
}

TEST(FxButton, ADisabledButtonShowingTheNormalPictureGreysItOut)
{
    Host host(CFxButton::KindPush, true, true);
    host.button->setEnabled(false);
    EXPECT_FALSE(host.button->mask().isEmpty());
    const QImage shot = host.Shot();
    // 0xF0 is 240, and 240 x 0.7 = 168 in each channel.
    const QColor grey(168, 168, 168);  // the face at 70 %
    EXPECT_EQ(host.At(shot, 20, 3), grey);
    EXPECT_EQ(host.At(shot, 1 + 11, 1 + 9), kFace) << "key colours stay out";
    bool white = false;
    // Row 20 is searched from column 2 to 41, and a single pure white pixel satisfies the check.
    for (int x = 2; x < 42; ++x)
        white |= host.At(shot, x, 1 + 19) == QColor(Qt::white);
    EXPECT_TRUE(white) << "a white edge under the silhouette";
    EXPECT_EQ(RedMark(host, shot), QPoint(-1, -1)) << "the picture itself is not drawn";
}

TEST(FxButton, SetTextsFillsTheEmptyOnesOnlyWhenAsked)
{
    // The constructor gives every state the caption. In the second row the flag is off, so the
    // empty pressed and disabled texts stay at "caption"; in the third it is on, so the empty
    // pressed and hover texts become "A" while disabled keeps its own "D".
    struct Case {
        const char* name;
        const char* normal;
        bool fillEmpty;
        const char* pressed;
        const char* hover;
        const char* disabled;
        const char* expected[4];  // normal, pressed, hover, disabled
    } cases[] = {
        {"four empty texts", "", true, "", "", "", {"", "", "", ""}},
        {"empty ones keep theirs", "A", false, "", "C", "", {"A", "caption", "C", "caption"}},
        {"empty ones take normal", "A", true, "", "", "D", {"A", "A", "A", "D"}},
    };
    for (const Case& c : cases) {
        CFxButton button(QStringLiteral("caption"));
        button.SetTexts(QString::fromUtf8(c.normal), c.fillEmpty, QString::fromUtf8(c.pressed),
                        QString::fromUtf8(c.hover), QString::fromUtf8(c.disabled));
        const CFxButton::State states[] = {CFxButton::StateNormal, CFxButton::StatePressed, CFxButton::StateHover,
                                           CFxButton::StateDisabled};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(button.Look(states[i]).text, QString::fromUtf8(c.expected[i])) << c.name << " " << i;
    }

    // A button with its caption shows it; emptied, it shows the face only.
    QWidget window;
    // Declared after its parent window, so it is destroyed first and takes itself off the parent's
    // list. The other way round the window would delete an object on the stack.
    CFxButton button(QStringLiteral("拍摄"), CFxButton::KindPush, &window);
    button.setGeometry(0, 0, 80, 30);
    button.Setup();
    window.show();
    // Counts the dark pixels inside a margin of 4. Each call grabs the button anew, so the result
    // follows the text of the moment.
    auto inked = [&] {
        const QImage shot = button.grab().toImage();
        int n = 0;
        for (int y = 4; y < 26; ++y)
            for (int x = 4; x < 76; ++x)
                n += shot.pixelColor(x, y).lightness() < 128;
        return n;
    };
    // How many pixels the strokes darken depends on the font, so only a lower bound is asked for
    // here; without a caption the count has to be exactly 0.
    EXPECT_GT(inked(), 10);
    button.SetTexts(QString(), true, QString(), QString(), QString());
    EXPECT_EQ(inked(), 0);
}

TEST(FxButton, SetColorsTakesTheFaceAsNoKey)
{
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    // The face passed for a later state means "as normal". In the first row the others therefore
    // take black. In the second, normal itself is the face and has no key, yet the others use the
    // face as theirs. In the third only hover is the face, and it falls back to the normal red.
    struct Case {
        const char* name;
        QColor given[4];
        bool used[4];
        QColor key[4];  // where used
    } cases[] = {
        {"the main window's call", {Qt::black, kFace, kFace, kFace}, {true, true, true, true},
         {Qt::black, Qt::black, Qt::black, Qt::black}},
        {"all the face", {kFace, kFace, kFace, kFace}, {false, true, true, true}, {{}, kFace, kFace, kFace}},
        {"each its own", {red, green, kFace, blue}, {true, true, true, true}, {red, green, red, blue}},
    };
    const CFxButton::State states[] = {CFxButton::StateNormal, CFxButton::StatePressed, CFxButton::StateHover,
                                       CFxButton::StateDisabled};
    for (const Case& c : cases) {
        CFxButton button;
        button.SetColors(c.given[0], c.given[1], c.given[2], c.given[3]);
        for (int i = 0; i < 4; ++i) {
            const CFxButton::StateLook& look = button.Look(states[i]);
            EXPECT_EQ(look.useKeyColour, c.used[i]) << c.name << " " << i;
            // The key is compared only where it is in use, so the empty QColor of the second row
            // is not read.
            if (c.used[i]) {
                EXPECT_EQ(look.keyColour.rgb(), c.key[i].rgb()) << c.name << " " << i;
            }
            EXPECT_EQ(look.keyColour2, kFace) << "the second key is always the face";
        }
    }
}

TEST(FxButton, OnlyAPressBegunOnTheButtonPushesAndClicks)
{
    // Each step sends one event and is checked right after it, so a row pins down the whole course
    // of the button and not just the number of clicks at the end.
    enum Act { Press, Move, Release, DoubleClick };
    struct Step {
        Act act;
        bool inside;
        int down;  // -1 not checked
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int clicks;
    } cases[] = {
        {"click", {{Press, true, 1}, {Release, true, 0}}, 1},
        {"press begun elsewhere, released here", {{Move, true, 0}, {Release, true, 0}}, 0},
        {"dragged off and released outside", {{Press, true, 1}, {Move, false, 0}, {Release, false, 0}}, 0},
        {"dragged off and back", {{Press, true, 1}, {Move, false, 0}, {Move, true, 1}, {Release, true, 0}}, 1},
        {"double click", {{Press, true, 1}, {Release, true, 0}, {DoubleClick, true, 1}, {Release, true, 0}}, 2},
    };
    for (const Case& c : cases) {
        Host host;
        int clicks = 0;
        QObject::connect(host.button, &QAbstractButton::clicked, [&] { ++clicks; });
        for (const Step& s : c.steps) {
            // The button is 44 pixels wide, so x = 60 lies to the right of it and x = 20 well
            // inside.
            const QPoint at = s.inside ? QPoint(20, 12) : QPoint(60, 12);
            switch (s.act) {
            case Press:
                SendMouse(host.button, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
                break;
            case Move:
                // The left button is reported as held even in the row without a press, as when a
                // drag begun on another widget passes over this one. That alone must not push the
                // button.
                SendMouse(host.button, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
                break;
            case Release:
                SendMouse(host.button, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
                break;
            case DoubleClick:
                // Qt sends the double click event in place of the second press. The button has to
                // treat it as a press, or the release after it would not give the second click.
                SendMouse(host.button, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
                break;
            }
            if (s.down >= 0) {
                EXPECT_EQ(host.button->isDown(), s.down == 1) << c.name;
                EXPECT_EQ(host.button->CurrentState() == CFxButton::StatePressed, s.down == 1) << c.name;
            }
        }
        EXPECT_EQ(clicks, c.clicks) << c.name;
        // Every sequence ends with a release, and none may leave the hover look behind, even when
        // the release fell on the button.
        EXPECT_NE(host.button->CurrentState(), CFxButton::StateHover) << c.name;
    }
}

TEST(FxButton, HoverFollowsTheMouseInAndOut)
{
    Host host;
    // The event takes its position in the widget, in the window and on the screen: (20,12) plus
    // the button's place at (10,10) makes (30,22).
    QEnterEvent enter(QPointF(20, 12), QPointF(30, 22), QPointF(host.button->mapToGlobal(QPoint(20, 12))));
    QApplication::sendEvent(host.button, &enter);
    EXPECT_EQ(host.button->CurrentState(), CFxButton::StateHover);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(host.button, &leave);
    EXPECT_EQ(host.button->CurrentState(), CFxButton::StateNormal);
    // A plain move over the button brings it back, as after a release.
    SendMouse(host.button, QEvent::MouseMove, QPoint(20, 12), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(host.button->CurrentState(), CFxButton::StateHover);
}

TEST(FxButton, APushButtonStaysUnchecked)
{
    CFxButton push;
    push.SetCheck(1);
    EXPECT_EQ(push.GetCheck(), 0);

    CFxButton check(QString(), CFxButton::KindCheck);
    // Any value other than 0 is stored as 1, as the 5 shows. A checked button has the pressed look
    // without being held down.
    check.SetCheck(5);
    EXPECT_EQ(check.GetCheck(), 1);
    EXPECT_EQ(check.CurrentState(), CFxButton::StatePressed);
    check.SetCheck(0);
    EXPECT_EQ(check.GetCheck(), 0);
}

TEST(FxButton, ClicksToggleACheckKindAndSetARadioKind)
{
    for (CFxButton::Kind kind : {CFxButton::KindCheck, CFxButton::KindRadio}) {
        Host host(kind);
        // Results of two clicks in a row: a check kind goes to 1 and back to 0, a radio kind goes
        // to 1 and stays there.
        const int expected[] = {1, kind == CFxButton::KindCheck ? 0 : 1};
        for (int want : expected) {
            SendMouse(host.button, QEvent::MouseButtonPress, QPoint(20, 12), Qt::LeftButton, Qt::LeftButton);
            SendMouse(host.button, QEvent::MouseButtonRelease, QPoint(20, 12), Qt::LeftButton, Qt::NoButton);
            EXPECT_EQ(host.button->GetCheck(), want) << kind;
        }
        // Released outside: unchanged.
        const int before = host.button->GetCheck();
        // Starts from 0 for the check kind and 1 for the radio kind. A press alone must not change
        // either, as the toggle belongs to a completed click.
        SendMouse(host.button, QEvent::MouseButtonPress, QPoint(20, 12), Qt::LeftButton, Qt::LeftButton);
        SendMouse(host.button, QEvent::MouseButtonRelease, QPoint(60, 12), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(host.button->GetCheck(), before) << kind;
    }
}

TEST(FxButton, ARadioKindUnchecksTheRadiosOfItsGroupOnly)
{
    QWidget dialog;
    auto* first = new CFxButton(QStringLiteral("1"), CFxButton::KindRadio, &dialog);
    auto* second = new CFxButton(QStringLiteral("2"), CFxButton::KindRadio, &dialog);
    auto* box = new CFxButton(QStringLiteral("3"), CFxButton::KindCheck, &dialog);
    auto* plain = new QCheckBox(QStringLiteral("4"), &dialog);
    auto* outside = new CFxButton(QStringLiteral("5"), CFxButton::KindRadio, &dialog);
    QButtonGroup group;  // the dialog's group, not an exclusive one
    // An exclusive group would have Qt uncheck the other members by itself, the check boxes
    // included. With that off, whatever gets unchecked is the work of the radio kind.
    group.setExclusive(false);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{first, second, box, plain})
        group.addButton(b);
    second->SetCheck(1);
    box->SetCheck(1);
    plain->setChecked(true);
    outside->SetCheck(1);
    // Empties the event queue, so that nothing posted by the four calls above can act on first
    // once it is checked.
    QApplication::processEvents();

    first->SetCheck(1);
    EXPECT_EQ(second->GetCheck(), 1) << "the message is posted, not sent";
    // The posted message is delivered here. second drops to 0, while the check kind, the plain
    // QCheckBox and the radio outside the group keep their 1.
    QApplication::processEvents();
    EXPECT_EQ(first->GetCheck(), 1);
    EXPECT_EQ(second->GetCheck(), 0);
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_TRUE(plain->isChecked());
    EXPECT_EQ(outside->GetCheck(), 1);
}

TEST(FxButton, TooltipShowsInItsColours)
{
    Host host;
    host.button->SetTooltipColors(QStringLiteral("Rotate 90° CW"), QColor(0, 0, 128), QColor(255, 255, 0));
    EXPECT_EQ(host.button->toolTip(), QStringLiteral("Rotate 90° CW"));
    // Opens the tip at once, without waiting for the mouse to rest on the button.
    QToolTip::showText(host.button->mapToGlobal(QPoint(5, 5)), host.button->toolTip(), host.button);
    QWidget* tip = nullptr;
    // Qt shows the tip in a top-level label of its own, which cannot be reached from the button,
    // so it is looked up by Qt's object name among the windows that are visible.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("qtooltip_label") && w->isVisible())
            tip = w;
    }
    ASSERT_NE(tip, nullptr);
    const QImage shot = tip->grab().toImage();
    // Two pixels below the top edge in the middle column is above the text, so the background
    // colour is read there.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 2), QColor(255, 255, 0));
    QToolTip::hideText();
}

TEST(FxButton, RegionFromBitmapLeavesOutBothKeys)
{
    const QColor o(10, 20, 30);
    const QColor k1 = Qt::black;
    // K O O K
    // O F O O     (F the face, the second key)
    // O O O O
    QImage image(4, 3, QImage::Format_RGB32);
    const QColor rows[3][4] = {{k1, o, o, k1}, {o, kFace, o, o}, {o, o, o, o}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixelColor(x, y, rows[y][x]);
    // Row 0 is one run of 2 starting at x = 1. Row 1 is split by the face pixel into 1 pixel at x
    // = 0 and 2 from x = 2. Row 2 has no key and stays whole.
    QRegion expected;
    expected += QRect(1, 0, 2, 1);
    expected += QRect(0, 1, 1, 1);
    expected += QRect(2, 1, 2, 1);
    expected += QRect(0, 2, 4, 1);
    EXPECT_EQ(CreateRegionFromBitmap(image, k1, kFace), expected);

    // Alpha does not count; an image of keys only gives nothing.
    QImage keys(3, 2, QImage::Format_ARGB32);
    // Fully transparent black still matches the first key, and the face with an alpha of 10 still
    // matches the second, so no pixel is left for the region.
    keys.fill(QColor(0, 0, 0, 0));
    keys.setPixelColor(1, 1, QColor(0xF0, 0xF0, 0xF0, 10));
    EXPECT_TRUE(CreateRegionFromBitmap(keys, k1, kFace).isEmpty());
    EXPECT_TRUE(CreateRegionFromBitmap(QImage(), k1, kFace).isEmpty());
}
