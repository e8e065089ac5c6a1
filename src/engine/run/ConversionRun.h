#pragma once

#include "engine/choices/ConversionChoices.h"
#include "engine/run/FileJob.h"
#include "engine/run/OutputPath.h"
#include "engine/run/RunReport.h"
#include "engine/tools/ToolDeployment.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class FileListModel;

// How a run ended.
struct RunOutcome {
    bool stopped = false;        // ended by stop() before every file was done
    int listed = 0;              // files the run set out to convert
    int converted = 0;           // files whose result is in place
    int skipped = 0;             // files left alone: their results were there already
    QList<FileFailure> failures; // in list order
    QList<ReportEntry> untagged; // converted without their tags, and why
    QStringList guessedRate;     // converted at 128 kbps: their own rate could not be read
    // Converted at another rate than the one asked for (the chosen, their own, or 128 kbps when
    // theirs could not be read), as their MP3s cannot have it; each with its EncodedRateSentence.
    QList<ReportEntry> changedRate;
    QStringList partialsLeft; // unfinished results that could not be removed
    // The failure that ended the run before every file was tried: no file could be converted.
    std::optional<FileFailure> abortedBy;
};

// "Start Converting": converts every file of the list with the speed, bit rate and save option
// read at the moment each file begins. Files begin several at a time (up to the job limit the
// choices give), the longest first when there are several jobs, else in list order; results are
// named and numbered in list order all the same. The event loop goes on meanwhile. What it is
// doing is told through signals, for a window's progress bar and pointer or for a console.
class ConversionRun : public QObject {
    Q_OBJECT
public:
    ConversionRun(FileListModel& list, std::function<ConversionChoices()> choices,
                  QObject* parent = nullptr);
    ~ConversionRun() override;

    // Starts a run unless one is under way; a list or choices that cannot be converted are
    // refused through refused(), and finished() follows without a run.
    void start();
    bool isConverting() const { return m_converting; }

    // The audio of the run's files in ms, as the run saw it when it began (lengths the list knows,
    // else guesses from file sizes): all of it, and that of one row.
    qint64 totalAudioMs() const;
    qint64 audioMs(int row) const;

    // Ends a run at once: the running tools are ended and their unfinished outputs removed,
    // finished results are kept and no further file begins. finished() follows with stopped set.
    void stop();

signals:
    // The progress caption; empty when the run is idle again.
    void captionChanged(const QString& caption);
    void valueChanged(double value);
    void busyChanged(bool busy);
    // The run cannot start, and why.
    void refused(StartProblem problem);
    // A file (a row of the list) has begun or ended.
    void fileStarted(int row);
    void fileFinished(int row, const FileOutcome& outcome, const QString& output);
    // The run has ended; emitted after every refused start as well, with nothing listed.
    void finished(const RunOutcome& outcome);
    // Something failed where nothing was expected to (deploying or removing the tools, a file's
    // bit-rate probe); the run goes on, or ends when it cannot.
    void unexpectedFailure(const UnexpectedFailure& failure);

private:
    struct PlannedOutput {
        QString source;
        QString wanted; // the output path the choices gave
        QString output; // where the result goes, reserved for it
    };

    bool checkStart();
    void noteListedSources();
    bool planOutputs();
    QString placeOutput(int row, const QString& source, const ConversionChoices& choices);
    void dropPlannedOutput(int row);
    void scheduleFill();
    void fill();
    bool startFile(int row);
    std::optional<FileFailure> makeSubFolders(const QString& source,
                                              const ConversionChoices& choices) const;
    QString keptFolders(const QString& source, const ConversionChoices& choices) const;
    void skipDuplicate(int row, int firstRow);
    QString convertedResult(const QString& source, const QString& output,
                            const ConversionChoices& choices);
    void skipConverted(int row, const QString& output,
                       std::optional<int> madeAtPercent = std::nullopt);
    void failUnstarted(int row, const FileFailure& failure);
    void showFailure(int row, const FileFailure& failure);
    void onFileDone(int row, const QString& source, const QString& output,
                    const FileOutcome& outcome);
    void removeStalePartialsIn(const QString& output);
    void showFinalStates();
    void finishRun();
    void endRun();
    void setProgress(double value, const QString& caption);

    FileListModel& m_list;
    std::function<ConversionChoices()> m_choices;

    bool m_converting = false;
    bool m_stopping = false;
    bool m_fillScheduled = false;
    DeployedTools m_tools;
    int m_jobLimit = 1;
    int m_count = 0;
    QList<qint64> m_audioMs; // by row
    QList<int> m_startOrder; // rows in the order their files begin
    qsizetype m_nextStart = 0;
    int m_started = 0;
    int m_listedRows = 0;  // rows whose sources the planner knows
    int m_plannedRows = 0; // rows whose outputs are planned ahead, in list order
    QString m_output;      // the last output path planned, kept when no save option is chosen
    std::map<int, PlannedOutput> m_plannedOutputs; // by row, for files not begun yet
    QString m_sourceRoot; // the deepest folder that holds every source of the run
    std::unique_ptr<OutputPlanner> m_planner;
    std::map<int, std::unique_ptr<FileJob>> m_jobs; // running jobs by row
    FileJob* m_latest = nullptr;                    // the job that began last
    std::map<int, FileFailure> m_failures;          // by row, so they read in list order
    std::map<int, ReportEntry> m_untagged;
    std::map<int, QString> m_guessedRate;
    std::map<int, ReportEntry> m_changedRate;
    std::map<int, QString> m_partialsLeft;
    QSet<QString> m_cleanedFolders;    // output folders rid of this program's stale partials
    QHash<QString, int> m_inPlaceRows; // the row converting each source in place
    std::map<int, int> m_duplicateOf;  // rows skipped as a repeat of another
    QSet<int> m_convertedRows;
    // The results this run put in place, by the output's entry: a source converted twice at once
    // replaces its own result, which took the name while the second conversion ran.
    struct PlacedResult {
        FileIdentity source;
        FileIdentity result;
    };
    QHash<QString, PlacedResult> m_placedResults;
    RunOutcome m_outcome;
};
