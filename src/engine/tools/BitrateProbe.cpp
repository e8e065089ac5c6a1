#include "engine/tools/BitrateProbe.h"

#include "engine/choices/ConversionChoices.h"
#include "engine/platform/AudioFileNames.h"
#include "engine/platform/FileTests.h"
#include "engine/tools/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

namespace {

// Trims blanks only, as the pieces are split at blanks.
QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString ReadProbeOutput(const QString& output)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    // "[0x1]" or "(eng)" follow the stream's number in some files.
    static const QRegularExpression audioStream(
        QStringLiteral("^[ \\t]*Stream #[0-9]+:[0-9]+\\S*: Audio:"));
    QString bitrate;
    for (const QString& line : output.split(lineEnd)) {
        if (!audioStream.match(line).hasMatch())
            continue;
        // A stream line has at least three pieces.
        const QStringList pieces = line.split(QLatin1Char(' '));
        bitrate = trimBlanks(pieces[pieces.size() - 2]);
    }
    return bitrate;
}

QString DecodedSourceRate(const QString& output, std::optional<int> audioKbps)
{
    static const QRegularExpression audioStream(
        QStringLiteral("^[ \\t]*Stream #[0-9]+:[0-9]+\\S*: Audio: ([a-z0-9_]+)(.*)$"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression streamRate(QStringLiteral(", ([0-9]+) kb/s"));
    static const QRegularExpression fileRate(
        QStringLiteral("^[ \\t]*Duration: .*, bitrate: ([0-9]+) kb/s"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression anyStream(QStringLiteral("^[ \\t]*Stream #[0-9]+:[0-9]+"),
                                              QRegularExpression::MultilineOption);
    static const QRegularExpression lossless(
        QStringLiteral("^(flac|alac|pcm_.*|wavpack|ape|tta|mlp|truehd|mp4als|tak)$"));
    const QRegularExpressionMatch stream = audioStream.match(output);
    if (!stream.hasMatch())
        return {};
    if (lossless.match(stream.captured(1)).hasMatch())
        return QString::number(FixedBitRates().constFirst());
    if (const QRegularExpressionMatch rate = streamRate.match(stream.captured(2)); rate.hasMatch())
        return QString::number(ListRateAtOrBelow(rate.captured(1).toInt()));
    if (audioKbps && *audioKbps > 0)
        return QString::number(ListRateAtOrBelow(*audioKbps));
    const QRegularExpressionMatch rate = fileRate.match(output);
    QRegularExpressionMatchIterator streams = anyStream.globalMatch(output);
    streams.next();
    if (!rate.hasMatch() || streams.hasNext())
        return {};
    return QString::number(ListRateAtOrBelow(rate.captured(1).toInt()));
}

int ProbedSampleRate(const QString& output)
{
    static const QRegularExpression audioStream(
        QStringLiteral("^[ \\t]*Stream #[0-9]+:[0-9]+\\S*: Audio: [^\\n]*?, ([0-9]+) Hz"),
        QRegularExpression::MultilineOption);
    return audioStream.match(output).captured(1).toInt();
}

std::optional<int> TaggedAudioKbps(const QString& file)
{
    // Only a regular file is opened: a named pipe would hold the program until something wrote.
    if (!FileExistsOnDisk(file))
        return std::nullopt;
    const TagLib::FileRef ref(QFile::encodeName(file).constData(), true,
                              TagLib::AudioProperties::Fast);
    const TagLib::AudioProperties* properties = ref.audioProperties();
    if (!properties || properties->bitrate() <= 0)
        return std::nullopt;
    return properties->bitrate();
}

int ListRateAtOrBelow(int kbps)
{
    // The list runs from the highest rate down.
    for (const int listed : FixedBitRates()) {
        if (listed <= kbps)
            return listed;
    }
    return FixedBitRates().constLast();
}

std::optional<int> UsableBitrate(const QString& answer)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]{1,3}$"));
    if (!wholeNumber.match(answer).hasMatch())
        return std::nullopt;
    const int rate = answer.toInt();
    return rate >= 8 && rate <= 320 ? std::optional(rate) : std::nullopt;
}

BitrateProbe::BitrateProbe(const DeployedTools& tools, QObject* parent)
    : QObject(parent), m_tools(tools)
{
    connect(&m_run, &ToolRun::captionChanged, this, &BitrateProbe::captionChanged);
    connect(&m_run, &ToolRun::finished, this, [this](const ToolResult& result) {
        // A probe that never ran, or was ended, has nothing to read.
        if (result.ending == ToolResult::Ending::Stopped ||
            result.ending == ToolResult::Ending::NotStarted) {
            removeCapture();
            deliver(QString());
        } else {
            readCapture();
        }
    });
}

BitrateProbe::~BitrateProbe()
{
    removeCapture();
}

void BitrateProbe::probeFile(const QString& file)
{
    // Every probe captures into a file of its own, made new so that nothing planted or left by
    // another probe (of this or another window) can answer for this file.
    removeCapture();
    m_file = file;
    QTemporaryFile capture(QDir(m_tools.folder).filePath(QStringLiteral("out-XXXXXX.txt")));
    if (!capture.open()) {
        emit unexpectedFailure({ReportingPlace::BitrateProbe, 104,
                                QStringLiteral("Cannot create a capture file in \"%1\": %2")
                                    .arg(m_tools.folder, capture.errorString())});
        return deliver(QString());
    }
    capture.setAutoRemove(false);
    m_capture = capture.fileName();
    m_captureLock.hold(capture.handle());

    ToolCommand command;
    command.program = m_tools.ffmpeg;
    command.arguments = ProbeArguments(file);
    command.displayText = ProbeCommandLine(m_tools.ffmpeg, file, m_capture);
    command.errorOutputFile = m_capture;
    m_run.startCounting(command);
}

void BitrateProbe::readCapture()
{
    QFile capture(m_capture);
    if (!capture.open(QIODevice::ReadOnly)) {
        emit unexpectedFailure(
            {ReportingPlace::BitrateProbe, 110,
             QStringLiteral("Cannot read \"%1\": %2").arg(m_capture, capture.errorString())});
        removeCapture();
        return deliver(QString());
    }
    const QString output = QString::fromUtf8(capture.readAll());
    const QString bitrate = SoxReadsDirectly(m_file)
                                ? ReadProbeOutput(output)
                                : DecodedSourceRate(output, TaggedAudioKbps(m_file));
    capture.close();
    removeCapture();
    deliver(bitrate, ProbedSampleRate(output));
}

void BitrateProbe::removeCapture()
{
    if (!m_capture.isEmpty())
        QFile::remove(m_capture);
    m_capture.clear();
    m_captureLock.release();
}

void BitrateProbe::deliver(const QString& bitrate, int sampleRate)
{
    // Always from the event loop, so the caller sees the answer after its own call has returned.
    QMetaObject::invokeMethod(
        this, [this, bitrate, sampleRate] { emit found(bitrate, sampleRate); },
        Qt::QueuedConnection);
}
