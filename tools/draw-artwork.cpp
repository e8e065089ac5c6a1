// Paints Brindlewave's artwork: the application icon in four sizes, the hand pointer
// (HAND-M.CUR) and the pointer shown while an entry is dragged in the list (drag.ico).
// Usage: draw-artwork ICON_DIR PROGRAM_DIR

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <cstdio>

namespace {

// Starts each picture fully transparent, so any pixel left unpainted has alpha 0 and later becomes
// a set bit in the cursor file's mask.
QImage blank(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QImage drawIcon(int size)
{
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn on a 256-unit canvas and scaled down. At size 32 the factor is
    // 0.125, so the rounded face from 8 to 248 lands on pixels 1 to 31.
    p.scale(size / 256.0, size / 256.0);

    QLinearGradient face(0, 0, 256, 256);
    face.setColorAt(0, QColor(0xF2, 0xA6, 0x3B));
    face.setColorAt(1, QColor(0x7A, 0x3E, 0x12));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);

    // Brindle stripes behind the wave.
    p.setBrush(QColor(0x5A, 0x2C, 0x0C, 70));
    // The four stripes are offset by 52 units, starting at x 40, 92, 144 and 196. Each one runs
    // down one curve and back up a parallel curve about 14 units to the right, giving a thin
    // filled band.
    for (int i = 0; i < 4; ++i) {
        QPainterPath stripe;
        stripe.moveTo(40 + i * 52, 20);
        stripe.cubicTo(70 + i * 52, 90, 10 + i * 52, 160, 48 + i * 52, 236);
        stripe.lineTo(62 + i * 52, 236);
        stripe.cubicTo(26 + i * 52, 160, 86 + i * 52, 90, 56 + i * 52, 20);
        stripe.closeSubpath();
        p.drawPath(stripe);
    }

    // A sound wave that tightens from left to right: the same sound, played faster.
    QPainterPath wave;
    wave.moveTo(28, 128);
    double x = 28;
    double period = 70;
    bool up = true;
    // Each pass adds one hump and ends back on the centre line at y 128. Both control points share
    // one y value, so the hump is symmetric, and humps alternate between y 60 and y 196. The
    // half-period shrinks by 0.8 each time (35, 28, 22.4 and so on), so x goes 28, 63, 91, 113.4
    // and ends near 166, short of the chevron at 196.
    for (int halfWave = 0; halfWave < 7; ++halfWave) {
        const double half = period / 2;
        wave.cubicTo(x + half * 0.35, up ? 60 : 196, x + half * 0.65, up ? 60 : 196, x + half, 128);
        x += half;
        up = !up;
        period *= 0.8;
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);

    // Fast-forward chevrons.
    p.setPen(QPen(Qt::white, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(196, 96), QPointF(220, 128), QPointF(196, 160)}));
    return image;
}

QImage drawHand()
{
    QImage image = blank(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    // Index finger pointing up, the hot spot at its tip (10, 1).
    hand.moveTo(8, 3);
    hand.quadTo(10, 0, 12, 3);
    hand.lineTo(12, 13);
    hand.quadTo(14, 11, 16, 13);
    hand.quadTo(18, 11, 20, 13.5);
    hand.quadTo(22, 12, 24, 14.5);
    hand.lineTo(24, 22);
    hand.quadTo(24, 28, 19, 30);
    hand.lineTo(12, 30);
    hand.quadTo(9, 28, 7, 24);
    hand.lineTo(3, 18);
    hand.quadTo(3, 15, 6, 16);
    hand.lineTo(8, 19);
    hand.closeSubpath();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    // These lines mark the gaps between the folded fingers, from the knuckle tops down to y 19.
    p.drawLine(QPointF(16, 13), QPointF(16, 19));
    p.drawLine(QPointF(20, 13.5), QPointF(20, 19));
    return image;
}

QImage drawDragPointer()
{
    QImage image = blank(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    // A list row being carried, with arrows up and down.
    p.setBrush(QColor(0xF2, 0xA6, 0x3B));
    // With antialiasing on, half-pixel coordinates place the outline on pixel centres.
    p.drawRect(QRectF(4.5, 12.5, 23, 7));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(16, 1), QPointF(21, 8), QPointF(11, 8)}));
    p.drawPolygon(QPolygonF({QPointF(16, 31), QPointF(21, 24), QPointF(11, 24)}));
    return image;
}

void appendLe16(QByteArray& out, quint16 v)
{
    // Converting first makes the byte order little-endian whatever the host uses.
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&v), 2);
}

void appendLe32(QByteArray& out, quint32 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&v), 4);
}

// One 32-bit image as an icon (type 1) or cursor (type 2) file in the DIB form that
// every reader of these files understands.
QByteArray iconFile(const QImage& image, quint16 type, quint16 hotX, quint16 hotY)
{
    const int size = image.width();
    QByteArray dib;
    // The 40-byte bitmap header holds width, doubled height, 1 plane and 32 bits per pixel. The
    // six zeros are compression, image size, both resolutions and both colour counts.
    appendLe32(dib, 40);
    appendLe32(dib, size);
    appendLe32(dib, size * 2); // colour rows followed by the mask rows
    appendLe16(dib, 1);
    appendLe16(dib, 32);
    appendLe32(dib, 0);
    appendLe32(dib, 0);
    appendLe32(dib, 0);
    appendLe32(dib, 0);
    appendLe32(dib, 0);
    appendLe32(dib, 0);
    // Rows are stored bottom-up, and each pixel is written as blue, green, red, alpha.
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const QRgb c = image.pixel(x, y);
            dib.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
            dib.append(char(qAlpha(c)));
        }
    }
    // The mask uses 1 bit per pixel, with each row padded to a multiple of 4 bytes. A 32-pixel row
    // therefore takes 4 bytes.
    const int maskStride = ((size + 31) / 32) * 4;
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < size; ++x) {
            // Fully transparent pixels get a set bit, with the leftmost pixel in the high bit of
            // each byte.
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        dib.append(row);
    }

    QByteArray out;
    // The file header holds a reserved zero, the file type and an image count of 1. One 16-byte
    // directory entry follows.
    appendLe16(out, 0);
    appendLe16(out, type);
    appendLe16(out, 1);
    out.append(char(size)).append(char(size)).append('\0').append('\0');
    // In a cursor these two fields are the hot spot. In an icon they are the plane count and bit
    // depth.
    appendLe16(out, type == 2 ? hotX : 1);
    appendLe16(out, type == 2 ? hotY : 32);
    appendLe32(out, quint32(dib.size()));
    // The bitmap starts at byte 22, right after the 6-byte header and the single entry. For a
    // 32-pixel image it is 40 + 4096 + 128 = 4264 bytes long.
    appendLe32(out, 6 + 16);
    out.append(dib);
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // An open failure and a short write are both reported as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "draw-artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Exits with 2 on a usage error and 1 if any file fails.
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw-artwork ICON_DIR PROGRAM_DIR\n");
        return 2;
    }
    const QString iconDir = QString::fromLocal8Bit(argv[1]);
    const QString programDir = QString::fromLocal8Bit(argv[2]);
    // Results are not checked here, so a directory that could not be made shows up as a failed
    // write.
    QDir().mkpath(iconDir);
    QDir().mkpath(programDir);

    bool ok = true;
    for (int size : {32, 48, 128, 256}) {
        const QString path = iconDir + QStringLiteral("/icon-%1.png").arg(size);
        // The save runs before `&& ok`, so every file is still attempted after an earlier failure.
        ok = drawIcon(size).save(path, "PNG") && ok;
    }
    // The hot spot (10, 1) is the fingertip drawn in drawHand.
    ok = writeFile(programDir + "/HAND-M.CUR", iconFile(drawHand(), 2, 10, 1)) && ok;
    ok = writeFile(programDir + "/drag.ico", iconFile(drawDragPointer(), 1, 0, 0)) && ok;
    return ok ? 0 : 1;
}
