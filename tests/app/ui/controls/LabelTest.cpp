/*
 * Tests CLabel mostly by what it paints: against the same text drawn by hand, by the bounding box
 * of its dark pixels, and by sampling the background through the parent dialog. The mapping from
 * static style and text to drawing flags is a function of its own and is checked as a table.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "app/ui/controls/DrawTextFormat.h"
#include "app/ui/controls/Label.h"

namespace {

// Bounding box of the pixels darker than mid-grey.
QRect Ink(const QImage& image)
{
    // The box starts out null, and uniting a null rectangle with another gives the other, so it
    // grows from the first dark pixel. Without dark pixels it stays empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(Label, PaintsBold8PointTextInTheWindowsFace)
{
    QWidget dialog;
    QFont face(QStringLiteral("Liberation Sans"));
    // The dialog has 12 points, so the label's 8 can come only from SetFontSize, while the family
    // has to come from the dialog.
    face.setPointSize(12);
    dialog.setFont(face);
    auto* label = new CLabel(SS_LEFT, &dialog);
    label->setGeometry(0, 0, 200, 30);
    label->SetText(QStringLiteral("Recording 00:01")).SetFontSize(8).SetFontBold(true);
    dialog.show();

    EXPECT_EQ(label->font().pointSize(), 8);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().family(), face.family());

    // The same text drawn with that font by hand gives the same pixels.
    QImage expected(label->size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(label->palette().color(QPalette::Window));
    {
        // The inner block ends the painter before the image is read and compared.
        QPainter p(&expected);
        QFont bold = face;
        bold.setPointSize(8);
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(label->palette().color(QPalette::WindowText));
        // SS_LEFT gives DT_WORDBREAK, so the text drawn by hand uses the flags the label uses.
        p.drawText(QRect(QPoint(0, 0), label->size()), QtTextFlags(DT_WORDBREAK), label->text());
    }
    // Images of different formats do not compare equal, so the grab is brought to the format of
    // the expected one.
    const QImage shot = label->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shot, expected);
    EXPECT_FALSE(Ink(shot).isEmpty());

    // Not bold is thinner.
    label->SetFontBold(false);
    int boldInk = 0, plainInk = 0;
    const QImage plain = label->grab().toImage();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x) {
            boldInk += shot.pixelColor(x, y).lightness() < 128;
            plainInk += plain.pixelColor(x, y).lightness() < 128;
        }
    EXPECT_GT(boldInk, plainInk);
}

TEST(Label, TextFormatFollowsTheStaticStyle)
{
    // Centre image overrides the horizontal style: even with SS_RIGHT the text is centred. Only
    // the pair \r\n ends the single-line form; a lone \n keeps it. A tab adds DT_EXPANDTABS.
    struct Case {
        unsigned style;
        const char* text;
        unsigned format;
    } cases[] = {
        {SS_LEFT, "a", DT_WORDBREAK},
        {SS_CENTER, "a", DT_CENTER | DT_WORDBREAK},
        {SS_RIGHT, "a", DT_RIGHT | DT_WORDBREAK},
        {SS_LEFTNOWORDWRAP, "a", DT_LEFT},
        {SS_CENTER, "a\tb", DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS},
        {SS_CENTERIMAGE, "one line", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {SS_RIGHT | SS_CENTERIMAGE, "one line", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {SS_CENTERIMAGE, "two\r\nlines", DT_CENTER},
        {SS_CENTERIMAGE, "no\nbreak pair", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLabel::TextFormat(c.style, QString::fromUtf8(c.text)), c.format) << c.style << " " << c.text;
}

TEST(Label, CentreImageCentresOneLineBothWaysAndALineBreakAcrossOnly)
{
    QWidget dialog;
    auto* label = new CLabel(SS_CENTERIMAGE, &dialog);
    label->setGeometry(0, 0, 200, 80);
    dialog.show();

    label->SetText(QStringLiteral("WWWW"));
    const QRect one = Ink(label->grab().toImage());
    // The label is 200 x 80, so its centre is (100,40); the 3 pixels allow for the space around
    // the glyphs.
    EXPECT_NEAR(one.center().x(), 100, 3);
    EXPECT_NEAR(one.center().y(), 40, 3);

    label->SetText(QStringLiteral("WWWW\r\nWW"));
    const QRect two = Ink(label->grab().toImage());
    EXPECT_NEAR(two.center().x(), 100, 3);
    EXPECT_LT(two.top(), 8) << "starts at the top";
    EXPECT_GT(two.height(), one.height() * 3 / 2) << "two lines";
}

TEST(Label, BackgroundIsItsOwnTheWindowsOrNone)
{
    QWidget dialog;
    dialog.resize(100, 40);
    QPalette pal = dialog.palette();
    pal.setColor(QPalette::Window, QColor(10, 200, 10));
    dialog.setPalette(pal);
    dialog.setAutoFillBackground(true);
    auto* label = new CLabel(SS_LEFT, &dialog);
    label->setGeometry(0, 0, 100, 40);
    dialog.show();

    // The label covers the dialog and has no text yet, so this point shows background alone: the
    // dialog's green first, then the label's own red, and green again once it is transparent.
    EXPECT_EQ(dialog.grab().toImage().pixelColor(90, 35), QColor(10, 200, 10));
    label->SetBkColor(QColor(200, 10, 10));
    EXPECT_EQ(dialog.grab().toImage().pixelColor(90, 35), QColor(200, 10, 10));
    label->SetTransparent(true);
    EXPECT_EQ(dialog.grab().toImage().pixelColor(90, 35), QColor(10, 200, 10));

    label->SetTextColor(QColor(0, 0, 255)).SetText(QStringLiteral("████"));
    const QImage shot = dialog.grab().toImage();
    bool blue = false;
    // Block characters give solid ink, so row 8 holds pixels of the exact text colour and not only
    // blended edges.
    for (int x = 0; x < 100; ++x)
        blue |= shot.pixelColor(x, 8) == QColor(0, 0, 255);
    EXPECT_TRUE(blue);
}
