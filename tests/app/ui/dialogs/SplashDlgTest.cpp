/*
 * Checks what CSplashDlg::Create builds from a CBrandInfo: a frameless splash window of exactly
 * the picture's size, centred on the primary screen and not yet shown. The tests then show it
 * themselves and read pixels back from a grab. A picture with alpha and a missing picture are the
 * two special inputs.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "app/BrandInfo.h"
#include "app/ui/dialogs/SplashDlg.h"

TEST(SplashDlg, CentredOnThePrimaryScreenAtThePicturesSize)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The last width leaves -3 pixels of free space, and -3 / 2 is -1 in C++, so that picture
    // starts one pixel left of the screen and not two.
    const struct {
        int width, height;
    } sizes[] = {{300, 200}, {301, 199}, {screen.width() + 3, 10}};
    for (const auto& s : sizes) {
        CBrandInfo brand;
        brand.splash = QImage(s.width, s.height, QImage::Format_RGB32);
        brand.splash.fill(QColor(30, 60, 90));
        const auto splash = CSplashDlg::Create(brand);
        ASSERT_NE(splash, nullptr);
        // Halves round toward zero, also for a picture wider than the screen.
        EXPECT_EQ(splash->geometry(), QRect(screen.x() + (screen.width() - s.width) / 2,
                                            screen.y() + (screen.height() - s.height) / 2, s.width, s.height))
            << s.width << "x" << s.height;
        EXPECT_TRUE(splash->windowFlags().testFlag(Qt::SplashScreen));
        EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_FALSE(splash->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_FALSE(splash->isVisible()) << "the caller shows it";
        splash->show();
        const QImage shot = splash->grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, 0), QColor(30, 60, 90));
        EXPECT_EQ(shot.pixelColor(s.width - 1, s.height - 1), QColor(30, 60, 90));
    }
}

TEST(SplashDlg, APictureWithAlphaShowsOnlyItsShape)
{
    CBrandInfo brand;
    brand.splash = QImage(60, 40, QImage::Format_ARGB32);
    brand.splash.fill(QColor(200, 0, 0));
    // The format has an alpha channel, so these 10 by 10 pixels become a real hole; (2, 2) below
    // lies in it, (30, 30) in the solid rest.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            brand.splash.setPixelColor(x, y, QColor(0, 0, 0, 0));
    const auto splash = CSplashDlg::Create(brand);
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->testAttribute(Qt::WA_TranslucentBackground));
    splash->show();
    const QImage shot = splash->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(shot.pixelColor(30, 30), QColor(200, 0, 0));
}

TEST(SplashDlg, NoneWithoutASplashPicture)
{
    CBrandInfo brand;
    // Logo and link are set so that the missing splash alone decides the null result.
    brand.logo = QImage(129, 55, QImage::Format_RGB32);
    brand.link = QStringLiteral("https://example.com");
    EXPECT_EQ(CSplashDlg::Create(brand), nullptr);
}
