#include "engine/tools/ConversionChain.h"

#include "engine/platform/AudioFileNames.h"
#include "engine/tools/CommandLine.h"

namespace {

// SoX reads its input to its end: many files carry a length in their tags or headers that is
// wrong, and SoX would otherwise stop there without a word; WAV from a pipe has none at all.
const QString IgnoreLength = QStringLiteral("--ignore-length");

// A file name as SoX is given it: absolute, and taken as it stands. SoX otherwise reads "[", "?",
// "*" and "{" in a name, of an input and of an output alike, as a pattern that may match another
// file.
QStringList soxFileArgument(const QString& path)
{
    return {QStringLiteral("--no-glob"), ToolFileArgument(path)};
}

// WAV through a pipe: what SoX reads from FFmpeg's decoder on its standard input, and what it
// writes for FFmpeg's encoder on its standard output.
QStringList soxWavPipe()
{
    return {QStringLiteral("-t"), QStringLiteral("wav"), QStringLiteral("-")};
}

// SoX's output when it writes no file: MP3 on its standard output.
QStringList soxMp3Pipe()
{
    return {QStringLiteral("-t"), QStringLiteral("mp3"), QStringLiteral("-")};
}

QStringList effectArguments(const Trim& trim)
{
    return {QStringLiteral("trim"), SecondsText(trim.fromMs), SecondsText(trim.lengthMs)};
}

// Half of each join's crossfade: the audio kept on either side of a cut reaches this far into it.
constexpr qint64 SpliceExcessMs = 10;

// SoX's trim copies up to its first position and then alternates between discarding and copying
// at each further one: it keeps each cut's first and last SpliceExcessMs, which splice crossfades
// at the join, placed where it lies in the trimmed audio. The quarter-cosine envelope keeps the
// power of the uncorrelated background steady.
QStringList effectArguments(const PauseCuts& pauses)
{
    QStringList trim = {QStringLiteral("trim"), QStringLiteral("0")};
    QStringList splice = {QStringLiteral("splice"), QStringLiteral("-q")};
    const QString excess = QLatin1Char(',') + SecondsText(SpliceExcessMs);
    qint64 joinMs = 0;   // where the join lies in the trimmed audio
    qint64 keptFrom = 0; // where the piece being kept begins in the source
    for (const PauseCut& cut : pauses.cuts()) {
        const qint64 keptTo = cut.fromMs + SpliceExcessMs;
        joinMs += keptTo - keptFrom;
        keptFrom = cut.fromMs + cut.lengthMs - SpliceExcessMs;
        trim << QLatin1Char('=') + SecondsText(keptTo) << QLatin1Char('=') + SecondsText(keptFrom);
        splice << SecondsText(joinMs) + excess;
    }
    return trim + splice;
}

// Keeping the pitch, the tempo effect is tuned for speech (-s): most audio sped up with its pitch
// kept is spoken, and the default tuning blurs speech from 1.5 times on.
QStringList effectArguments(const SpeedChange& change)
{
    const QString factor = SpeedText(change.percent);
    if (change.keepPitch)
        return {QStringLiteral("tempo"), QStringLiteral("-s"), factor};
    return {QStringLiteral("speed"), factor};
}

QStringList effectArguments(const GainChange& change)
{
    const QString db = QString::number(change.db, 'f', 2);
    if (!change.ceiling)
        return {QStringLiteral("gain"), db};
    // Levels below the threshold pass unchanged and those above it are held there; the gain then
    // lifts the threshold to the ceiling. An instant attack catches each peak as it comes (SoX's
    // look-ahead fails on more than one channel), and a 0.1 s release lets the level back up
    // smoothly.
    const QString threshold = QString::number(*change.ceiling - change.db, 'f', 2);
    return {QStringLiteral("compand"), QStringLiteral("0,0.1"),
            QStringLiteral("-90,-90,%1,%1,0,%1").arg(threshold), db, QStringLiteral("-90")};
}

QStringList effectsArguments(const QList<SoxEffect>& effects)
{
    QStringList arguments;
    for (const SoxEffect& effect : effects)
        arguments += std::visit([](const auto& each) { return effectArguments(each); }, effect);
    return arguments;
}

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

QStringList wholeSourceArguments(const QString& source, const QString& metadataFile)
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

QStringList stretchArguments(const QString& source, const Trim& stretch)
{
    // -ss before -i seeks in the input, through its index where it has one.
    return decoderQuiet() + QStringList{QStringLiteral("-ss"), SecondsText(stretch.fromMs),
                                        QStringLiteral("-i"),  ToolFileArgument(source),
                                        QStringLiteral("-t"),  SecondsText(stretch.lengthMs)} +
           decodedAudioAsWav();
}

// The encoder's codec, container and channels. The MP4 container is marked as an audiobook.
QStringList codecArguments(const FfmpegEncoder& encoder)
{
    const QString rate = QString::number(encoder.kbps) + QLatin1Char('k');
    if (encoder.format == OutputFormat::Opus) {
        QStringList arguments = {QStringLiteral("-c:a"), QStringLiteral("libopus"),
                                 QStringLiteral("-b:a"), rate};
        if (encoder.kbps <= LowestStereoOpusKbps)
            arguments += {QStringLiteral("-ac"), QStringLiteral("1")};
        return arguments + QStringList{QStringLiteral("-f"), QStringLiteral("ogg")};
    }
    return {QStringLiteral("-c:a"),   QStringLiteral("aac"),
            QStringLiteral("-b:a"),   rate,
            QStringLiteral("-f"),     QStringLiteral("mp4"),
            QStringLiteral("-brand"), QStringLiteral("M4B ")};
}

// The chapters of FFmpeg's metadata text as the result's; the text holds nothing else, as the
// tags are written afterwards. Its metadata is mapped too: without, the chapters lose their titles.
QStringList chapterArguments(const QString& chaptersFile)
{
    if (chaptersFile.isEmpty())
        return {QStringLiteral("-map_metadata"), QStringLiteral("-1")};
    return {QStringLiteral("-f"),
            QStringLiteral("ffmetadata"),
            QStringLiteral("-i"),
            ToolFileArgument(chaptersFile),
            QStringLiteral("-map_chapters"),
            QStringLiteral("1"),
            QStringLiteral("-map_metadata"),
            QStringLiteral("1")};
}

} // namespace

QStringList SoxFileInput(const QString& source)
{
    return QStringList{IgnoreLength} + soxFileArgument(source);
}

QStringList SoxWavPipeInput()
{
    return QStringList{IgnoreLength} + soxWavPipe();
}

QStringList SoxRawPcmOutput(int channels, int sampleRate)
{
    return {QStringLiteral("-t"),        QStringLiteral("raw"),
            QStringLiteral("-e"),        QStringLiteral("signed-integer"),
            QStringLiteral("-b"),        QStringLiteral("16"),
            QStringLiteral("-L"),        QStringLiteral("-c"),
            QString::number(channels),   QStringLiteral("-r"),
            QString::number(sampleRate), QStringLiteral("-")};
}

QStringList ConversionChain::encoderArguments() const
{
    const FfmpegEncoder* ffmpeg = ffmpegEncoder();
    if (!ffmpeg)
        return {};
    // -y: the partial the output names is already there, made empty for the encoder.
    return decoderQuiet() +
           QStringList{QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("wav"),
                       QStringLiteral("-i"), QStringLiteral("pipe:0")} +
           chapterArguments(ffmpeg->chaptersFile) +
           QStringList{QStringLiteral("-map"), QStringLiteral("0:a")} + codecArguments(*ffmpeg) +
           QStringList{ToolFileArgument(output.file)};
}

QString ConversionChain::encoderCommandLine(const QString& ffmpeg) const
{
    const FfmpegEncoder* used = ffmpegEncoder();
    if (!used)
        return {};
    return DisplayQuoted(ffmpeg) + QLatin1Char(' ') + decoderQuiet().join(QLatin1Char(' ')) +
           QStringLiteral(" -f wav -i - ") + codecArguments(*used).join(QLatin1Char(' ')) +
           QLatin1Char(' ') + DisplayQuoted(output.shownAs);
}

QStringList ConversionChain::decoderArguments() const
{
    if (!decoder)
        return {};
    if (decoder->stretch)
        return stretchArguments(source, *decoder->stretch);
    return wholeSourceArguments(source, decoder->metadataFile);
}

QStringList ConversionChain::soxArguments() const
{
    const QStringList input = decoder ? SoxWavPipeInput() : SoxFileInput(source);
    if (ffmpegEncoder())
        return input + soxWavPipe() + effectsArguments(effects);
    const QStringList written = output.file.isEmpty() ? soxMp3Pipe() : soxFileArgument(output.file);
    return input +
           QStringList{QStringLiteral("-C"), QString::number(std::get<Mp3Encoder>(encoder).kbps)} +
           written + effectsArguments(effects);
}

QString ConversionChain::decoderCommandLine(const QString& ffmpeg) const
{
    return DisplayQuoted(ffmpeg) + QLatin1Char(' ') + decoderQuiet().join(QLatin1Char(' ')) +
           QStringLiteral(" -i ") + DisplayQuoted(source) +
           QStringLiteral(" -map 0:a:0 -vn -f wav -");
}

QString ConversionChain::soxCommandLine(const QString& sox) const
{
    const QString input = decoder ? soxWavPipe().join(QLatin1Char(' ')) : DisplayQuoted(source);
    if (ffmpegEncoder())
        return DisplayQuoted(sox) + QStringLiteral("  ") + IgnoreLength + QLatin1Char(' ') + input +
               QLatin1Char(' ') + soxWavPipe().join(QLatin1Char(' ')) + QLatin1Char(' ') +
               effectsArguments(effects).join(QLatin1Char(' '));
    const QString written =
        output.file.isEmpty() ? soxMp3Pipe().join(QLatin1Char(' ')) : DisplayQuoted(output.shownAs);
    return DisplayQuoted(sox) + QStringLiteral("  ") + IgnoreLength + QLatin1Char(' ') + input +
           QStringLiteral("  -C ") + QString::number(std::get<Mp3Encoder>(encoder).kbps) +
           QLatin1Char(' ') + written + QLatin1Char(' ') +
           effectsArguments(effects).join(QLatin1Char(' '));
}

ConversionChain ChainFor(const QString& source, int speedPercent, bool keepPitch, int kbps,
                         OutputFormat format, const ChainOutput& output)
{
    ConversionChain chain = ChainFor(source, speedPercent, keepPitch, kbps, output);
    if (format != OutputFormat::Mp3)
        chain.encoder = FfmpegEncoder{format, kbps, QString()};
    return chain;
}

QStringList SoxEffectArguments(const QList<SoxEffect>& effects)
{
    return effectsArguments(effects);
}

ConversionChain ChainFor(const QString& source, int speedPercent, bool keepPitch, int kbps,
                         const ChainOutput& output)
{
    ConversionChain chain;
    chain.source = source;
    if (!SoxReadsDirectly(source))
        chain.decoder = FfmpegDecoder{};
    chain.effects = {SpeedChange{speedPercent, keepPitch}};
    chain.encoder = Mp3Encoder{kbps};
    chain.output = output;
    return chain;
}

QStringList ChaptersReadArguments(const QString& source, const QString& file)
{
    // -copyts: the times as the source states them, as an MP3's own chapters are kept; FFmpeg
    // would otherwise move them by the codec delay it leaves out of the audio.
    return decoderQuiet() + QStringList{QStringLiteral("-y"),  QStringLiteral("-copyts"),
                                        QStringLiteral("-i"),  ToolFileArgument(source),
                                        QStringLiteral("-f"),  QStringLiteral("ffmetadata"),
                                        ToolFileArgument(file)};
}

QString ChaptersReadCommandLine(const QString& ffmpeg, const QString& source)
{
    return DisplayQuoted(ffmpeg) + QLatin1Char(' ') + decoderQuiet().join(QLatin1Char(' ')) +
           QStringLiteral(" -copyts -i ") + DisplayQuoted(source) +
           QStringLiteral(" -f ffmetadata -");
}

void CutPauses(ConversionChain& chain, const PauseCuts& cuts)
{
    if (!cuts.isEmpty())
        chain.effects.prepend(cuts);
}
