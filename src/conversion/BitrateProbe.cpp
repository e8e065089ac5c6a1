/*
 * Finds a bit rate as text, either from a combo entry or by running FFmpeg and reading its
 * captured diagnostic output. GetBitrateCombo chooses the way; GetBitrateOfMP3 starts the tool
 * through ProcessWait. ProcessWait's finished signal leads to readCapture, which parses the
 * capture file with ReadProbeOutput. Answers known at once also leave through deliver, queued, so
 * found() always arrives after the request's call has returned. Read problems are reported through
 * a GuardedRoutine.
 */
#include "conversion/BitrateProbe.h"

#include "app/ErrorReport.h"
#include "conversion/CommandLine.h"
#include "platform/FileTests.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Trims blanks only, as the pieces are split at blanks.
QString trimBlanks(const QString& text)
{
    // Only spaces are trimmed, not tabs or line breaks: "  128 " gives "128".
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// Collects digits from at onward, passing over whitespace and stopping at the first other
// character. at is left on that character or at the end, so the caller can look at what follows:
// "1 28.5" read from 0 gives "128", with at on the dot.
QString digitsOf(const QString& text, qsizetype& at)
{
    QString digits;
    for (; at < text.size(); ++at) {
        if (text[at].isDigit())
            digits += text[at];
        else if (!text[at].isSpace())
            break;
    }
    return digits;
}

} // namespace

ProbeReading ReadProbeOutput(const QString& output)
{
    // Static, so the pattern is compiled once. It counts \r\n, \r and \n each as one line end.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    ProbeReading reading;
    for (const QString& line : output.split(lineEnd)) {
        if (!line.contains(QLatin1String("Audio:")))
            continue;
        // Splitting at every single space leaves empty pieces where spaces repeat, so the
        // next-to-last piece is counted from the literal end of the line. "Audio: mp3, 128 kb/s"
        // ends in the pieces "128" and "kb/s".
        const QStringList pieces = line.split(QLatin1Char(' '));
        // Only a line with no space at all gets here, since it still holds "Audio:".
        if (pieces.size() < 2) {
            reading.unreadableLines.append(line);
            reading.bitrate = trimBlanks(line);
        } else {
            // Each matching line overwrites the rate, so the last one decides.
            reading.bitrate = trimBlanks(pieces[pieces.size() - 2]);
        }
    }
    return reading;
}

QString BitrateFromEntry(const QString& entry)
{
    QString text = entry;
    // Every occurrence is removed, wherever it stands and in any case.
    text.remove(QStringLiteral("kbps"), Qt::CaseInsensitive);

    // The leading number; blanks within it are skipped.
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    bool negative = false;
    // Only one sign is read. "-0" comes out as "0", because the sign is dropped for zero below.
    if (at < text.size() && (text[at] == QLatin1Char('-') || text[at] == QLatin1Char('+')))
        negative = text[at++] == QLatin1Char('-');
    // Blanks among the digits are passed over, so "3 20 kbps" gives "320".
    QString whole = digitsOf(text, at);
    QString fraction;
    if (at < text.size() && text[at] == QLatin1Char('.'))
        fraction = digitsOf(text, ++at);

    // Leading zeros of the whole part and trailing zeros of the fraction are dropped: "0320.50"
    // gives "320.5", and "12.0" gives "12".
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // With no digits before the point, the whole part is 0: ".5" gives "0.5", and an entry with no
    // number gives "0".
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString number = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    if (negative && number != QLatin1String("0"))
        number.prepend(QLatin1Char('-'));
    return number;
}

BitrateProbe::BitrateProbe(const DeployedTools& tools, CaptionProgressBar& bar, Dialogs& dialogs,
                           QObject* parent)
    : QObject(parent), m_tools(tools), m_bar(bar), m_dialogs(dialogs)
{
    // Any other ending, a crash or a failing exit code included, goes on to read whatever the
    // capture holds.
    connect(&m_wait, &ProcessWait::finished, this, [this](const ToolResult& result) {
        // A probe that never ran has no capture of its own; one left by an earlier probe must
        // not answer for this file.
        if (result.ending == ToolResult::Ending::Stopped ||
            result.ending == ToolResult::Ending::NotStarted)
            emit found(QString());
        else
            readCapture();
    });
}

void BitrateProbe::GetBitrateOfMP3(const QString& file)
{
    ToolCommand command;
    command.program = m_tools.ffmpeg;
    command.arguments = ProbeArguments(file);
    // The display text is the command as shown in messages; the capture file is named separately
    // as the place standard error goes.
    command.displayText = ProbeCommandLine(m_tools.ffmpeg, file, m_tools.probeCapture);
    command.errorOutputFile = m_tools.probeCapture;
    m_wait.ShellAndWait(command, m_bar);
}

void BitrateProbe::GetBitrateCombo(const QString& entry, const QString& file)
{
    // Only an entry holding "kbps" in this exact case is answered from its own number without
    // probing: "64 kbps" gives "64".
    if (entry.contains(QLatin1String("kbps")))
        deliver(BitrateFromEntry(entry));
    else if (!file.isEmpty() && FileExistsOnDisk(file))
        GetBitrateOfMP3(file);
    else
        deliver(QStringLiteral("128"));
}

void BitrateProbe::readCapture()
{
    GuardedRoutine routine(m_dialogs, QStringLiteral("GetBitrate"),
                           QStringLiteral("GetBitrateOfMP3"));
    QFile capture(m_tools.probeCapture);
    if (!capture.open(QIODevice::ReadOnly)) {
        routine.report(QStringLiteral("Cannot read \"%1\": %2")
                           .arg(m_tools.probeCapture, capture.errorString()),
                       110);
        // An unreadable capture answers with the empty text, as a probe that found no rate does.
        return deliver(QString());
    }
    const ProbeReading reading = ReadProbeOutput(QString::fromUtf8(capture.readAll()));
    // Each unreadable line gets a report of its own with the same text; the rate that was read is
    // still delivered.
    for (qsizetype i = 0; i < reading.unreadableLines.size(); ++i)
        routine.report(QStringLiteral("Subscript out of range"), 114);
    deliver(reading.bitrate);
}

void BitrateProbe::deliver(const QString& bitrate)
{
    // Always from the event loop, so the caller sees the answer after its own call has returned.
    QMetaObject::invokeMethod(
        this, [this, bitrate] { emit found(bitrate); }, Qt::QueuedConnection);
}
