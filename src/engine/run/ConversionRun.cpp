#include "engine/run/ConversionRun.h"

#include "engine/list/FileListModel.h"
#include "engine/platform/FileNames.h"
#include "engine/platform/StalePartials.h"
#include "engine/platform/UnexpectedFailure.h"
#include "engine/run/StartOrder.h"

#include <algorithm>
#include <numeric>

ConversionRun::ConversionRun(FileListModel& list, std::function<ConversionChoices()> choices,
                             QObject* parent)
    : QObject(parent), m_list(list), m_choices(std::move(choices))
{}

// The jobs end first: each ends its tool and removes its unfinished output.
ConversionRun::~ConversionRun() = default;

void ConversionRun::start()
{
    if (m_converting)
        return;
    m_converting = true;
    m_outcome = {};
    if (!checkStart())
        return endRun();

    emit busyChanged(true);
    if (const auto failure =
            RunStep(ReportingPlace::StartConverting, 110, [&] { m_tools = DeployTools(); })) {
        // Without the tools no file could be converted: one report is enough.
        emit unexpectedFailure(*failure);
        emit busyChanged(false);
        return endRun();
    }
    RemoveStaleCaptures(m_tools.folder, ProcessStartTime());

    const int jobs = m_choices().jobs;
    m_jobLimit = jobs > 0 ? jobs : JobLimit(QString());
    const int count = m_list.count();
    m_outcome.listed = count;
    const QList<qint64> audioMs = AudioWeightsMs(m_list, count);
    m_rows = std::vector<Row>(count);
    for (int row = 0; row < count; ++row)
        m_rows[row].audioMs = audioMs.at(row);
    m_startOrder = StartOrder(audioMs, m_jobLimit);
    // In list order each output is placed as its file begins; another order places them first.
    QList<int> listOrder(count);
    std::iota(listOrder.begin(), listOrder.end(), 0);
    m_plan = std::make_unique<RunPlan>(m_list, count, m_startOrder != listOrder);
    m_loudness =
        std::make_unique<BookLoudness>(m_tools.ffmpeg, m_tools.sox, m_list.paths().mid(0, count));
    connect(m_loudness.get(), &BookLoudness::measured, this, &ConversionRun::bookMeasured);
    m_nextStart = 0;
    m_progress = {0, count, 0, std::accumulate(audioMs.cbegin(), audioMs.cend(), qint64(0))};
    m_stopping = false;
    emit began(count);
    scheduleFill();
}

bool ConversionRun::checkStart()
{
    const std::optional<StartProblem> problem = StartProblemOf(m_choices(), m_list.count());
    if (problem)
        emit refused(*problem);
    return !problem;
}

void ConversionRun::scheduleFill()
{
    // The event loop handles its pending events before each file begins.
    if (m_fillScheduled)
        return;
    m_fillScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fillScheduled = false;
            fill();
        },
        Qt::QueuedConnection);
}

void ConversionRun::fill()
{
    if (!m_converting)
        return;
    if (!m_stopping && !m_plan->placeAhead(m_choices()))
        return scheduleFill();
    const int last = std::min(int(m_rows.size()), m_list.count());
    while (!m_stopping && m_running < m_jobLimit && m_nextStart < m_startOrder.size()) {
        const int row = m_startOrder.at(m_nextStart++);
        if (row >= last)
            continue;
        if (!startFile(row)) {
            // A file that needed no tool: pending events are handled before the next begins.
            scheduleFill();
            return;
        }
    }
    if (m_running > 0)
        return;
    if (m_stopping)
        return endRun();
    finishRun();
}

// Begins the file's job; false when the file ended without one.
bool ConversionRun::startFile(int row)
{
    ++m_progress.started;
    emit progressed(m_progress);
    emit fileStarted(row);

    // The choices are read once, as the file begins.
    const FileStart start = m_plan->begin(row, m_choices());
    if (const auto* task = std::get_if<FileTask>(&start)) {
        if (task->loudness && !m_loudness->isMeasured(row))
            awaitLoudness(row, *task);
        else
            startJob(row, *task);
        return true;
    }
    if (const auto* failure = std::get_if<FileFailure>(&start)) {
        FileOutcome outcome;
        outcome.result = FileOutcome::Result::Failed;
        outcome.failure = *failure;
        endFile(row, outcome, QString());
        return false;
    }
    const FileSkip& skip = std::get<FileSkip>(start);
    FileOutcome outcome;
    outcome.alreadyConverted = !skip.duplicateOf;
    outcome.madeAtPercent = skip.madeAtPercent;
    outcome.duplicateOf = skip.duplicateOf;
    endFile(row, outcome, skip.result);
    return false;
}

// The file's job begins once its book's loudness is measured; meanwhile it holds its place among
// the jobs.
void ConversionRun::awaitLoudness(int row, const FileTask& task)
{
    m_rows[row].task = task;
    m_rows[row].measuring = true;
    ++m_running;
    m_loudness->measure(row, *task.loudness, SpeedChange{task.speedPercent, task.keepPitch});
}

void ConversionRun::bookMeasured(const QList<int>& rows)
{
    for (const int row : rows) {
        if (row >= int(m_rows.size()) || !m_rows[row].measuring)
            continue;
        m_rows[row].measuring = false;
        --m_running;
        startJob(row, m_rows[row].task);
    }
}

// The files waiting for their books' loudness end as stopped.
void ConversionRun::stopMeasuring()
{
    m_loudness->stop();
    FileOutcome stopped;
    stopped.result = FileOutcome::Result::Stopped;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (!m_rows[row].measuring)
            continue;
        m_rows[row].measuring = false;
        --m_running;
        m_plan->ended(m_rows[row].task, stopped);
        endFile(row, stopped, QString());
    }
}

void ConversionRun::startJob(int row, const FileTask& planned)
{
    FileTask task = planned;
    if (task.loudness) {
        task.measured = m_loudness->loudnessOf(row);
        task.description = m_loudness->descriptionOf(row);
    }
    Row& record = m_rows[row];
    record.task = task;
    record.job = std::make_unique<FileJob>(task, m_tools);
    FileJob* job = record.job.get();
    connect(job, &FileJob::unexpectedFailure, this, &ConversionRun::unexpectedFailure);
    // Only the file that began last moves the progress bar.
    connect(job, &FileJob::waiting, this, [this, row](const FileWait& wait) {
        if (m_latest == row)
            emit waiting(row, wait);
    });
    connect(job, &FileJob::pausesFound, this,
            [this, row](qint64 removedMs) { pausesFound(row, removedMs); });
    job->setOwnResult(m_plan->ownResult(task));
    connect(job, &FileJob::finished, this,
            [this, row](const FileOutcome& outcome) { onJobDone(row, outcome); });
    m_latest = row;
    ++m_running;
    job->start();
}

// The audio still to convert is shorter by the pauses a file's conversion takes out.
void ConversionRun::pausesFound(int row, qint64 removedMs)
{
    const qint64 shorter = std::min(removedMs, m_rows[row].audioMs);
    if (shorter <= 0)
        return;
    m_rows[row].audioMs -= shorter;
    m_progress.audioTotalMs -= shorter;
    emit progressed(m_progress);
}

void ConversionRun::onJobDone(int row, const FileOutcome& outcome)
{
    Row& record = m_rows[row];
    if (!record.job)
        return;
    // The job is the sender of the signal being handled: delete it afterwards.
    record.job.release()->deleteLater();
    --m_running;
    if (m_latest == row)
        m_latest.reset();
    m_plan->ended(record.task, outcome);
    if (outcome.result == FileOutcome::Result::Failed &&
        outcome.failure.kind == FileFailure::Kind::ToolMissing && !m_outcome.abortedBy) {
        // Without SoX no other file can be converted: one message says so.
        m_outcome.abortedBy = outcome.failure;
        stop();
    }
    endFile(row, outcome, record.task.output);
    scheduleFill();
}

void ConversionRun::endFile(int row, const FileOutcome& outcome, const QString& output)
{
    m_rows[row].outcome = outcome;
    if (outcome.result != FileOutcome::Result::Stopped) {
        m_progress.audioDoneMs += m_rows[row].audioMs;
        emit progressed(m_progress);
    }
    emit fileFinished(row, outcome, output);
}

void ConversionRun::finishRun()
{
    if (const auto failure =
            RunStep(ReportingPlace::StartConverting, 160, [&] { RemoveToolsAfterRun(m_tools); }))
        emit unexpectedFailure(*failure);
    endRun();
}

void ConversionRun::endRun()
{
    const bool ran = m_plan != nullptr;
    m_plan.reset();
    m_loudness.reset();
    if (m_stopping) // a stopped run tidies up as a finished one does
        RemoveToolsAfterRun(m_tools);
    m_tools = {};
    if (ran)
        emit busyChanged(false);
    m_outcome.stopped = m_stopping;
    collectOutcome();
    m_rows.clear();
    m_stopping = false;
    m_converting = false;
    emit finished(m_outcome);
}

// The files' outcomes, in list order; a repeat of a source converted in place counts as its
// first row does.
void ConversionRun::collectOutcome()
{
    for (const Row& record : m_rows) {
        if (!record.outcome)
            continue;
        const FileOutcome& outcome = *record.outcome;
        if (outcome.duplicateOf) {
            const std::optional<FileOutcome>& first = m_rows[*outcome.duplicateOf].outcome;
            m_outcome.converted += first && first->result == FileOutcome::Result::Converted ? 1 : 0;
            continue;
        }
        const QString& source = record.task.source;
        if (!outcome.partialLeft.isEmpty())
            m_outcome.partialsLeft.append(outcome.partialLeft);
        if (outcome.alreadyConverted)
            ++m_outcome.skipped;
        if (outcome.result == FileOutcome::Result::Failed)
            m_outcome.failures.append(outcome.failure);
        if (outcome.result != FileOutcome::Result::Converted || outcome.alreadyConverted)
            continue;
        ++m_outcome.converted;
        m_outcome.pausesSavedMs += outcome.pausesSavedMs;
        if (!outcome.tagProblem.isEmpty())
            m_outcome.untagged.append({source, outcome.tagProblem});
        if (outcome.rateChange)
            m_outcome.changedRate.append({source, outcome.bitrateGuessed, *outcome.rateChange});
        else if (outcome.bitrateGuessed)
            m_outcome.guessedRate.append(source);
    }
}

void ConversionRun::stop()
{
    if (!m_converting || m_stopping)
        return;
    m_stopping = true;
    for (const Row& record : m_rows)
        if (record.job)
            record.job->stop();
    stopMeasuring();
    // Every job ends through finished(); with none running, the next fill ends the run.
    scheduleFill();
}
