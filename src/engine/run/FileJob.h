#pragma once

#include "engine/audio/AudioLength.h"
#include "engine/choices/ConversionChoices.h"
#include "engine/choices/Mp3BitRates.h"
#include "engine/loudness/Loudness.h"
#include "engine/platform/DiskSpace.h"
#include "engine/platform/FolderHandle.h"
#include "engine/platform/StalePartials.h"
#include "engine/tags/Mp3Tags.h"
#include "engine/tags/OtherFormatTags.h"
#include "engine/tools/BitrateProbe.h"
#include "engine/tools/ConversionChain.h"
#include "engine/tools/FileFailure.h"
#include "engine/tools/PauseAnalysis.h"
#include "engine/tools/ToolDeployment.h"
#include "engine/tools/ToolFailures.h"
#include "engine/tools/ToolRun.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

// One file of a run.
struct FileTask {
    QString source;
    QString output; // where the result is to stand; may be the source itself
    BitRate kbps;   // empty: encode at the source's own rate
    OutputFormat format = OutputFormat::Mp3;
    int speedPercent = 100;
    bool keepPitch = false;
    bool shortenPauses = false; // the source's long pauses are cut to part of their length
    // "Keep sub-folders": the folders at the end of the output's folder that the run made below
    // the chosen folder ("B/cd2"). No result is written through a link that takes their place.
    QString keptFolders;
    // The loudness the result is brought to, and what the measuring pass found for the source's
    // book (none: it could not be measured).
    LoudnessTarget loudness;
    std::optional<MeasuredLoudness> measured;
    // FFmpeg's description of the source as the measuring pass decoded it: the probe reads the
    // rate from it instead of running FFmpeg again. Empty: the probe runs.
    QString description;
};

struct FileOutcome {
    enum class Result { Converted, Failed, Stopped };
    Result result = Result::Converted;
    FileFailure failure; // why the file was not converted, when it failed
    QString tagProblem;  // converted, but without the source's tags: why
    bool bitrateGuessed =
        false; // converted at the usual rate: the source's own rate could not be read
    // Converted at another rate than the chosen (or the source's own, or the usual) one: its MP3
    // cannot be made at that rate.
    std::optional<RateChange> rateChange;
    // Left alone: its result was there already.
    bool alreadyConverted = false;
    // Left alone as a result itself, made at this speed in percent.
    std::optional<int> madeAtPercent;
    // Left alone as the repeat of this row's source, which that row converts in place.
    std::optional<int> duplicateOf;
    // Converted: the playing time of the source's audio and of the result, counted in frames.
    std::optional<qint64> sourceMs;
    std::optional<qint64> resultMs;
    // Converted: how much shorter the result is for its shortened pauses.
    qint64 pausesSavedMs = 0;
    // The unfinished result, when it could not be removed (its folder became read-only): the
    // user is told to delete it.
    QString partialLeft;
    // Converted to a loudness target: the loudness before and after.
    std::optional<LoudnessChange> loudness;
};

// How long a file's tool has been waited for in one of its steps.
struct FileWait {
    enum class Step { Probing, Converting };
    Step step = Step::Probing;
    int ticks = 0;      // 100 ms ticks since the tool started
    bool ended = false; // the tool has ended
};

// What a file was at one moment: which file, its size and its modification time.
struct FileState {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileState&) const = default;
};

// The state of the file path names (through links); none when it cannot be examined.
std::optional<FileState> FileStateOf(const QString& path);

// Converts one file: finds the bit rate (the chosen one, else the source's own, as near as its MP3
// can be made at it), lets SoX write the result under a hidden temporary name beside the output
// (locked as this run's own while it is written) in the output's folder, held open from then on,
// checks that the result is
// complete (SoX said no "FAIL", the source did not change meanwhile, and the result's length is
// the source's length, read from the audio frames, less the pauses' cuts, divided by the speed
// factor), gives it the source's tags, writes it through to the disk, and only then puts it in
// place in one step. With its pauses to be shortened, the source is first decoded once to find
// them (PauseAnalysis), and the cuts go first in SoX's effects.
// SoX reads an MP3 itself; any other source is decoded by FFmpeg into SoX through a pipe, and
// then FFmpeg must have decoded all of it without a complaint and as much as the source says it
// holds (CutShortFailure), the source's length is what FFmpeg decoded, and the tags are made from
// the source's own kind of tags. The tags end with a record of the choices and the source's
// length (ConversionRecord).
// An M4B or Opus result is encoded by FFmpeg from the WAV SoX writes to it through a pipe (SoX
// still makes the speed), after a short FFmpeg pass has read the source's chapters: they go to
// the encoder in the result's times, and the tags, the cover and the record are written
// afterwards (CopyBookTags). An encoder that fails fails the file with its own words.
// Nothing at the output path (the source itself, in place) changes otherwise, and no unfinished
// file is left behind. The result replaces only what stood at the output path as the job began, or
// the source's own result that the same run put there meanwhile: any other file that takes the
// name meanwhile is kept and the job fails, and so it does when the output's folder is no longer
// the one held open (renamed, or a link put in its place). Driven by the tools' signals; ends with
// finished().
class FileJob : public QObject {
    Q_OBJECT
public:
    FileJob(const FileTask& task, const DeployedTools& tools, QObject* parent = nullptr);
    ~FileJob() override;

    void start();

    // Ends the running tool and removes the unfinished result; finished() follows.
    void stop();

    // Writes a file's or a folder's data through to the disk: empty on success, else why not.
    // SyncToDisk unless a test puts another in before start().
    using DiskSync = std::function<QString(const QString&)>;
    void setDiskSync(DiskSync sync) { m_sync = std::move(sync); }

    // Tells whether the entry that took the output's name meanwhile is this source's own result,
    // put there by the same run (a source converted twice at once): that one may be replaced.
    using OwnResult = std::function<bool(const EntryIdentity&)>;
    void setOwnResult(OwnResult own) { m_ownResult = std::move(own); }

signals:
    // How long the job's tools have been waited for, as they run.
    void waiting(const FileWait& wait);
    void finished(const FileOutcome& outcome);
    // The source's pauses were found: converting it takes removedMs of its audio out.
    void pausesFound(qint64 removedMs);
    // Its bit-rate probe met something unexpected; the job goes on.
    void unexpectedFailure(const UnexpectedFailure& failure);

private:
    void probed(std::optional<int> probedKbps, int sampleRate);
    void convert(std::optional<int> probedKbps, int sampleRate);
    int encodedKbps(std::optional<int> probedKbps, int sampleRate);
    void readChapters();
    void chaptersRead(const ToolResult& result);
    void startTools();
    std::optional<FileFailure> makePrivateFile(const QString& pattern, QString& path,
                                               PartialLock& lock) const;
    ToolResult soxResult(const ToolResult& result) const;
    std::optional<FileFailure> decodingProblem(const ToolResult& sox) const;
    std::optional<FileFailure> encodingProblem(const ToolResult& result,
                                               const ToolResult& sox) const;
    std::optional<AudioFrames> sourceFrames() const;
    TagCopyResult copyTags(std::optional<qint64> resultMs) const;
    void finishResult(const ToolResult& result);
    std::optional<FileFailure> checkResult(const ToolResult& result);
    FileFailure toolFailure(const ToolResult& result, bool failed) const;
    std::optional<FileFailure> lostPartial() const;
    bool ranOutOfSpace(const ToolResult& result) const;
    qint64 expectedResultBytes() const;
    std::optional<FileFailure> makePartial();
    QString namedFolder() const;
    QString shownPartial() const;
    std::optional<FileFailure> putInPlace();
    // A failure of the output's folder: path names it.
    FileFailure folderFailure(FileFailure::Kind kind) const;
    void fail(FileFailure failure);
    void end(const FileOutcome& outcome);
    QString removePartial();
    void removeMetadata();

    FileTask m_task;
    DeployedTools m_tools;
    std::unique_ptr<BitrateProbe> m_probe;
    std::unique_ptr<PauseAnalysis> m_pauses;
    std::unique_ptr<ToolRun> m_sox;
    std::unique_ptr<ToolRun> m_chapterRun; // FFmpeg reading the source's chapters
    ConversionChain m_chain;
    QString m_target;       // the output as an absolute path
    QString m_partial;      // SoX's result until it is put in place, reached through m_folder
    bool m_decoded = false; // FFmpeg decodes the source for SoX
    bool m_encoded = false; // FFmpeg encodes what SoX makes
    QString m_chapters;     // the source's chapters, then the result's, as FFmpeg's text
    PartialLock m_chaptersLock;
    QString m_chapterProblem;              // why the result goes without the source's chapters
    QList<SourceChapter> m_resultChapters; // the source's chapters in the result's times
    QString m_metadata;                    // where FFmpeg writes the source's metadata and chapters
    PartialLock m_metadataLock;            // as the partial's, for the metadata
    PartialLock m_partialLock;
    DiskSync m_sync = SyncToDisk;
    std::optional<FileState> m_sourceBefore; // the source as SoX began to read it
    int m_kbps = 0;                          // the rate SoX encodes at
    PauseCuts m_cuts;                        // taken out of the source's pauses
    FileOutcome m_outcome;
    bool m_stopping = false;
    bool m_ended = false;

    // The output's folder, held open from the partial's making on; the partial's name in it; and
    // what stood at the output's name then, which alone the result may replace.
    FolderHandle m_folder;
    QByteArray m_partialName;
    std::optional<EntryIdentity> m_targetBefore;
    OwnResult m_ownResult;
};
