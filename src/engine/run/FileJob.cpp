#include "engine/run/FileJob.h"

#include "engine/mp3/AudioLength.h"
#include "engine/mp3/Mp3Tags.h"
#include "engine/mp3/UnreadableSource.h"
#include "engine/platform/DiskSpace.h"
#include "engine/platform/FileNames.h"
#include "engine/platform/FileOperations.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/Paths.h"
#include "engine/run/OutputPath.h"
#include "engine/run/ProgressCreep.h"
#include "engine/run/ReplaceFile.h"
#include "engine/tools/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <sys/stat.h>

namespace {

// The mode a result gets: the source's own when it replaces the source, else what a newly created
// file gets.
mode_t resultMode(const QString& source, bool inPlace)
{
    struct stat info {};
    if (inPlace && ::stat(QFile::encodeName(source).constData(), &info) == 0)
        return info.st_mode & 07777;
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return 0666 & ~mask;
}

QStringList soxFailLines(const QString& diagnostics, const QString& sox)
{
    return SoxDiagnosticLines(diagnostics, sox).filter(QStringLiteral(" FAIL "));
}

// SoX's words when it could not write its output (LAME's writer, SoX's own).
bool isWriteFailure(const QStringList& failLines)
{
    static const QRegularExpression writeFailed(QStringLiteral("write failed|error writing"),
                                                QRegularExpression::CaseInsensitiveOption);
    return !failLines.filter(writeFailed).isEmpty();
}

// Why no tool may read the source: its name does not spell it, or it is no regular file (a named
// pipe would block the tool, a device would feed it without end).
QString sourceProblem(const QString& source)
{
    if (!NameRoundTrips(source))
        return NameNotValidReason();
    const QString kind = NonRegularKind(source);
    return kind.isEmpty() ? QString()
                          : QStringLiteral("The source is not a regular file: it is %1.").arg(kind);
}

FileOutcome stoppedOutcome()
{
    FileOutcome outcome;
    outcome.result = FileOutcome::Result::Stopped;
    return outcome;
}

} // namespace

std::optional<FileState> FileStateOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileState{info.st_dev, info.st_ino, info.st_size,
                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

QStringList SoxDiagnosticLines(const QString& diagnostics, const QString& sox)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    for (const QString& line : diagnostics.split(lineEnd, Qt::SkipEmptyParts)) {
        lines.append(!sox.isEmpty() && line.startsWith(sox + QLatin1Char(' '))
                         ? QStringLiteral("sox") + line.mid(sox.size())
                         : line);
    }
    return lines;
}

QString SoxFailureReason(const ToolResult& result, const QString& sox)
{
    const QStringList lines = SoxDiagnosticLines(result.diagnostics, sox);
    const QStringList failures = lines.filter(QStringLiteral(" FAIL "));
    QString said = failures.isEmpty() ? (lines.isEmpty() ? QString() : lines.last())
                                      : failures.join(QLatin1Char(' '));
    said = said.trimmed();
    switch (result.ending) {
    case ToolResult::Ending::NotStarted:
        return result.diagnostics;
    case ToolResult::Ending::Crashed:
        return said.isEmpty() ? QStringLiteral("SoX stopped unexpectedly.")
                              : QStringLiteral("SoX stopped unexpectedly: ") + said;
    default:
        return said.isEmpty() ? QStringLiteral("SoX ended with exit code %1.").arg(result.code)
                              : said;
    }
}

FileJob::FileJob(const FileTask& task, const DeployedTools& tools, Dialogs& dialogs,
                 QObject* parent)
    : QObject(parent), m_task(task), m_tools(tools),
      m_probe(std::make_unique<BitrateProbe>(tools, dialogs)), m_sox(std::make_unique<ToolRun>())
{
    connect(m_probe.get(), &BitrateProbe::captionChanged, this, &FileJob::captionChanged);
    connect(m_probe.get(), &BitrateProbe::found, this, &FileJob::convert);
    connect(m_sox.get(), &ToolRun::captionChanged, this, &FileJob::captionChanged);
    connect(m_sox.get(), &ToolRun::valueChanged, this, &FileJob::valueChanged);
    connect(m_sox.get(), &ToolRun::finished, this, &FileJob::finishResult);
}

FileJob::~FileJob()
{
    // The tools end first, so that nothing can write the partial result after it is removed.
    m_sox.reset();
    m_probe.reset();
    removePartial();
}

void FileJob::start()
{
    if (const QString problem = sourceProblem(m_task.source); !problem.isEmpty())
        return fail(problem);
    if (!m_task.kbps) {
        m_probe->probeFile(m_task.source);
        return;
    }
    // As a probe's answer does, the chosen rate comes from the event loop, once start() returned.
    QMetaObject::invokeMethod(
        this, [this] { convert(QString::number(*m_task.kbps)); }, Qt::QueuedConnection);
}

void FileJob::stop()
{
    m_stopping = true;
    if (m_sox->isRunning())
        m_sox->stop();
    else if (m_probe->isRunning())
        m_probe->stop();
    // Otherwise the step under way sees the flag when its answer comes.
}

void FileJob::convert(const QString& probed)
{
    if (m_stopping)
        return end(stoppedOutcome());
    if (m_task.speedPercent <= 0)
        return fail(QStringLiteral("A speed of 0 % cannot be converted."));
    if (m_task.output.isEmpty())
        return fail(QStringLiteral("No save option is selected."));

    m_target = ToolFileArgument(m_task.output);
    QTemporaryFile partial(GetFolderPart(m_target) + QStringLiteral(".brindlewave-XXXXXX.mp3"));
    if (!partial.open()) {
        return fail(QStringLiteral("Cannot write in the folder \"%1\": %2")
                        .arg(GetFolderPart(m_target), partial.errorString()));
    }
    partial.setAutoRemove(false);
    m_partial = partial.fileName();
    // Another run's clean-up leaves a locked partial alone; where the file system cannot lock,
    // the conversion goes on all the same.
    m_partialLock.hold(partial.handle());

    // An answer SoX cannot encode at (a damaged file's description, nothing at all) gives the
    // usual rate, and the user is told.
    const std::optional<int> usable = UsableBitrate(probed);
    m_outcome.bitrateGuessed = !usable;
    m_kbps = usable.value_or(UsualKbps);
    const QString bitrate = QString::number(m_kbps);
    const QString speed = SpeedText(m_task.speedPercent);
    ToolCommand command;
    command.program = m_tools.sox;
    const SpeedEffect effect = m_task.keepPitch ? SpeedEffect::Tempo : SpeedEffect::Speed;
    command.arguments = SoxArguments(m_task.source, m_partial, bitrate, speed, effect);
    command.displayText =
        SoxCommandLine(m_tools.sox, m_task.source, m_task.output, bitrate, speed, effect);
    m_sourceBefore = FileStateOf(m_task.source);
    m_sox->startWithProgress(command, m_task.caption, m_task.progressValue, m_task.count);
}

void FileJob::finishResult(const ToolResult& result)
{
    if (m_stopping)
        return end(stoppedOutcome());
    m_outcome.toolMissing = result.ending == ToolResult::Ending::NotStarted;
    QString problem = checkResult(result);
    if (problem.isEmpty())
        problem = putInPlace();
    if (!problem.isEmpty())
        return fail(problem);
    m_partial.clear();
    m_partialLock.release();
    end(m_outcome);
}

QString FileJob::checkResult(const ToolResult& result)
{
    // SoX says "FAIL" and still ends with 0 when it could not write all of its result.
    const bool failed =
        !result.succeeded() || !soxFailLines(result.diagnostics, m_tools.sox).isEmpty();
    if (failed || QFileInfo(m_partial).size() <= 0)
        return failureReason(result, failed);
    // Another run converting the same file in place, or any other writer, changed what SoX read.
    if (FileStateOf(m_task.source) != m_sourceBefore)
        return QStringLiteral("The source changed while it was being converted. Nothing was "
                              "replaced; convert it again once nothing else changes it.");

    // The length SoX made must be what the source's audio frames hold at this speed: SoX stops
    // early without a word on some damaged files.
    const QString folder = GetFolderPart(m_target);
    const std::optional<AudioFrames> made = ReadAudioFrames(m_partial);
    const std::optional<AudioFrames> source = ReadAudioFrames(m_task.source);
    if (source) {
        const QString mismatch = made ? LengthMismatch(*made, *source, m_task.speedPercent / 100.0)
                                      : QStringLiteral("The result holds no MP3 audio");
        if (!mismatch.isEmpty())
            return HasNoSpaceLeft(folder) ? NoSpaceReason(folder) : mismatch + QLatin1Char('.');
    }
    const std::optional<qint64> resultMs = made ? std::optional(made->ms) : std::nullopt;
    m_outcome.sourceMs = source ? std::optional(source->ms) : std::nullopt;
    m_outcome.resultMs = resultMs;
    // Keeping the pitch changes the times as much as the speed effect does.
    m_outcome.tagProblem =
        CopyTags(m_task.source, m_partial, resultMs, m_task.speedPercent / 100.0).problem;
    return {};
}

QString FileJob::failureReason(const ToolResult& result, bool failed) const
{
    if (result.ending != ToolResult::Ending::NotStarted) {
        if (const QString lost = lostPartialReason(); !lost.isEmpty())
            return lost;
        if (ranOutOfSpace(result))
            return NoSpaceReason(GetFolderPart(m_target));
    }
    if (!failed)
        return QStringLiteral("SoX wrote an empty file.");
    QString reason = SoxFailureReason(result, m_tools.sox);
    // SoX names no cause when it finds no audio it can read ("can't open input file `…':").
    if (reason.endsWith(QLatin1Char(':'))) {
        if (const QString known = UnreadableSourceReason(m_task.source); !known.isEmpty())
            reason += QLatin1Char(' ') + known;
    }
    return reason;
}

QString FileJob::lostPartialReason() const
{
    if (QFileInfo::exists(m_partial))
        return {};
    const QString folder = QDir::cleanPath(GetFolderPart(m_target));
    if (!FolderExists(folder).value_or(false))
        return QStringLiteral("The folder \"%1\" vanished while the file was being converted.")
            .arg(folder);
    return QStringLiteral("The unfinished result \"%1\" was removed while SoX wrote it.")
        .arg(m_partial);
}

// With several jobs on one file system, the jobs that failed first have removed their partials by
// the time a later one looks: the room is measured against the whole result this job needed.
bool FileJob::ranOutOfSpace(const ToolResult& result) const
{
    const QString folder = GetFolderPart(m_target);
    return HasNoSpaceLeft(folder) ||
           (isWriteFailure(soxFailLines(result.diagnostics, m_tools.sox)) &&
            LacksRoomFor(folder, expectedResultBytes()));
}

// The result's size at the rate SoX encodes at; from the source's size when its length is unknown.
qint64 FileJob::expectedResultBytes() const
{
    const double factor = m_task.speedPercent / 100.0;
    if (const std::optional<qint64> sourceMs = AudioLengthMs(m_task.source))
        return qint64(double(m_kbps) * 1000 / 8 * (double(*sourceMs) / 1000) / factor);
    return qint64(double(QFileInfo(m_task.source).size()) / factor);
}

QString FileJob::putInPlace()
{
    // Compared as output planning compares paths: by what they name, however they are spelt.
    const bool inPlace = IdentifyFile(m_target).sameFileAs(IdentifyFile(m_task.source));
    ::chmod(QFile::encodeName(m_partial).constData(), resultMode(m_task.source, inPlace));
    // The result is on the disk before it takes the place of anything.
    if (const QString error = m_sync(m_partial); !error.isEmpty()) {
        const QString folder = GetFolderPart(m_target);
        return HasNoSpaceLeft(folder)
                   ? NoSpaceReason(folder)
                   : QStringLiteral("The result could not be written: %1").arg(error);
    }
    if (const QString error = ReplaceFile(m_partial, m_target); !error.isEmpty())
        return QStringLiteral("The result could not be saved as \"%1\": %2")
            .arg(m_task.output, error);
    m_sync(GetFolderPart(m_target));
    return {};
}

void FileJob::fail(const QString& reason)
{
    FileOutcome outcome = m_outcome;
    outcome.result = FileOutcome::Result::Failed;
    outcome.reason = reason;
    outcome.tagProblem.clear();
    outcome.bitrateGuessed = false;
    end(outcome);
}

void FileJob::end(const FileOutcome& outcome)
{
    if (m_ended)
        return;
    m_ended = true;
    removePartial();
    emit finished(outcome);
}

void FileJob::removePartial()
{
    if (!m_partial.isEmpty())
        KillFile(m_partial);
    m_partial.clear();
    // Only once the name is gone, so that no clean-up sees the partial unowned.
    m_partialLock.release();
}
