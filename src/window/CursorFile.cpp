#include "window/CursorFile.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

std::optional<QCursor> LoadCursorFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return std::nullopt;

    int hotX = image.width() / 2;
    int hotY = image.height() / 2;
    // Header: reserved, type (2 for cursors), count; then the first entry, whose fields at
    // offsets 4 and 6 hold the hot spot in a cursor file.
    constexpr int firstEntry = 6;
    if (bytes.size() >= firstEntry + 16 && qFromLittleEndian<quint16>(bytes.constData() + 2) == 2) {
        hotX = qFromLittleEndian<quint16>(bytes.constData() + firstEntry + 4);
        hotY = qFromLittleEndian<quint16>(bytes.constData() + firstEntry + 6);
    }
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}
