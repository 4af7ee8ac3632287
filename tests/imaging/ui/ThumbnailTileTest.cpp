/*
 * Checks a thumbnail tile from geometry to pixels: the box a picture is fitted into, loading from
 * files and resources, mouse state, and the drawn result. The tests set the tile's public fields
 * directly and then call its handlers, so a rectangle has to be in place before a load, because
 * the picture is shrunk to fit it at that moment. Path, index and picture together decide whether
 * the tile reacts to the mouse. Drawing is judged by reading single pixels and counting colours on
 * an off-screen canvas.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <opencv2/imgcodecs.hpp>
#include <QWidget>

#include "UiTestSupport.h"
#include "imaging/ui/ThumbnailTile.h"
#include "support/TempDir.h"

using testsupport::TempDir;
using uitest::Wide;
using uitest::CountColour;

namespace {

// One fitting problem: the tile and the picture's size go in, and box is the expected result in
// the tile's own coordinates, not relative to its corner. An empty box means that nothing can be
// fitted.
struct FitCase {
    RECT tile;
    int imageWidth;
    int imageHeight;
    RECT box;
};

} // namespace

// Found by gtest and by the messages below, next to RECT.
static std::ostream& operator<<(std::ostream& os, const RECT& r)
{
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

TEST(ThumbnailTile, FitBoxKeepsTheAspectAndAMarginOfTwo)
{
    // The first two rows share one tile size at different origins: moving the tile by (25, 30)
    // moves the box from (2, 10) to (27, 40) and leaves its size at 125 x 126, whether the picture
    // is 100 or 3000 pixels wide.
    const FitCase cases[] = {
        // Square picture in the dialogs' 129 x 146 tile: width-limited, 125 x 126.
        {{0, 0, 129, 146}, 100, 100, {2, 10, 127, 136}},
        {{25, 30, 154, 176}, 3000, 3000, {27, 40, 152, 166}},
        // Landscape and portrait pictures in the merge dialog's 360 x 240 tile: height-limited.
        {{0, 0, 360, 240}, 1600, 1200, {21, 2, 339, 238}},
        {{0, 0, 360, 240}, 1200, 1600, {91, 2, 269, 238}},
        // Same proportions as the tile: the width rule applies.
        {{0, 0, 129, 146}, 129, 146, {2, 1, 127, 145}},
        // No area: nothing to fit into.
        {{5, 5, 5, 100}, 10, 10, {}},
        {{0, 0, 129, 146}, 0, 10, {}},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(ThumbnailTile::FitBox(c.tile, c.imageWidth, c.imageHeight), c.box)
            << c.tile << " " << c.imageWidth << "x" << c.imageHeight;
    }
}

TEST(ThumbnailTile, LoadsAPictureShrunkAndAFailedLoadKeepsThePath)
{
    TempDir dir;
    const std::string square = dir.file("square.jpg");
    const std::string tiff = dir.file("page.tif");
    // Larger than the tile on both sides, so the load has to shrink it. JPEG may shift colours
    // slightly, which is why only the size of this picture is checked.
    uitest::WriteSolidPicture(square, 400, 400, QColor(0, 160, 0));
    // OpenCV stores channels as blue, green, red, so this scalar is pure blue. The pixel check
    // further down expects blue from Qt too, which fails if the channels are not swapped on the
    // way.
    ASSERT_TRUE(cv::imwrite(tiff, cv::Mat(150, 300, CV_8UC3, cv::Scalar(255, 0, 0))));

    ThumbnailTile tile;
    tile.m_Rect = {25, 30, 154, 176};
    ASSERT_TRUE(tile.LoadImageFile(Wide(square)));
    // The tile is 129 wide, and a margin of 2 on each side leaves 125.
    EXPECT_EQ(tile.m_Image.size(), QSize(125, 126));
    EXPECT_EQ(tile.GetPath(), Wide(square));

    // A failed load drops the old picture but leaves the old path, so afterwards the path alone
    // does not prove that there is something to show.
    EXPECT_FALSE(tile.LoadImageFile(L"/nonexistent/missing.jpg"));
    EXPECT_FALSE(tile.HasImage());
    EXPECT_EQ(tile.GetPath(), Wide(square));
    tile.m_Index = 0;
    // The point lies inside the tile and the index is set, so the missing picture is what makes
    // the click be refused.
    EXPECT_FALSE(tile.OnLButtonDown(QPoint(60, 60)));
    EXPECT_FALSE(tile.m_Pressed);

    // A TIFF page, which Qt itself does not read here: 300 x 150 fits as 125 x 62.
    ASSERT_TRUE(tile.LoadImageFile(Wide(tiff)));
    EXPECT_EQ(tile.m_Image.size(), QSize(125, 62));
    EXPECT_EQ(tile.m_Image.pixelColor(60, 30), QColor(0, 0, 255));

    // A tile too small to hold a picture shows nothing.
    ThumbnailTile flat;
    // Zero width leaves no room for a picture. The load fails although the file is good, and this
    // fresh tile's path stays empty.
    flat.m_Rect = {0, 0, 0, 50};
    EXPECT_FALSE(flat.LoadImageFile(Wide(square)));
    EXPECT_TRUE(flat.GetPath().empty());
}

TEST(ThumbnailTile, LoadsTheGeneratedPlaceholders)
{
    ThumbnailTile tile;
    ASSERT_TRUE(tile.LoadBitmapResource(IDB_EMPTY_PAGE));
    // Placeholders keep their own size: this one measures 129 x 146, where a file loaded into a
    // tile of that size would be shrunk to 125 wide.
    EXPECT_EQ(tile.m_Image.size(), QSize(129, 146));
    EXPECT_EQ(tile.m_Image.format(), QImage::Format_RGB888);
    ASSERT_TRUE(tile.LoadBitmapResource(IDB_MULTIPAGE_FILE));
    EXPECT_EQ(tile.m_Image.size(), QSize(115, 146));
    // An unknown resource id fails and also removes the placeholder loaded just before.
    EXPECT_FALSE(tile.LoadBitmapResource(1));
    EXPECT_FALSE(tile.HasImage());

    tile.LoadBitmapResource(IDB_EMPTY_PAGE);
    // Path and page number are set by hand so that Clear has something to reset besides the
    // picture.
    tile.m_Path = L"/x.jpg";
    tile.m_PageNumber = 2;
    tile.Clear();
    EXPECT_FALSE(tile.HasImage());
    EXPECT_TRUE(tile.GetPath().empty());
    EXPECT_EQ(tile.m_PageNumber, -1);
}

TEST(ThumbnailTile, HoverOnlyForActiveTilesWithAPictureAndAPath)
{
    QWidget owner;
    ThumbnailTile tile;
    tile.m_Owner = &owner;
    tile.m_Rect = {10, 10, 139, 156};
    tile.LoadBitmapResource(IDB_EMPTY_PAGE);
    tile.m_Path = L"/pages/a.jpg";

    // Inactive tile: no hover, normal cursor.
    tile.OnMouseMove(QPoint(50, 50));
    EXPECT_FALSE(tile.m_Hover);
    EXPECT_EQ(owner.cursor().shape(), Qt::ArrowCursor);

    // Setting an index is what makes the tile active; the same mouse position was ignored just
    // before.
    tile.m_Index = 0;
    tile.OnMouseMove(QPoint(50, 50));
    EXPECT_TRUE(tile.m_Hover);
    EXPECT_EQ(owner.cursor().shape(), Qt::PointingHandCursor);
    tile.OnMouseMove(QPoint(60, 60));
    EXPECT_TRUE(tile.m_Hover);
    // Right and bottom edges lie outside the rectangle.
    tile.OnMouseMove(QPoint(139, 60));
    EXPECT_FALSE(tile.m_Hover);
    EXPECT_EQ(owner.cursor().shape(), Qt::ArrowCursor);

    tile.m_Path.clear();
    tile.OnMouseMove(QPoint(50, 50));
    EXPECT_FALSE(tile.m_Hover);

    tile.m_Path = L"/pages/a.jpg";
    // Left and top edges belong to the tile, so its corner (10, 10) is a hit, while (9, 10), one
    // pixel further left, is a miss that also clears the pressed state.
    EXPECT_TRUE(tile.OnLButtonDown(QPoint(10, 10)));
    EXPECT_TRUE(tile.m_Pressed);
    EXPECT_FALSE(tile.OnLButtonDown(QPoint(9, 10)));
    EXPECT_FALSE(tile.m_Pressed);
    tile.m_Hover = tile.m_Pressed = true;
    tile.ResetState();
    EXPECT_FALSE(tile.m_Hover || tile.m_Pressed);
}

TEST(ThumbnailTile, DrawsThePictureCentredWithNumbersAndTheFrameOfItsState)
{
    TempDir dir;
    const std::string square = dir.file("square.png");
    // PNG is lossless, so the drawn picture can be compared with this exact green.
    uitest::WriteSolidPicture(square, 300, 300, QColor(0, 200, 0));

    ThumbnailTile tile;
    tile.m_Rect = {10, 10, 139, 156};
    ASSERT_TRUE(tile.LoadImageFile(Wide(square)));
    ASSERT_EQ(tile.m_Image.size(), QSize(125, 126));

    // Paints the tile in its current state on a fresh canvas, so nothing carries over between
    // renders. The canvas is larger than the tile, and its pale blue is distinct from the colours
    // looked for.
    auto render = [&tile] {
        QImage canvas(160, 170, QImage::Format_RGB888);
        canvas.fill(QColor(200, 200, 255));
        QPainter p(&canvas);
        tile.Draw(p);
        return canvas;
    };

    // Picture at ((10 + 139) / 2 - 62 + 1, (10 + 156) / 2 - 63 + 1) = (13, 21).
    QImage plain = render();
    // The picture is 125 x 126, so from (13, 21) its last pixel is (13 + 124, 21 + 125) = (137,
    // 146). The two checks after these probe one pixel beyond each side.
    EXPECT_EQ(plain.pixelColor(13, 21), QColor(0, 200, 0));
    EXPECT_EQ(plain.pixelColor(137, 146), QColor(0, 200, 0));
    EXPECT_NE(plain.pixelColor(12, 21), QColor(0, 200, 0));
    EXPECT_NE(plain.pixelColor(138, 146), QColor(0, 200, 0));
    // No number, no frame.
    EXPECT_EQ(CountColour(plain, QRect(13, 21, 125, 126), Qt::black), 0);
    EXPECT_EQ(CountColour(plain, QRect(0, 0, 160, 170), QColor(255, 0, 0), 60), 0);
    EXPECT_EQ(plain.pixelColor(10, 80), QColor(200, 200, 255));

    // Page 0 shows "1" black on white at the picture's corner and " 1 " in red near the bottom left.
    tile.m_PageNumber = 0;
    QImage numbered = render();
    EXPECT_GT(CountColour(numbered, QRect(13, 21, 20, 20), Qt::black), 0);
    EXPECT_GT(CountColour(numbered, QRect(13, 21, 20, 20), Qt::white, 10), 0);
    EXPECT_GT(CountColour(numbered, QRect(25, 110, 40, 41), QColor(255, 0, 0), 60), 0);

    struct FrameCase {
        bool hover, pressed, framed;
        QColor nearEdges, farEdges;
    };
    // Hover gives a raised look with light left and top edges, and pressing swaps the two colours.
    // Without hover, a framed tile is plain grey whether pressed or not.
    const FrameCase frames[] = {
        {true, false, false, Qt::white, Qt::black},
        {true, true, false, Qt::black, Qt::white},
        {false, false, true, QColor(128, 128, 128), QColor(128, 128, 128)},
        {false, true, true, QColor(128, 128, 128), QColor(128, 128, 128)},
    };
    tile.m_PageNumber = -1;
    for (const FrameCase& f : frames) {
        tile.m_Hover = f.hover;
        tile.m_Pressed = f.pressed;
        tile.m_Framed = f.framed;
        const QImage framed = render();
        EXPECT_EQ(framed.pixelColor(10, 80), f.nearEdges) << f.hover << f.pressed;   // left
        EXPECT_EQ(framed.pixelColor(70, 10), f.nearEdges) << f.hover << f.pressed;   // top
        // The frame is drawn at x = 139 and y = 156, the rectangle's right and bottom values,
        // although the mouse test treats those positions as outside.
        EXPECT_EQ(framed.pixelColor(139, 80), f.farEdges) << f.hover << f.pressed;   // right
        EXPECT_EQ(framed.pixelColor(70, 156), f.farEdges) << f.hover << f.pressed;   // bottom
    }
}
