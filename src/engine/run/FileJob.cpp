#include "engine/run/FileJob.h"

#include "engine/audio/AudioLength.h"
#include "engine/audio/SourceEnding.h"
#include "engine/audio/UnreadableSource.h"
#include "engine/platform/AudioFileNames.h"
#include "engine/platform/DiskSpace.h"
#include "engine/platform/FileNames.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/Paths.h"
#include "engine/platform/ReplaceFile.h"
#include "engine/run/OutputPath.h"
#include "engine/run/SubFolders.h"
#include "engine/tags/BookTags.h"
#include "engine/tags/Mp3Tags.h"
#include "engine/tags/OtherFormatTags.h"
#include "engine/tools/CommandLine.h"
#include "engine/tools/ConversionChain.h"
#include "engine/tools/DecoderReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <variant>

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

FileJob::FileJob(const FileTask& task, const DeployedTools& tools, QObject* parent)
    : QObject(parent), m_task(task), m_tools(tools), m_probe(std::make_unique<BitrateProbe>(tools)),
      m_pauses(std::make_unique<PauseAnalysis>(tools)), m_sox(std::make_unique<ToolRun>()),
      m_chapterRun(std::make_unique<ToolRun>()), m_decoded(!SoxReadsDirectly(task.source)),
      m_encoded(task.format != OutputFormat::Mp3)
{
    using Step = FileWait::Step;
    const auto forwardWaits = [this](auto* tool, Step step) {
        using Tool = std::remove_pointer_t<decltype(tool)>;
        connect(tool, &Tool::waiting, this, [this, step](int ticks) {
            emit waiting({step, ticks});
        });
        connect(tool, &Tool::waitEnded, this, [this, step] { emit waiting({step, 0, true}); });
    };
    forwardWaits(m_probe.get(), Step::Probing);
    connect(m_probe.get(), &BitrateProbe::found, this, &FileJob::probed);
    connect(m_probe.get(), &BitrateProbe::unexpectedFailure, this, &FileJob::unexpectedFailure);
    forwardWaits(m_sox.get(), Step::Converting);
    connect(m_sox.get(), &ToolRun::finished, this, &FileJob::finishResult);
    // Reading the chapters is a short look at the source, as the probe is.
    forwardWaits(m_chapterRun.get(), Step::Probing);
    connect(m_chapterRun.get(), &ToolRun::finished, this, &FileJob::chaptersRead);
}

FileJob::~FileJob()
{
    // The tools end first, so that nothing can write the partial result after it is removed.
    m_sox.reset();
    m_chapterRun.reset();
    m_pauses.reset();
    m_probe.reset();
    removePartial();
    removeMetadata();
}

void FileJob::start()
{
    if (const std::optional<FileFailure> problem = SourceProblem(m_task.source))
        return fail(*problem);
    // A chosen rate needs the probe too: the sample rate decides which rates the MP3 can have.
    if (!m_task.description.isEmpty())
        return m_probe->readDescription(m_task.source, m_task.description);
    m_probe->probeFile(m_task.source);
}

void FileJob::stop()
{
    m_stopping = true;
    if (m_sox->isRunning())
        m_sox->stop();
    else if (m_chapterRun->isRunning())
        m_chapterRun->stop();
    else if (m_pauses->isRunning())
        m_pauses->stop();
    else if (m_probe->isRunning())
        m_probe->stop();
    // Otherwise the step under way sees the flag when its answer comes.
}

// With pauses to shorten, the source is read once more first to find them.
void FileJob::probed(std::optional<int> probedKbps, int sampleRate)
{
    if (!m_task.shortenPauses || m_stopping)
        return convert(probedKbps, sampleRate);
    connect(m_pauses.get(), &PauseAnalysis::found, this, [=, this](const PauseCuts& cuts) {
        m_cuts = cuts;
        if (!cuts.isEmpty())
            emit pausesFound(cuts.removedMs());
        convert(probedKbps, sampleRate);
    });
    m_pauses->analyse(m_task.source);
}

void FileJob::convert(std::optional<int> probedKbps, int sampleRate)
{
    if (m_stopping)
        return end(stoppedOutcome());
    if (m_task.speedPercent <= 0)
        return fail(FileFailure{FileFailure::Kind::ZeroSpeed});
    if (m_task.output.isEmpty())
        return fail(FileFailure{FileFailure::Kind::NoSaveOption});

    m_target = ToolFileArgument(m_task.output);
    if (std::optional<FileFailure> problem = makePartial())
        return fail(*problem);

    m_kbps = encodedKbps(probedKbps, sampleRate);
    m_chain = ChainFor(m_task.source, m_task.speedPercent, m_task.keepPitch, m_kbps, m_task.format,
                       ChainOutput{m_partial, m_task.output});
    CutPauses(m_chain, m_cuts);
    if (m_task.loudness) {
        m_outcome.loudness = LoudnessChange{std::nullopt, *m_task.loudness};
        if (m_task.measured) {
            // After the speed change, so that its level is the one the listener hears.
            m_chain.effects.append(GainFor(*m_task.measured, *m_task.loudness));
            m_outcome.loudness->before = m_task.measured->lufs;
        }
    }
    m_sourceBefore = FileStateOf(m_task.source);
    if (m_encoded)
        return readChapters();
    startTools();
}

// The rate SoX is told to encode at; a rate other than the one wanted is noted for the user.
int FileJob::encodedKbps(std::optional<int> probedKbps, int sampleRate)
{
    // A source whose own rate could not be read (a damaged file's description, nothing at all)
    // gives the usual rate, and the user is told.
    m_outcome.bitrateGuessed = !m_task.kbps && !probedKbps;
    const int wanted = m_task.kbps.value_or(probedKbps.value_or(UsualKbps));
    // FFmpeg's encoders take every rate of the list at any sample rate; a source's own rate
    // beyond the list's highest (lossless audio) is encoded at that.
    if (m_encoded)
        return std::min(wanted, FixedBitRates().front());
    // Without a sample rate SoX is left to make what it can of the wanted rate.
    if (sampleRate <= 0)
        return wanted;
    const int kbps = EncodableKbps(wanted, sampleRate);
    if (kbps != wanted)
        m_outcome.rateChange = RateChange{wanted, kbps, Mp3SampleRate(sampleRate)};
    return kbps;
}

// Opens the output's folder, notes what stands at the output's name, and makes the partial result
// there, locked as this run's own.
std::optional<FileFailure> FileJob::makePartial()
{
    std::variant<FolderHandle, FileFailure> opened =
        OpenSubFolders(namedFolder(), m_task.keptFolders, false);
    if (const FileFailure* failure = std::get_if<FileFailure>(&opened))
        return *failure;
    m_folder = std::move(std::get<FolderHandle>(opened));
    m_targetBefore = m_folder.entry(QFile::encodeName(GetFileNamePart(m_target)));
    const NewPartial partial = MakePartial(m_folder.descriptor());
    if (partial.descriptor < 0) {
        FileFailure failure = folderFailure(FileFailure::Kind::FolderNotWritable);
        failure.toolMessage = qt_error_string(errno);
        return failure;
    }
    m_partialName = partial.name;
    // SoX opens its output by name: named through the held folder, the partial is written there
    // even when a link takes the folder's place meanwhile. Where the system shows no such path,
    // the folder's own path serves, and the checks before the rename still keep a result that
    // went elsewhere from being put in place.
    const QString through = m_folder.handlePath();
    m_partial = (through.isEmpty() ? GetFolderPart(m_target) : through + QLatin1Char('/')) +
                QFile::decodeName(m_partialName);
    // Another run's clean-up leaves a locked partial alone; where the file system cannot lock,
    // the conversion goes on all the same.
    m_partialLock.hold(partial.descriptor);
    ::close(partial.descriptor);
    return std::nullopt;
}

// The output's folder without the kept sub-folders at its end: the folder the user chose, where
// links are followed.
QString FileJob::namedFolder() const
{
    const QString folder = GetFolderPart(m_target);
    const QString kept = QLatin1Char('/') + m_task.keptFolders + QLatin1Char('/');
    if (m_task.keptFolders.isEmpty() || !folder.endsWith(kept))
        return folder;
    return folder.chopped(kept.size() - 1);
}

// The partial as the user knows it: by its name in the output's folder.
QString FileJob::shownPartial() const
{
    return GetFolderPart(m_target) + QFile::decodeName(m_partialName);
}

// A file of this job's own in the tools' private folder, where nobody else can plant or read it,
// locked as the partial is.
std::optional<FileFailure> FileJob::makePrivateFile(const QString& pattern, QString& path,
                                                    PartialLock& lock) const
{
    QTemporaryFile file(QDir(m_tools.folder).filePath(pattern));
    if (!file.open()) {
        FileFailure failure{FileFailure::Kind::FolderNotWritable};
        failure.path = m_tools.folder;
        failure.toolMessage = file.errorString();
        return failure;
    }
    file.setAutoRemove(false);
    path = file.fileName();
    lock.hold(file.handle());
    return std::nullopt;
}

void FileJob::readChapters()
{
    if (std::optional<FileFailure> failure =
            makePrivateFile(QStringLiteral("chapters-XXXXXX.txt"), m_chapters, m_chaptersLock))
        return fail(*failure);
    ToolCommand command;
    command.program = m_tools.ffmpeg;
    command.arguments = ChaptersReadArguments(m_task.source, m_chapters);
    command.displayText = ChaptersReadCommandLine(m_tools.ffmpeg, m_task.source);
    m_chapterRun->start(command);
}

// The chapters go to the encoder in the result's times, ending by its end as the source's length
// foretells it; a source whose chapters cannot be read is converted without them.
void FileJob::chaptersRead(const ToolResult& result)
{
    if (m_stopping)
        return end(stoppedOutcome());
    if (result.ending == ToolResult::Ending::NotStarted) {
        FileFailure failure{FileFailure::Kind::DecoderNotStarted};
        failure.toolMessage = result.diagnostics;
        return fail(failure);
    }
    QFile file(m_chapters);
    QList<SourceChapter> chapters;
    if (!result.succeeded())
        m_chapterProblem = QStringLiteral("The source's chapters could not be read: ") +
                           result.diagnostics.trimmed().section(QLatin1Char('\n'), -1);
    else if (file.open(QIODevice::ReadOnly))
        chapters = ReadFfmetadataChapters(QString::fromUtf8(file.readAll()));
    file.close();
    if (!chapters.isEmpty()) {
        const TimeMap times(m_task.speedPercent / 100.0, m_cuts);
        const std::optional<qint64> sourceMs =
            m_decoded ? ListedLengthMs(m_task.source) : AudioLengthMs(m_task.source);
        const std::optional<qint64> resultMs =
            sourceMs ? std::optional(qint64(double(*sourceMs - m_cuts.removedMs()) / times.factor))
                     : std::nullopt;
        m_resultChapters = ResultChapters(chapters, times, resultMs);
    }
    // An Opus file's chapters are written with its tags.
    if (!m_resultChapters.isEmpty() && m_task.format == OutputFormat::M4b) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(ChaptersText(m_resultChapters).toUtf8()) < 0 || !file.flush())
            m_chapterProblem =
                QStringLiteral("The chapters could not be written: ") + file.errorString();
        else
            std::get<FfmpegEncoder>(m_chain.encoder).chaptersFile = m_chapters;
    }
    startTools();
}

// SoX alone; or FFmpeg decoding into SoX; and FFmpeg encoding what SoX makes.
void FileJob::startTools()
{
    QList<ToolCommand> feeders;
    if (m_chain.decoder) {
        if (std::optional<FileFailure> failure =
                makePrivateFile(QStringLiteral("meta-XXXXXX.txt"), m_metadata, m_metadataLock))
            return fail(*failure);
        m_chain.decoder->metadataFile = m_metadata;
        ToolCommand decoder;
        decoder.program = m_tools.ffmpeg;
        decoder.arguments = m_chain.decoderArguments();
        decoder.displayText = m_chain.decoderCommandLine(m_tools.ffmpeg);
        feeders.append(decoder);
    }
    ToolCommand sox;
    sox.program = m_tools.sox;
    sox.arguments = m_chain.soxArguments();
    sox.displayText = m_chain.soxCommandLine(m_tools.sox);
    if (m_encoded) {
        feeders.append(sox);
        ToolCommand encoder;
        encoder.program = m_tools.ffmpeg;
        encoder.arguments = m_chain.encoderArguments();
        encoder.displayText = m_chain.encoderCommandLine(m_tools.ffmpeg);
        return m_sox->startPipe(feeders, encoder);
    }
    if (feeders.isEmpty())
        return m_sox->start(sox);
    m_sox->startPipe(feeders, sox);
}

// How SoX ended: the run's own tool, or the feeder before FFmpeg's encoder.
ToolResult FileJob::soxResult(const ToolResult& result) const
{
    return m_encoded ? m_sox->feederResult(m_decoded ? 1 : 0) : result;
}

// Why the decoding failed the file; none for a source SoX read itself.
std::optional<FileFailure> FileJob::decodingProblem(const ToolResult& sox) const
{
    if (!m_decoded)
        return std::nullopt;
    return FedDecodingFailure(m_sox->feederResult(), sox, m_tools.sox,
                              ToolFileArgument(m_task.source));
}

// Why the encoder failed the file. SoX's own failure (an exit with its complaint) says more than
// the encoder's complaint about the input it lost, and a full disk or a vanished partial more than
// either.
std::optional<FileFailure> FileJob::encodingProblem(const ToolResult& result,
                                                    const ToolResult& sox) const
{
    if (!m_encoded || result.succeeded())
        return std::nullopt;
    // SoX that ended by a signal lost its reader: the encoder's end is the cause.
    if (sox.ending == ToolResult::Ending::Exited && SoxFailed(sox, m_tools.sox))
        return std::nullopt;
    if (result.ending != ToolResult::Ending::NotStarted) {
        if (const std::optional<FileFailure> lost = lostPartial())
            return lost;
        if (HasNoSpaceLeft(GetFolderPart(m_target)))
            return folderFailure(FileFailure::Kind::NoSpace);
    }
    FileFailure failure = EncoderFailure(result);
    failure.toolMessage.replace(m_partial, shownPartial());
    return failure;
}

// The audio the source holds: what FFmpeg decoded of it, or its MPEG frames.
std::optional<AudioFrames> FileJob::sourceFrames() const
{
    if (!m_decoded)
        return ReadAudioFrames(m_task.source);
    const std::optional<qint64> ms = ReadDecoderReport(m_sox->feederResult().diagnostics).decodedMs;
    return ms ? std::optional(AudioFrames{*ms, 0, 0}) : std::nullopt;
}

TagCopyResult FileJob::copyTags(std::optional<qint64> resultMs) const
{
    // Keeping the pitch changes the times as much as the speed effect does.
    const TimeMap times(m_task.speedPercent / 100.0, m_cuts);
    // A later run knows the result by it; without the source's length none could be checked.
    std::optional<ConversionRecord> record;
    if (m_outcome.sourceMs)
        record = ConversionRecord{m_task.speedPercent,
                                  m_task.keepPitch,
                                  m_task.kbps,
                                  *m_outcome.sourceMs,
                                  m_task.shortenPauses ? std::optional(m_cuts.removedMs())
                                                       : std::nullopt,
                                  m_task.loudness};
    if (m_encoded) {
        TagCopyResult copied =
            CopyBookTags(m_task.source, m_partial, m_task.format, m_resultChapters, record);
        if (!m_chapterProblem.isEmpty())
            copied.problem = copied.problem.isEmpty()
                                 ? m_chapterProblem
                                 : m_chapterProblem + QStringLiteral("; ") + copied.problem;
        return copied;
    }
    if (!m_decoded)
        return CopyTags(m_task.source, m_partial, resultMs, times, record);
    QFile metadata(m_metadata);
    const QList<SourceChapter> chapters =
        metadata.open(QIODevice::ReadOnly)
            ? ReadFfmetadataChapters(QString::fromUtf8(metadata.readAll()))
            : QList<SourceChapter>();
    return CopyOtherFormatTags(m_task.source, m_partial, chapters, resultMs, times, record);
}

void FileJob::finishResult(const ToolResult& result)
{
    if (m_stopping)
        return end(stoppedOutcome());
    const ToolResult sox = soxResult(result);
    if (std::optional<FileFailure> decoding = decodingProblem(sox))
        return fail(*decoding);
    if (std::optional<FileFailure> encoding = encodingProblem(result, sox))
        return fail(*encoding);
    std::optional<FileFailure> problem = checkResult(sox);
    if (!problem)
        problem = putInPlace();
    if (problem)
        return fail(*problem);
    m_partial.clear();
    m_partialLock.release();
    end(m_outcome);
}

std::optional<FileFailure> FileJob::checkResult(const ToolResult& result)
{
    using Kind = FileFailure::Kind;
    // SoX says "FAIL" and still ends with 0 when it could not write all of its result.
    const bool failed = SoxFailed(result, m_tools.sox);
    if (failed || QFileInfo(m_partial).size() <= 0)
        return toolFailure(result, failed);
    // Another run converting the same file in place, or any other writer, changed what SoX read.
    if (FileStateOf(m_task.source) != m_sourceBefore)
        return FileFailure{Kind::SourceChanged};

    // The length SoX made must be what the source's audio frames hold at this speed: SoX stops
    // early without a word on some damaged files.
    const QString folder = GetFolderPart(m_target);
    const std::optional<AudioFrames> made =
        m_encoded ? ReadBookFrames(m_partial, m_task.format) : ReadAudioFrames(m_partial);
    const std::optional<AudioFrames> source = sourceFrames();
    if (m_decoded && !source)
        return FileFailure{Kind::NoDecodedLength};
    if (m_decoded)
        if (std::optional<FileFailure> cut = CutShortFailure(m_task.source, source->ms))
            return cut;
    if (source) {
        // The cuts come out of the source's length before the speed divides it.
        AudioFrames kept = *source;
        kept.ms -= m_cuts.removedMs();
        const std::optional<LengthGap> gap =
            made ? LengthMismatch(*made, kept, m_task.speedPercent / 100.0) : std::nullopt;
        if (!made || gap) {
            if (HasNoSpaceLeft(folder))
                return folderFailure(Kind::NoSpace);
            FileFailure failure{made ? Kind::WrongLength : Kind::ResultWithoutAudio};
            failure.resultMs = gap ? gap->resultMs : 0;
            failure.expectedMs = gap ? gap->expectedMs : 0;
            return failure;
        }
    }
    const std::optional<qint64> resultMs = made ? std::optional(made->ms) : std::nullopt;
    m_outcome.sourceMs = source ? std::optional(source->ms) : std::nullopt;
    m_outcome.resultMs = resultMs;
    m_outcome.pausesSavedMs = std::llround(double(m_cuts.removedMs()) * 100 / m_task.speedPercent);
    m_outcome.tagProblem = copyTags(resultMs).problem;
    return std::nullopt;
}

FileFailure FileJob::toolFailure(const ToolResult& result, bool failed) const
{
    if (result.ending != ToolResult::Ending::NotStarted) {
        if (const std::optional<FileFailure> lost = lostPartial())
            return *lost;
        if (ranOutOfSpace(result))
            return folderFailure(FileFailure::Kind::NoSpace);
    }
    if (!failed)
        return FileFailure{FileFailure::Kind::EmptyResult};
    FileFailure failure = SoxReadFailure(result, m_tools.sox, m_task.source);
    // SoX names its output as it was given.
    failure.toolMessage.replace(m_partial, shownPartial());
    return failure;
}

std::optional<FileFailure> FileJob::lostPartial() const
{
    if (QFileInfo::exists(m_partial))
        return std::nullopt;
    const QString folder = QDir::cleanPath(GetFolderPart(m_target));
    FileFailure failure{FileFailure::Kind::PartialRemoved};
    failure.path = shownPartial();
    if (!FolderExists(folder).value_or(false)) {
        failure.kind = FileFailure::Kind::FolderVanished;
        failure.path = folder;
    }
    return failure;
}

FileFailure FileJob::folderFailure(FileFailure::Kind kind) const
{
    FileFailure failure{kind};
    failure.path = GetFolderPart(m_target);
    return failure;
}

// With several jobs on one file system, the jobs that failed first have removed their partials by
// the time a later one looks: the room is measured against the whole result this job needed.
bool FileJob::ranOutOfSpace(const ToolResult& result) const
{
    const QString folder = GetFolderPart(m_target);
    return HasNoSpaceLeft(folder) ||
           (SoxWriteFailed(result, m_tools.sox) && LacksRoomFor(folder, expectedResultBytes()));
}

// The result's size at the rate SoX encodes at; from the source's size when its length is unknown.
// A decoded source's length is what its headers tell: FFmpeg stopped with SoX and decoded only as
// much as SoX could write.
qint64 FileJob::expectedResultBytes() const
{
    const double factor = m_task.speedPercent / 100.0;
    const std::optional<qint64> sourceMs =
        m_decoded ? ListedLengthMs(m_task.source) : AudioLengthMs(m_task.source);
    if (sourceMs)
        return qint64(double(m_kbps) * 1000 / 8 * (double(*sourceMs) / 1000) / factor);
    return qint64(double(QFileInfo(m_task.source).size()) / factor);
}

std::optional<FileFailure> FileJob::putInPlace()
{
    // Compared as output planning compares paths: by what they name, however they are spelt.
    const bool inPlace = IdentifyFile(m_target).sameFileAs(IdentifyFile(m_task.source));
    const mode_t mode = resultMode(m_task.source, inPlace);
    ::fchmodat(m_folder.descriptor(), m_partialName.constData(), mode, 0);
    // The result is on the disk before it takes the place of anything.
    if (const QString error = m_sync(m_partial); !error.isEmpty()) {
        if (HasNoSpaceLeft(GetFolderPart(m_target)))
            return folderFailure(FileFailure::Kind::NoSpace);
        FileFailure failure{FileFailure::Kind::NotWritten};
        failure.toolMessage = error;
        return failure;
    }
    if (std::optional<FileFailure> moved =
            HeldFolderMoved(m_folder, namedFolder(), m_task.keptFolders))
        return moved;
    const QByteArray name = QFile::encodeName(GetFileNamePart(m_target));
    std::optional<EntryIdentity> replaceable = m_targetBefore;
    if (const std::optional<EntryIdentity> now = m_folder.entry(name);
        now && m_ownResult && m_ownResult(*now))
        replaceable = now;
    const Placing placing = PlaceFile(m_folder, m_partialName, name, replaceable);
    if (placing.result != Placing::Result::Placed) {
        FileFailure failure{placing.result == Placing::Result::NameTaken
                                ? FileFailure::Kind::NameTaken
                                : FileFailure::Kind::NotSaved};
        failure.path = m_task.output;
        failure.toolMessage = placing.error;
        return failure;
    }
    m_partialName.clear();
    m_sync(GetFolderPart(m_partial));
    return std::nullopt;
}

void FileJob::fail(FileFailure failure)
{
    failure.source = m_task.source;
    FileOutcome outcome = m_outcome;
    outcome.result = FileOutcome::Result::Failed;
    outcome.failure = failure;
    outcome.tagProblem.clear();
    outcome.bitrateGuessed = false;
    outcome.rateChange.reset();
    outcome.loudness.reset();
    end(outcome);
}

void FileJob::end(const FileOutcome& outcome)
{
    if (m_ended)
        return;
    m_ended = true;
    FileOutcome ended = outcome;
    ended.partialLeft = removePartial();
    removeMetadata();
    emit finished(ended);
}

// The partial as the user knows it, when it could not be removed.
QString FileJob::removePartial()
{
    QString left;
    if (!m_partialName.isEmpty() &&
        ::unlinkat(m_folder.descriptor(), m_partialName.constData(), 0) != 0 && errno != ENOENT)
        left = shownPartial();
    m_partialName.clear();
    m_partial.clear();
    // Only once the name is gone, so that no clean-up sees the partial unowned.
    m_partialLock.release();
    return left;
}

void FileJob::removeMetadata()
{
    for (auto [path, lock] :
         {std::pair(&m_metadata, &m_metadataLock), std::pair(&m_chapters, &m_chaptersLock)}) {
        if (!path->isEmpty())
            QFile::remove(*path);
        path->clear();
        lock->release();
    }
}
