// Draws the program's pictures into PNG files:
//   make_app_bitmaps <output folder>
// <id>.png for every id of app/BitmapIds.h: the ten captioned buttons in
// three languages and three states (100 x 32), the five symbol buttons
// (32 x 28) and the icon (64 x 64); app_bitmaps.qrc listing them under the
// prefix /app; and logo.png (129 x 55) and splash.png (480 x 270, with
// transparent corners) for the branding file.
// Buttons are drawn on the button face and their text is never pure black,
// since the skinned button leaves out both colours. Captions need a
// WenQuanYi font; without one the tool stops.
#include <cmath>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>

#include "app/BitmapIds.h"

namespace {

constexpr QSize kCaptionedSize(100, 32);
constexpr QSize kSymbolSize(32, 28);
// The skinned buttons' rounded window corners are 8 x 8 ellipses.
constexpr double kCornerRadius = 4.0;

const QColor kFace = QColor::fromRgb(kButtonFaceRgb);
const QColor kInk(0x1f, 0x29, 0x33);  // captions and symbols: dark, never black

enum class Look { Normal, Pressed, Hover };

struct Caption {
    int control;
    const char* text[3];  // UTF-8; language 0 is the main window's own caption
};

const Caption kCaptions[] = {
    {1041, {"系统参数", "系統參數", "Settings"}},
    {1003, {"视频参数", "視訊參數", "Video"}},
    {1005, {"退出程序", "結束程式", "Exit"}},
    {1033, {"浏览图像", "瀏覽圖像", "Browse"}},
    {1034, {"文字识别", "文字識別", "OCR"}},
    {1023, {"复印", "複印", "Copy"}},
    {1024, {"拍摄为PDF", "拍攝為PDF", "Capture PDF"}},
    {1018, {"拍摄", "拍攝", "Capture"}},
    {1083, {"录像", "錄影", "Record"}},
    {1085, {"连续拍摄", "連續拍攝", "Continuous"}},
};

QString g_family;

bool PickFont()
{
    const QStringList families = QFontDatabase::families();
    for (const char* wanted : {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei"}) {
        if (families.contains(QString::fromLatin1(wanted))) {
            g_family = QString::fromLatin1(wanted);
            return true;
        }
    }
    return false;
}

QFont CaptionFont(int pixels, bool bold = false)
{
    QFont font(g_family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// The plate every button picture shares: a rounded, shaded face on the
// button face colour.
QImage ButtonPlate(QSize size, Look look)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kFace);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel of face all round: the button moves its picture a pixel up
    // and left while raised and down and right while pressed, and the plate
    // keeps its edges either way.
    const QRectF r(1.5, 1.5, size.width() - 3.0, size.height() - 3.0);
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    QColor border;
    switch (look) {
    case Look::Normal:
        shade.setColorAt(0, QColor(0xfd, 0xfd, 0xfd));
        shade.setColorAt(1, QColor(0xe1, 0xe5, 0xea));
        border = QColor(0xa3, 0xad, 0xb8);
        break;
    case Look::Hover:
        shade.setColorAt(0, QColor(0xf3, 0xf8, 0xff));
        shade.setColorAt(1, QColor(0xd3, 0xe5, 0xf8));
        border = QColor(0x4f, 0x8f, 0xd0);
        break;
    case Look::Pressed:
        shade.setColorAt(0, QColor(0xc7, 0xd7, 0xe8));
        shade.setColorAt(1, QColor(0xdd, 0xe7, 0xf2));
        border = QColor(0x3d, 0x72, 0xaa);
        break;
    }
    p.setPen(QPen(border, 1));
    p.setBrush(shade);
    p.drawRoundedRect(r, kCornerRadius, kCornerRadius);
    if (look == Look::Normal) {
        // A light line under the top edge lifts the face.
        p.setPen(QPen(QColor(255, 255, 255, 200), 1));
        p.drawLine(QPointF(kCornerRadius + 1, 2.5), QPointF(size.width() - kCornerRadius - 1, 2.5));
    }
    return image;
}

QImage CaptionedButton(const QString& caption, Look look)
{
    QImage image = ButtonPlate(kCaptionedSize, look);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(CaptionFont(13));
    p.setPen(kInk);
    p.drawText(QRect(QPoint(0, 0), kCaptionedSize), Qt::AlignCenter, caption);
    return image;
}

// An arc of a circle with an arrowhead at its end; angles in degrees,
// counter-clockwise from three o'clock, as QPainterPath counts them.
void ArcArrow(QPainter& p, QPointF centre, double radius, double startDeg, double sweepDeg)
{
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, sweepDeg);
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);

    const double end = (startDeg + sweepDeg) * M_PI / 180.0;
    const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    // Direction of travel at the end of the arc (screen y grows downwards).
    const double sign = sweepDeg > 0 ? 1.0 : -1.0;
    const QPointF along(-std::sin(end) * sign, -std::cos(end) * sign);
    const QPointF across(-along.y(), along.x());
    const double len = 4.5;
    QPainterPath head;
    head.moveTo(tip + along * len);
    head.lineTo(tip - along * 1.0 + across * len);
    head.lineTo(tip - along * 1.0 - across * len);
    head.closeSubpath();
    p.setBrush(p.pen().color());
    p.drawPath(head);
}

void StraightArrow(QPainter& p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    QPainterPath head;
    head.moveTo(to + d * 2.0);
    head.lineTo(to - d * 3.0 + n * 3.5);
    head.lineTo(to - d * 3.0 - n * 3.5);
    head.closeSubpath();
    p.setBrush(p.pen().color());
    p.drawPath(head);
}

QImage SymbolButton(int control, Look look)
{
    QImage image = ButtonPlate(kSymbolSize, look);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c(kSymbolSize.width() / 2.0, kSymbolSize.height() / 2.0);
    switch (control) {
    case 1011:  // a quarter turn to the left
        ArcArrow(p, c + QPointF(0, 1), 7, -60, 240);
        break;
    case 1010:  // a quarter turn to the right
        ArcArrow(p, c + QPointF(0, 1), 7, 240, -240);
        break;
    case 1008:  // upside down: one arrow up, one down
        StraightArrow(p, c + QPointF(-4, 7), c + QPointF(-4, -5));
        StraightArrow(p, c + QPointF(4, -7), c + QPointF(4, 5));
        break;
    case 1032:  // switch camera: one arrow each way
        StraightArrow(p, c + QPointF(-8, -3), c + QPointF(6, -3));
        StraightArrow(p, c + QPointF(8, 4), c + QPointF(-6, 4));
        break;
    case 1081: {  // focus: corner marks around a ring
        const QRectF frame(c.x() - 9, c.y() - 8, 18, 16);
        const double m = 4.5;
        // Each corner: a corner point and its two neighbours along the edges.
        const QPointF corners[] = {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()};
        for (const QPointF& k : corners) {
            const double sx = k.x() < c.x() ? m : -m;
            const double sy = k.y() < c.y() ? m : -m;
            p.drawPolyline(QPolygonF({k + QPointF(0, sy), k, k + QPointF(sx, 0)}));
        }
        p.setPen(QPen(kInk, 1.5));
        p.drawEllipse(c, 3.5, 3.5);
        break;
    }
    default:
        break;
    }
    return image;
}

// A document camera over a sheet: stand, arm and head in blue.
void DrawDeskCamera(QPainter& p, const QRectF& box, const QColor& body)
{
    const double u = box.width() / 64.0;
    const QPointF o = box.topLeft();
    auto at = [&](double x, double y) { return o + QPointF(x * u, y * u); };
    p.setPen(QPen(QColor(0x6b, 0x7a, 0x8a), 1.5 * u));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(at(18, 36), at(58, 60)), 2 * u, 2 * u);  // the sheet
    p.setPen(QPen(QColor(0xa8, 0xb8, 0xc8), 2 * u, Qt::SolidLine, Qt::RoundCap));
    for (double y : {42.0, 47.0, 52.0})
        p.drawLine(at(24, y), at(52, y));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(at(4, 54), at(20, 60)), 2 * u, 2 * u);  // the base
    p.drawRect(QRectF(at(9, 12), at(14, 55)));                        // the stand
    p.drawRoundedRect(QRectF(at(9, 8), at(42, 14)), 2 * u, 2 * u);    // the arm
    p.drawRoundedRect(QRectF(at(32, 6), at(50, 18)), 3 * u, 3 * u);   // the head
    p.setBrush(QColor(0xdd, 0xee, 0xff));
    p.drawEllipse(at(41, 18), 3 * u, 2 * u);  // the lens, looking down
}

// One line of text, left-aligned and vertically centred in the box.
void TextLine(QPainter& p, const QRect& box, const QFont& font, const QColor& colour, const QString& text)
{
    p.setPen(colour);
    p.setFont(font);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}

QImage Icon()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawDeskCamera(p, QRectF(0, 0, 64, 64), QColor(0x2b, 0x6c, 0xb0));
    return image;
}

QImage Logo()
{
    QImage image(129, 55, QImage::Format_RGB32);
    image.fill(QColor(0xf3, 0xf3, 0xf3));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawDeskCamera(p, QRectF(6, 6, 43, 43), QColor(0x2b, 0x6c, 0xb0));
    TextLine(p, QRect(52, 8, 75, 26), CaptionFont(18, true), QColor(0x23, 0x4e, 0x7d), QStringLiteral("Lumicor"));
    TextLine(p, QRect(53, 32, 75, 16), CaptionFont(10), QColor(0x5a, 0x67, 0x74), QStringLiteral("高拍仪"));
    return image;
}

QImage Splash()
{
    const QSize size(480, 270);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0, QColor(0x2f, 0x74, 0xbd));
    shade.setColorAt(1, QColor(0x1b, 0x47, 0x7a));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 18, 18);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(QPointF(110, 135), 72, 72);
    DrawDeskCamera(p, QRectF(62, 87, 96, 96), QColor(0x2b, 0x6c, 0xb0));
    TextLine(p, QRect(200, 80, 270, 60), CaptionFont(44, true), Qt::white, QStringLiteral("Lumicor"));
    TextLine(p, QRect(203, 140, 270, 30), CaptionFont(18), QColor(0xd6, 0xe6, 0xf7),
             QStringLiteral("高拍仪 · Document camera"));
    return image;
}

class Writer {
public:
    explicit Writer(QString folder) : m_folder(std::move(folder)) {}

    void Save(const QImage& image, const QString& name, bool listed)
    {
        const QString path = QDir(m_folder).filePath(name);
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "make_app_bitmaps: cannot write %s\n", path.toLocal8Bit().constData());
            m_ok = false;
        }
        if (listed)
            m_listed << name;
    }
    void Save(const QImage& image, int id) { Save(image, QStringLiteral("%1.png").arg(id), true); }

    // The resource file rcc compiles: every listed picture under /app.
    void WriteQrc()
    {
        QString text = QStringLiteral("<RCC>\n  <qresource prefix=\"/app\">\n");
        for (const QString& name : m_listed)
            text += QStringLiteral("    <file>%1</file>\n").arg(name);
        text += QStringLiteral("  </qresource>\n</RCC>\n");
        QFile file(QDir(m_folder).filePath(QStringLiteral("app_bitmaps.qrc")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
            std::fprintf(stderr, "make_app_bitmaps: cannot write %s\n", file.fileName().toLocal8Bit().constData());
            m_ok = false;
        }
    }
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    QStringList m_listed;
    bool m_ok = true;
};

const Caption* FindCaption(int control)
{
    for (const Caption& c : kCaptions) {
        if (c.control == control)
            return &c;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_app_bitmaps <output folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!PickFont()) {
        std::fprintf(stderr, "make_app_bitmaps: no WenQuanYi font found; the button captions need one "
                             "(install fonts-wqy-microhei or fonts-wqy-zenhei, as scripts/deps.sh does)\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_app_bitmaps: cannot make %s\n", argv[1]);
        return 1;
    }

    Writer out(folder);
    for (const CaptionedButtonPictures& button : kCaptionedButtonPictures) {
        const Caption* caption = FindCaption(button.control);
        if (!caption) {
            std::fprintf(stderr, "make_app_bitmaps: no caption for button %d\n", button.control);
            return 1;
        }
        for (int language = 0; language < 3; ++language) {
            const QString text = QString::fromUtf8(caption->text[language]);
            const StatePictures& ids = button.language[language];
            out.Save(CaptionedButton(text, Look::Normal), ids.normal);
            out.Save(CaptionedButton(text, Look::Pressed), ids.pressed);
            out.Save(CaptionedButton(text, Look::Hover), ids.hover);
        }
    }
    for (const SymbolButtonPictures& button : kSymbolButtonPictures) {
        out.Save(SymbolButton(button.control, Look::Normal), button.pictures.normal);
        out.Save(SymbolButton(button.control, Look::Pressed), button.pictures.pressed);
        out.Save(SymbolButton(button.control, Look::Hover), button.pictures.hover);
    }
    out.Save(Icon(), IDR_MAINFRAME);
    out.Save(Logo(), QStringLiteral("logo.png"), false);
    out.Save(Splash(), QStringLiteral("splash.png"), false);
    out.WriteQrc();
    return out.ok() ? 0 : 1;
}
