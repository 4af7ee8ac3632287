/*
 * Gathers the ids of the main frame picture and of both button tables into one set, loads each
 * picture and checks its pixels against the button face, then tries an unknown id and compares
 * pictures across languages.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/BitmapIds.h"
#include "app/ui/controls/BitmapResource.h"
#include "app/ui/controls/FxButton.h"

TEST(BitmapResource, EveryPictureIdIsThereOnTheFaceWithoutBlack)
{
    std::set<int> ids = {IDR_MAINFRAME};
    for (const CaptionedButtonPictures& b : kCaptionedButtonPictures)
        for (const StatePictures& p : b.language)
            ids.insert({p.normal, p.pressed, p.hover});
    for (const SymbolButtonPictures& b : kSymbolButtonPictures)
        ids.insert({b.pictures.normal, b.pictures.pressed, b.pictures.hover});
    // A set drops repeats, so a single shared id would bring the size below 106.
    EXPECT_EQ(ids.size(), 1u + 90u + 15u) << "no id serves twice";

    const QColor face = CFxButton::FaceColour();
    for (int id : ids) {
        const QImage picture = LoadBitmapResource(id);
        ASSERT_FALSE(picture.isNull()) << id;
        if (id == IDR_MAINFRAME)
            continue;
        // Drawn on the face, and nothing in pure black, the other key colour.
        EXPECT_EQ(picture.pixelColor(0, 0), face) << id;
        int black = 0;
        // RGB_MASK removes the alpha byte, so opaque black, 0xff000000, still compares as zero.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                black += (picture.pixel(x, y) & RGB_MASK) == 0;
        EXPECT_EQ(black, 0) << id;
    }
    EXPECT_TRUE(LoadBitmapResource(9999).isNull());
    // The captions are drawn in: the languages' pictures differ.
    EXPECT_NE(LoadBitmapResource(151), LoadBitmapResource(280));
    EXPECT_NE(LoadBitmapResource(280), LoadBitmapResource(281));
}
