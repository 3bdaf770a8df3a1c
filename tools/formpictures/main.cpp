// Draws the pictures the demo form shows (res/form_*.bmp): a tank, a dial
// face whose scale matches a dial's default sweep (0 on the left, 100 on the
// right, over the top, pivot at the centre) and two lamp states. Run it again
// to remake them; the files are committed, so a build does not need it.
//
//   g++ -std=c++20 -fPIC $(pkg-config --cflags Qt6Gui) tools/formpictures/main.cpp \
//       -o /tmp/formpictures $(pkg-config --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/formpictures res

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979;

// 8-bit palette images keep the files small; the pictures have few colours.
bool Save(const QImage& image, const QDir& dir, const char* name)
{
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const bool ok = indexed.save(dir.filePath(QString::fromLatin1(name)), "BMP");
    std::printf("%s %s\n", name, ok ? "written" : "FAILED");
    return ok;
}

QPointF OnCircle(QPointF centre, double radius, double degrees)
{
    const double a = degrees * kPi / 180.0;
    return {centre.x() + std::cos(a) * radius, centre.y() - std::sin(a) * radius};
}

QImage DialFace()
{
    constexpr int kSize = 240;
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x34, 0x3A));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(kSize / 2.0, kSize / 2.0);
    // Bezel and face.
    p.setPen(QPen(QColor(0x90, 0x98, 0xA0), 6));
    p.setBrush(QColor(0xF4, 0xF1, 0xE8));
    p.drawEllipse(c, kSize / 2.0 - 6, kSize / 2.0 - 6);
    // Coloured bands along the sweep: 180 (value 0) to 0 degrees (value 100).
    const QRectF band(c.x() - 92, c.y() - 92, 184, 184);
    struct Zone
    {
        double from;
        double to;
        QColor color;
    };
    const Zone zones[] = {
        {180, 72, QColor(0x3C, 0xA0, 0x50)}, {72, 36, QColor(0xE8, 0xB8, 0x20)}, {36, 0, QColor(0xD0, 0x30, 0x28)}};
    for (const Zone& z : zones) {
        p.setPen(QPen(z.color, 10, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(band, static_cast<int>(z.to * 16), static_cast<int>((z.from - z.to) * 16));
    }
    // Ticks: a long one every 10, a short one every 2.
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
    for (int v = 0; v <= 100; v += 2) {
        const double angle = 180.0 - v * 1.8;
        const bool major = v % 10 == 0;
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), major ? 2.5 : 1.2));
        p.drawLine(OnCircle(c, major ? 74 : 80, angle), OnCircle(c, 86, angle));
    }
    // Labels every 20.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x20, 0x20, 0x20));
    for (int v = 0; v <= 100; v += 20) {
        const QPointF at = OnCircle(c, 58, 180.0 - v * 1.8);
        p.drawText(QRectF(at.x() - 18, at.y() - 9, 36, 18), Qt::AlignCenter, QString::number(v));
    }
    font.setPixelSize(11);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRectF(c.x() - 50, c.y() + 22, 100, 16), Qt::AlignCenter, QStringLiteral("PRESSURE"));
    p.drawText(QRectF(c.x() - 50, c.y() + 38, 100, 16), Qt::AlignCenter, QStringLiteral("bar x 0.1"));
    // Hub under the needle's pivot.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawEllipse(c, 7, 7);
    return image;
}

QImage Tank()
{
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(0xD8, 0xDC, 0xE0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Pipes in and out.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x70, 0x78, 0x80));
    p.drawRect(QRectF(0, 24, 50, 10));
    p.drawRect(QRectF(110, 94, 50, 10));
    // Valve on the outlet.
    p.setBrush(QColor(0xC0, 0x30, 0x30));
    QPainterPath valve;
    valve.moveTo(128, 90);
    valve.lineTo(144, 108);
    valve.lineTo(144, 90);
    valve.lineTo(128, 108);
    valve.closeSubpath();
    p.drawPath(valve);
    // The tank: a steel body, water, level marks.
    QLinearGradient steel(40, 0, 120, 0);
    steel.setColorAt(0, QColor(0x90, 0x98, 0xA0));
    steel.setColorAt(0.4, QColor(0xE8, 0xEC, 0xF0));
    steel.setColorAt(1, QColor(0x80, 0x88, 0x90));
    p.setBrush(steel);
    p.setPen(QPen(QColor(0x40, 0x48, 0x50), 2));
    p.drawRoundedRect(QRectF(40, 10, 76, 100), 14, 14);
    QLinearGradient water(44, 0, 112, 0);
    water.setColorAt(0, QColor(0x20, 0x60, 0xB0));
    water.setColorAt(0.5, QColor(0x50, 0x98, 0xE0));
    water.setColorAt(1, QColor(0x20, 0x58, 0xA8));
    p.setPen(Qt::NoPen);
    p.setBrush(water);
    p.drawRoundedRect(QRectF(44, 52, 68, 54), 10, 10);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    for (int k = 0; k < 5; ++k)
        p.drawLine(QPointF(110, 28 + k * 18), QPointF(116, 28 + k * 18));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawText(QRectF(40, 28, 76, 16), Qt::AlignCenter, QStringLiteral("T-101"));
    return image;
}

QImage Lamp(bool on)
{
    constexpr int kSize = 32;
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glass(QPointF(12, 12), 16);
    if (on) {
        glass.setColorAt(0, QColor(0xD0, 0xFF, 0xD0));
        glass.setColorAt(1, QColor(0x10, 0xB0, 0x30));
    } else {
        glass.setColorAt(0, QColor(0x70, 0x80, 0x70));
        glass.setColorAt(1, QColor(0x20, 0x30, 0x20));
    }
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
    p.setBrush(glass);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("res"));
    bool ok = Save(DialFace(), dir, "form_dial_face.bmp");
    ok = Save(Tank(), dir, "form_tank.bmp") && ok;
    ok = Save(Lamp(true), dir, "form_lamp_on.bmp") && ok;
    ok = Save(Lamp(false), dir, "form_lamp_off.bmp") && ok;
    return ok ? 0 : 1;
}
