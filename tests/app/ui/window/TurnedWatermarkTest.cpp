// The watermark on the simulated network camera through the program's own
// camera layer: with its preview on it sits in the middle of the picture as
// shown and as saved, upright and turned; without it the capture is stamped
// at the chosen position of the picture as saved.
#include <QImage>

#include "app/ui/CaptureTestSupport.h"
#include "camera/ui/InstallCameraUi.h"
#include "imaging/formats/PictureReader.h"
#include "support/EventPump.h"

namespace fakes {
namespace {

// The camera's plain grey picture and the watermark's pure green on it.
constexpr int kGrey = 100;

bool IsGreen(QRgb p)
{
    return qGreen(p) > 160 && qRed(p) < 110 && qBlue(p) < 110;
}

bool IsGrey(QRgb p)
{
    return std::abs(qRed(p) - kGrey) < 16 && std::abs(qGreen(p) - kGrey) < 16 && std::abs(qBlue(p) - kGrey) < 16;
}

// The bounding box of the pixels that pass within area.
template <typename Test>
QRect BoxOf(const QImage& picture, const QRect& area, Test test)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(picture.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The mark lies wholly inside the picture, its middle on the picture's (the
// text's ink sits a little above the middle of its line).
void ExpectCentred(const QRect& mark, const QRect& picture)
{
    ASSERT_FALSE(mark.isEmpty()) << "no watermark";
    EXPECT_GT(mark.left(), picture.left()) << "cut off on the left";
    EXPECT_LT(mark.right(), picture.right()) << "cut off on the right";
    EXPECT_GT(mark.top(), picture.top());
    EXPECT_LT(mark.bottom(), picture.bottom());
    const QPointF off = QRectF(mark).center() - QRectF(picture).center();
    EXPECT_LE(std::abs(off.x()), 2 + mark.width() / 20.0) << "off the middle across";
    EXPECT_LE(std::abs(off.y()), 2 + mark.height() / 3.0) << "off the middle down";
}

// The mark against the edges the position names (top left, top right,
// bottom left, bottom right, centre), within a tenth of the picture: the
// glyphs keep their bearings and the line its descent from the edges.
void ExpectAtPosition(const QRect& mark, const QSize& picture, int position)
{
    ASSERT_FALSE(mark.isEmpty()) << "no watermark";
    // -1 the first edge, 1 the far one, 0 the middle.
    const int across[] = {-1, 1, -1, 1, 0};
    const int down[] = {-1, -1, 1, 1, 0};
    const auto expectSide = [](int side, int first, int last, int length, const char* axis) {
        const int slack = length / 10;
        if (side < 0)
            EXPECT_LT(first, slack) << axis << ": at the start";
        else if (side > 0)
            EXPECT_GE(last, length - 1 - slack) << axis << ": at the end";
        else
            EXPECT_LT(std::abs(first + last + 1 - length), 2 * slack) << axis << ": in the middle";
        EXPECT_GE(first, 0);
        EXPECT_LT(last, length);
    };
    expectSide(across[position], mark.left(), mark.right(), picture.width(), "across");
    expectSide(down[position], mark.top(), mark.bottom(), picture.height(), "down");
}

class TurnedWatermarkTest : public CaptureTest {
protected:
    TurnedWatermarkTest()
    {
        // The displays are the program's own windows.
        InstallCameraUi();
        QImage grey(kCameraWidth, kCameraHeight, QImage::Format_RGB32);
        grey.fill(QColor(kGrey, kGrey, kGrey));
        grey.save(QString::fromStdString(jpeg));
    }

    static constexpr int kCameraWidth = 640;
    static constexpr int kCameraHeight = 360;
    const std::string jpeg = root.file("grey.jpg");
    testsupport::EnvGuard present{"LUMICOR_FAKE_KOLT", "1"};
    testsupport::EnvGuard frames{"LUMICOR_FAKE_KOLT_JPEGS", jpeg.c_str()};
};

TEST_F(TurnedWatermarkTest, CentredInThePreviewAndTheCaptureInEveryTurn)
{
    folder = root.str() + "/scans";
    std::filesystem::create_directories(folder);
    // Turned a quarter right when the program last ended.
    WriteIni("[FILE]\nTypeofImageName=0\nPREFIX=IMG\nFOLDPATH=" + folder +
             "\n[IMAGE]\nINDEX=1\nDATEFOLDER=0\nDocCamWidth=640\nDocCamHeight=360\n"
             "[WaterMark]\nCustom=TRUE\nName=TEST-MARK\nPosition=4\nPreview=TRUE\nColor=65280\nSize=48\n"
             "Transparency=0\n[OTHER]\nROTATION=90\n");
    systemCameras = true;
    ASSERT_TRUE(Start()) << testing::PrintToString(Texts());
    ASSERT_TRUE(dlg->docCamera);
    dlg->show();

    struct Shot {
        bool preview;
        int position;
    };
    // The preview always starts in the middle, whatever the position; the
    // pipeline stamps a capture without preview at the position.
    const Shot shots[] = {{true, 4}, {true, 0}, {false, 0}, {false, 1}, {false, 2}, {false, 3}, {false, 4}};
    for (const int turn : {90, 180, 270, 0}) {
        if (turn != 90)
            dlg->OnBnClickedRotateRight();
        ASSERT_EQ(dlg->docRotation, turn);
        const QSize shown = turn % 180 ? QSize(kCameraHeight, kCameraWidth) : QSize(kCameraWidth, kCameraHeight);
        // Frames come turned the new way.
        ASSERT_TRUE(testsupport::PumpUntil(
            [&] {
                const cv::Mat frame = dlg->docCamera->GetFrameImage();
                return frame.cols == shown.width() && frame.rows == shown.height();
            },
            std::chrono::seconds(20)));
        for (const Shot& s : shots) {
            SCOPED_TRACE("turn " + std::to_string(turn) + (s.preview ? ", preview" : ", no preview") +
                         ", position " + std::to_string(s.position));
            dlg->settings.WaterMarkPreview = s.preview;
            dlg->settings.WaterMarkPosition = s.position;
            // As after the settings' OK: the mode is shown again.
            dlg->ShowMode(dlg->settings.DeviceMode);

            // The preview: the picture fitted into the display, the mark on it.
            QCoreApplication::processEvents();
            const QImage window = dlg->grab().toImage();
            const RECT d = dlg->docCamera->DisplayRect();
            const QRect display(d.left, d.top, d.right - d.left, d.bottom - d.top);
            const QRect mark = BoxOf(window, display, IsGreen);
            if (s.preview)
                ExpectCentred(mark, BoxOf(window, display, [](QRgb p) { return IsGrey(p) || IsGreen(p); }));
            else
                EXPECT_TRUE(mark.isEmpty()) << "a mark in the preview";

            // The capture as saved.
            const size_t before = Files().size();
            dlg->OnBnClickedCapture();
            WaitIdle();
            const std::vector<std::string> files = Files();
            ASSERT_EQ(files.size(), before + 1);
            const QImage saved = LoadPictureFile(platform::Utf8ToWide(folder + "/" + files.back()));
            ASSERT_FALSE(saved.isNull());
            EXPECT_EQ(saved.width() > saved.height(), shown.width() > shown.height()) << "turned as shown";
            const QRect stamped = BoxOf(saved, saved.rect(), IsGreen);
            if (s.preview)
                ExpectCentred(stamped, saved.rect());
            else
                ExpectAtPosition(stamped, saved.size(), s.position);
        }
    }
}

} // namespace
} // namespace fakes
