#pragma once

#include "engine/choices/ConversionChoices.h"
#include "engine/loudness/BookLoudness.h"
#include "engine/run/FileJob.h"
#include "engine/run/RunPlan.h"
#include "engine/tools/ToolDeployment.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FileListModel;

// A file converted without all of its source's tags, and why.
struct UntaggedFile {
    QString source;
    QString problem;
};

// A file converted at another rate than the one asked for (the chosen, its own, or the usual one
// when its own could not be read), as its MP3 cannot have that rate.
struct RateChangedFile {
    QString source;
    bool guessed = false; // its own rate could not be read
    RateChange change;
};

// How a run ended.
struct RunOutcome {
    bool stopped = false;         // ended by stop() before every file was done
    int listed = 0;               // files the run set out to convert
    int converted = 0;            // files whose result is in place
    int skipped = 0;              // files left alone: their results were there already
    QList<FileFailure> failures;  // in list order
    QList<UntaggedFile> untagged; // converted without their tags
    QStringList guessedRate;      // converted at the usual rate: their own could not be read
    QList<RateChangedFile> changedRate;
    QStringList partialsLeft; // unfinished results that could not be removed
    qint64 pausesSavedMs = 0; // how much shorter the results are for their shortened pauses
    // The failure that ended the run before every file was tried: no file could be converted.
    std::optional<FileFailure> abortedBy;
};

// How far a run has got: files begun of all, and the audio of the files ended (converted, failed or
// left alone) of all the audio, in ms as the run saw it when it began (lengths the list knows, else
// guesses from file sizes), less the pauses found to be cut out of it since.
struct RunProgress {
    int started = 0;
    int count = 0;
    qint64 audioDoneMs = 0;
    qint64 audioTotalMs = 0;
};

// "Start Converting": converts every file of the list with the speed, bit rate and save option
// read at the moment each file begins. Files begin several at a time (up to the job limit the
// choices give), the longest first when there are several jobs, else in list order; results are
// named and numbered in list order all the same (RunPlan). The event loop goes on meanwhile. The
// run tells what happens as it happens, through its signals; it shows nothing itself.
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

    // Ends a run at once: the running tools are ended and their unfinished outputs removed,
    // finished results are kept and no further file begins. finished() follows with stopped set.
    void stop();

signals:
    void busyChanged(bool busy);
    // The run cannot start, and why.
    void refused(StartProblem problem);
    // The tools are ready and the first count rows of the list wait for their turn.
    void began(int count);
    void progressed(const RunProgress& progress);
    // A file (a row of the list) has begun or ended.
    void fileStarted(int row);
    void fileFinished(int row, const FileOutcome& outcome, const QString& output);
    // The file (a row) whose tools began last waits for one of them; no other file's waits are
    // told.
    void waiting(int row, const FileWait& wait);
    // The run has ended; emitted after every refused start as well, with nothing listed.
    void finished(const RunOutcome& outcome);
    // Something failed where nothing was expected to (deploying or removing the tools, a file's
    // bit-rate probe); the run goes on, or ends when it cannot.
    void unexpectedFailure(const UnexpectedFailure& failure);

private:
    // What the run knows of one row.
    struct Row {
        qint64 audioMs = 0;
        std::unique_ptr<FileJob> job; // while its file converts
        FileTask task;
        std::optional<FileOutcome> outcome; // once its file has ended
        bool measuring = false;             // its job waits for its book's loudness
    };

    bool checkStart();
    void scheduleFill();
    void fill();
    bool startFile(int row);
    void startJob(int row, const FileTask& task);
    void pausesFound(int row, qint64 removedMs);
    void awaitLoudness(int row, const FileTask& task);
    void bookMeasured(const QList<int>& rows);
    void stopMeasuring();
    void endFile(int row, const FileOutcome& outcome, const QString& output);
    void onJobDone(int row, const FileOutcome& outcome);
    void finishRun();
    void endRun();
    void collectOutcome();
    void emitProgress();

    FileListModel& m_list;
    std::function<ConversionChoices()> m_choices;

    bool m_converting = false;
    bool m_stopping = false;
    bool m_fillScheduled = false;
    DeployedTools m_tools;
    int m_jobLimit = 1;
    std::unique_ptr<RunPlan> m_plan;
    // The measuring pass, for files converted to a loudness target.
    std::unique_ptr<BookLoudness> m_loudness;
    std::vector<Row> m_rows; // the rows the run converts
    QList<int> m_startOrder; // rows in the order their files begin
    qsizetype m_nextStart = 0;
    int m_running = 0;
    std::optional<int> m_latest; // the row that began last, while its job runs
    RunProgress m_progress;
    RunOutcome m_outcome;
};
