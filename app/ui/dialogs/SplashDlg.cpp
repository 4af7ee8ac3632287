/*
 * Centres a borderless window of the splash picture's own size on the primary screen and paints
 * the picture unscaled; Create hands one out only when there is a picture.
 */
#include "app/ui/dialogs/SplashDlg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "app/BrandInfo.h"

std::unique_ptr<CSplashDlg> CSplashDlg::Create(const CBrandInfo& brand, QWidget* parent)
{
    if (brand.splash.isNull())
        return nullptr;
    return std::unique_ptr<CSplashDlg>(new CSplashDlg(brand.splash, parent));
}

CSplashDlg::CSplashDlg(const QImage& picture, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_picture(picture)
{
    // Transparent pixels let the desktop through; an opaque picture covers
    // every pixel of the window.
    if (m_picture.hasAlphaChannel())
        setAttribute(Qt::WA_TranslucentBackground);
    else
        setAttribute(Qt::WA_OpaquePaintEvent);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A 600 x 400 picture on a 1920 x 1080 screen at 0, 0 lands at 660, 340. The screen's own x
    // and y are added because it need not start at the origin.
    setGeometry(screen.x() + (screen.width() - m_picture.width()) / 2,
                screen.y() + (screen.height() - m_picture.height()) / 2, m_picture.width(), m_picture.height());
}

void CSplashDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}
