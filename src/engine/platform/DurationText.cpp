/*
 * Formats durations given in milliseconds as text. Each function first rounds to the nearest
 * second, except TimeLeftText, which rounds up to whole minutes.
 */
#include "engine/platform/DurationText.h"

#include <QStringList>

namespace {

QString TwoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString HoursAndMinutes(qint64 minutes)
{
    // Under an hour only minutes are shown, and whole hours drop the minutes, so 120 gives "2 h".
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1 h").arg(minutes / 60);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

} // namespace

QString LengthText(qint64 ms)
{
    // 245499 ms rounds to 245 s and gives "4:05"; 3723000 ms gives "1:02:03".
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 3600)
        return QString::number(seconds / 60) + QLatin1Char(':') + TwoDigits(seconds % 60);
    return QString::number(seconds / 3600) + QLatin1Char(':') + TwoDigits(seconds / 60 % 60) +
           QLatin1Char(':') + TwoDigits(seconds % 60);
}

QString PlayingTimeText(qint64 ms)
{
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    // Short batches keep their seconds, or a minute and a half would read as "2 min".
    if (seconds < 600 && seconds % 60 != 0)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    // Rounds to the nearest minute: 630000 ms is 630 s, and (630 + 30) / 60 gives "11 min".
    return HoursAndMinutes((seconds + 30) / 60);
}

QString TimeToTheSecondText(qint64 ms)
{
    const qint64 seconds = (ms + 500) / 1000;
    QStringList parts;
    if (seconds >= 3600)
        parts << QStringLiteral("%1 h").arg(seconds / 3600);
    if (seconds % 3600 >= 60)
        parts << QStringLiteral("%1 min").arg(seconds / 60 % 60);
    // Zero seconds gives "0 s" alone, while 3600 s gives just "1 h".
    if (seconds % 60 != 0 || seconds == 0)
        parts << QStringLiteral("%1 s").arg(seconds % 60);
    return parts.join(QLatin1Char(' '));
}

QString TimeLeftText(qint64 ms)
{
    if (ms < 60000)
        return QStringLiteral("under 1 min left");
    // 61000 ms gives (61000 + 59999) / 60000 = 2, so "2 min left"; 3600000 ms gives "1 h left".
    return HoursAndMinutes((ms + 59999) / 60000) + QStringLiteral(" left");
}
