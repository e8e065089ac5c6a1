#include "engine/tools/CommandLine.h"

#include <QDir>
#include <cstdlib>

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

const QString IgnoreLength = QStringLiteral("--ignore-length");

// FFmpeg quiet but for what went wrong, never reading the terminal.
QStringList decoderQuiet()
{
    return {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error")};
}

// The first audio stream of FFmpeg's input, at most two channels, as WAV on its standard output.
QStringList decodedAudioAsWav()
{
    return {QStringLiteral("-map"),
            QStringLiteral("0:a:0"),
            QStringLiteral("-vn"),
            QStringLiteral("-af"),
            QStringLiteral("aformat=channel_layouts=mono|stereo"),
            QStringLiteral("-f"),
            QStringLiteral("wav"),
            QStringLiteral("pipe:1")};
}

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

QString SecondsText(qint64 ms)
{
    return QString::number(double(ms) / 1000, 'f', 3);
}

QString ToolFileArgument(const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

QStringList SoxFileArgument(const QString& path)
{
    return {QStringLiteral("--no-glob"), ToolFileArgument(path)};
}

QStringList SoxFileInput(const QString& source)
{
    return QStringList{IgnoreLength} + SoxFileArgument(source);
}

QStringList SoxArguments(const QString& source, const QString& output, const QString& bitrate,
                         const QString& speed, SpeedEffect effect)
{
    return SoxFileInput(source) + QStringList{QStringLiteral("-C"), bitrate} +
           SoxFileArgument(output) + SpeedEffectArguments(effect, speed);
}

QStringList ProbeArguments(const QString& file)
{
    return {QStringLiteral("-i"), ToolFileArgument(file)};
}

QStringList DecoderArguments(const QString& source, const QString& metadataFile)
{
    return decoderQuiet() +
           QStringList{QStringLiteral("-y"), QStringLiteral("-nostats"),
                       QStringLiteral("-progress"), QStringLiteral("pipe:2"),
                       // Only the closing report: the period is longer than any book.
                       QStringLiteral("-stats_period"), QStringLiteral("1000000"),
                       QStringLiteral("-i"), ToolFileArgument(source)} +
           decodedAudioAsWav() +
           QStringList{QStringLiteral("-f"), QStringLiteral("ffmetadata"),
                       ToolFileArgument(metadataFile)};
}

QStringList DecoderStretchArguments(const QString& source, qint64 fromMs, qint64 lengthMs)
{
    // -ss before -i seeks in the input, through its index where it has one.
    return decoderQuiet() +
           QStringList{QStringLiteral("-ss"),    SecondsText(fromMs),  QStringLiteral("-i"),
                       ToolFileArgument(source), QStringLiteral("-t"), SecondsText(lengthMs)} +
           decodedAudioAsWav();
}

QStringList SoxWavPipeInput()
{
    return {IgnoreLength, QStringLiteral("-t"), QStringLiteral("wav"), QStringLiteral("-")};
}

QStringList SoxPipeArguments(const QString& output, const QString& bitrate, const QString& speed,
                             SpeedEffect effect)
{
    return SoxWavPipeInput() + QStringList{QStringLiteral("-C"), bitrate} +
           SoxFileArgument(output) + SpeedEffectArguments(effect, speed);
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
