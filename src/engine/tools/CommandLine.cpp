/*
 * Builds the text pieces and argument lists given to SoX and FFmpeg; the probe's shown command
 * line mirrors ProbeArguments, adding the capture redirection.
 */
#include "engine/tools/CommandLine.h"

#include <QDir>
#include <cstdlib>

QString DisplayQuoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString SpeedText(int percent)
{
    // Whole-number arithmetic gives the exact hundredths, whatever the locale.
    const int magnitude = std::abs(percent);
    QString text = QString::number(magnitude / 100);
    if (const int hundredths = magnitude % 100) {
        // Padding keeps a leading zero (105 gives "05", so "1.05"); at most one trailing zero is
        // chopped, since hundredths is never 0 here (150 gives "50", then "1.5").
        QString fraction = QString::number(hundredths).rightJustified(2, QLatin1Char('0'));
        if (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += QLatin1Char('.') + fraction;
    }
    // The sign goes back on only after the magnitude is formatted, so -57 gives "-0.57".
    return percent < 0 ? QLatin1Char('-') + text : text;
}

QString SecondsText(qint64 ms)
{
    return QString::number(double(ms) / 1000, 'f', 3);
}

QString ToolFileArgument(const QString& path)
{
    // A relative path is joined to the current directory with "/", not otherwise cleaned.
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

QStringList ProbeArguments(const QString& file)
{
    return {QStringLiteral("-i"), ToolFileArgument(file)};
}

QString ProbeCommandLine(const QString& ffmpeg, const QString& file, const QString& capture)
{
    return DisplayQuoted(ffmpeg) + QStringLiteral(" -i ") + DisplayQuoted(file) +
           QStringLiteral(" 2> ") + DisplayQuoted(capture);
}
