#include "engine/tools/CommandLine.h"

#include <QDir>
#include <cstdlib>

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

const QString IgnoreLength = QStringLiteral("--ignore-length");

} // namespace

// Keeping the pitch, the tempo effect is tuned for speech (-s): most audio sped up with its pitch
// kept is spoken, and the default tuning blurs speech from 1.5 times on.
QStringList SpeedEffectArguments(SpeedEffect effect, const QString& speed)
{
    if (effect == SpeedEffect::Tempo)
        return {QStringLiteral("tempo"), QStringLiteral("-s"), speed};
    return {QStringLiteral("speed"), speed};
}

QString SpeedText(int percent)
{
    // Whole-number arithmetic gives the exact hundredths, whatever the locale.
    const int magnitude = std::abs(percent);
    QString text = QString::number(magnitude / 100);
    if (const int hundredths = magnitude % 100) {
        QString fraction = QString::number(hundredths).rightJustified(2, QLatin1Char('0'));
        if (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += QLatin1Char('.') + fraction;
    }
    return percent < 0 ? QLatin1Char('-') + text : text;
}

QString ToolFileArgument(const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

QStringList SoxArguments(const QString& source, const QString& output, const QString& bitrate,
                         const QString& speed, SpeedEffect effect)
{
    return QStringList{IgnoreLength, ToolFileArgument(source), QStringLiteral("-C"), bitrate,
                       ToolFileArgument(output)} +
           SpeedEffectArguments(effect, speed);
}

QStringList ProbeArguments(const QString& file)
{
    return {QStringLiteral("-i"), ToolFileArgument(file)};
}

QStringList DecoderArguments(const QString& source, const QString& metadataFile)
{
    return {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-v"),
            QStringLiteral("error"), QStringLiteral("-nostats"), QStringLiteral("-progress"),
            QStringLiteral("pipe:2"),
            // Only the closing report: the period is longer than any book.
            QStringLiteral("-stats_period"), QStringLiteral("1000000"), QStringLiteral("-i"),
            ToolFileArgument(source), QStringLiteral("-map"), QStringLiteral("0:a:0"),
            QStringLiteral("-vn"), QStringLiteral("-af"),
            QStringLiteral("aformat=channel_layouts=mono|stereo"), QStringLiteral("-f"),
            QStringLiteral("wav"), QStringLiteral("pipe:1"), QStringLiteral("-f"),
            QStringLiteral("ffmetadata"), ToolFileArgument(metadataFile)};
}

QStringList SoxPipeArguments(const QString& output, const QString& bitrate, const QString& speed,
                             SpeedEffect effect)
{
    return QStringList{IgnoreLength,
                       QStringLiteral("-t"),
                       QStringLiteral("wav"),
                       QStringLiteral("-"),
                       QStringLiteral("-C"),
                       bitrate,
                       ToolFileArgument(output)} +
           SpeedEffectArguments(effect, speed);
}

QString DecoderCommandLine(const QString& ffmpeg, const QString& source)
{
    return quoted(ffmpeg) + QStringLiteral(" -nostdin -v error -i ") + quoted(source) +
           QStringLiteral(" -map 0:a:0 -vn -f wav -");
}

QString SoxPipeCommandLine(const QString& sox, const QString& output, const QString& bitrate,
                           const QString& speed, SpeedEffect effect)
{
    return quoted(sox) + QStringLiteral("  ") + IgnoreLength + QStringLiteral(" -t wav -  -C ") +
           bitrate + QLatin1Char(' ') + quoted(output) + QLatin1Char(' ') +
           SpeedEffectArguments(effect, speed).join(QLatin1Char(' '));
}

QString SoxCommandLine(const QString& sox, const QString& source, const QString& output,
                       const QString& bitrate, const QString& speed, SpeedEffect effect)
{
    return quoted(sox) + QStringLiteral("  ") + IgnoreLength + QLatin1Char(' ') + quoted(source) +
           QStringLiteral("  -C ") + bitrate + QLatin1Char(' ') + quoted(output) +
           QLatin1Char(' ') + SpeedEffectArguments(effect, speed).join(QLatin1Char(' '));
}

QString ProbeCommandLine(const QString& ffmpeg, const QString& file, const QString& capture)
{
    return quoted(ffmpeg) + QStringLiteral(" -i ") + quoted(file) + QStringLiteral(" 2> ") +
           quoted(capture);
}
