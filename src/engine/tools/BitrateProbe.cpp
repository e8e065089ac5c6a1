#include "engine/tools/BitrateProbe.h"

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

// A rate as FFmpeg prints it for an MP3: a whole number of up to three digits; none for anything
// else (a corrupt file's "channels,", an empty answer).
std::optional<int> wholeKbps(const QString& answer)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]{1,3}$"));
    return wholeNumber.match(answer).hasMatch() ? std::optional(answer.toInt()) : std::nullopt;
}

// The description names one stream alone: a cover or a video would count as audio too.
bool onlyStream(const QString& output)
{
    static const QRegularExpression anyStream(QStringLiteral("^[ \\t]*Stream #[0-9]+:[0-9]+"),
                                              QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator streams = anyStream.globalMatch(output);
    streams.next();
    return !streams.hasNext();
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

SourceRateFacts DecodedRateFacts(const QString& output, std::optional<int> audioKbps)
{
    static const QRegularExpression audioStream(
        QStringLiteral("^[ \\t]*Stream #[0-9]+:[0-9]+\\S*: Audio: ([a-z0-9_]+)(.*)$"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression streamRate(QStringLiteral(", ([0-9]+) kb/s"));
    static const QRegularExpression fileRate(
        QStringLiteral("^[ \\t]*Duration: .*, bitrate: ([0-9]+) kb/s"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression lossless(
        QStringLiteral("^(flac|alac|pcm_.*|wavpack|ape|tta|mlp|truehd|mp4als|tak)$"));
    const QRegularExpressionMatch stream = audioStream.match(output);
    if (!stream.hasMatch())
        return {};
    SourceRateFacts facts;
    facts.lossless = lossless.match(stream.captured(1)).hasMatch();
    if (const QRegularExpressionMatch rate = streamRate.match(stream.captured(2)); rate.hasMatch())
        facts.ownKbps = rate.captured(1).toInt();
    else if (audioKbps && *audioKbps > 0)
        facts.ownKbps = audioKbps;
    else if (const QRegularExpressionMatch whole = fileRate.match(output);
             whole.hasMatch() && onlyStream(output))
        facts.ownKbps = whole.captured(1).toInt();
    return facts;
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

BitrateProbe::BitrateProbe(const DeployedTools& tools, QObject* parent)
    : QObject(parent), m_tools(tools)
{
    connect(&m_run, &ToolRun::waiting, this, &BitrateProbe::waiting);
    connect(&m_run, &ToolRun::waitEnded, this, &BitrateProbe::waitEnded);
    connect(&m_run, &ToolRun::finished, this, [this](const ToolResult& result) {
        // A probe that never ran, or was ended, has nothing to read.
        if (result.ending == ToolResult::Ending::Stopped ||
            result.ending == ToolResult::Ending::NotStarted) {
            removeCapture();
            deliver(std::nullopt);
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
        return deliver(std::nullopt);
    }
    capture.setAutoRemove(false);
    m_capture = capture.fileName();
    m_captureLock.hold(capture.handle());

    ToolCommand command;
    command.program = m_tools.ffmpeg;
    command.arguments = ProbeArguments(file);
    command.displayText = ProbeCommandLine(m_tools.ffmpeg, file, m_capture);
    command.errorOutputFile = m_capture;
    m_run.start(command);
}

void BitrateProbe::readCapture()
{
    QFile capture(m_capture);
    if (!capture.open(QIODevice::ReadOnly)) {
        emit unexpectedFailure(
            {ReportingPlace::BitrateProbe, 110,
             QStringLiteral("Cannot read \"%1\": %2").arg(m_capture, capture.errorString())});
        removeCapture();
        return deliver(std::nullopt);
    }
    const QString output = QString::fromUtf8(capture.readAll());
    capture.close();
    removeCapture();
    answer(output);
}

void BitrateProbe::readDescription(const QString& file, const QString& output)
{
    removeCapture();
    m_file = file;
    answer(output);
}

void BitrateProbe::answer(const QString& output)
{
    // An MP3's own rate is what FFmpeg prints, or nothing when the answer is damaged.
    const SourceRateFacts facts =
        SoxReadsDirectly(m_file) ? SourceRateFacts{true, false, wholeKbps(ReadProbeOutput(output))}
                                 : DecodedRateFacts(output, TaggedAudioKbps(m_file));
    deliver(KeptKbps(facts), ProbedSampleRate(output));
}

void BitrateProbe::removeCapture()
{
    if (!m_capture.isEmpty())
        QFile::remove(m_capture);
    m_capture.clear();
    m_captureLock.release();
}

void BitrateProbe::deliver(std::optional<int> kbps, int sampleRate)
{
    // Always from the event loop, so the caller sees the answer after its own call has returned.
    QMetaObject::invokeMethod(
        this, [this, kbps, sampleRate] { emit found(kbps, sampleRate); }, Qt::QueuedConnection);
}
