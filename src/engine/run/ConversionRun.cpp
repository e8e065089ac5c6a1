#include "engine/run/ConversionRun.h"

#include "engine/list/FileListModel.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/Paths.h"
#include "engine/platform/UnexpectedFailure.h"
#include "engine/run/ConvertedResult.h"
#include "engine/platform/StalePartials.h"
#include "engine/run/StartOrder.h"
#include "engine/run/SubFolders.h"
#include "engine/tools/CommandLine.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <numeric>

namespace {

// Planning a long list ahead gives the event loop a turn this often.
constexpr qint64 PlanningSliceMs = 10;

// Files of this program older than the process were left by a run that was killed.
const QDateTime& ProcessStart()
{
    static const QDateTime start = ProcessStartTime();
    return start;
}

// Tells the planner which numbered names hold source's own results of earlier runs, which its
// new result takes again rather than adding another number.
OutputPlanner::Predicate EarlierResultsOf(const QString& source)
{
    return [source](const QString& path) { return IsEarlierResult(source, path); };
}

} // namespace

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
    RemoveStaleCaptures(m_tools.folder, ProcessStart());

    m_planner = std::make_unique<OutputPlanner>();
    m_list.clearStates();
    const int jobs = m_choices().jobs;
    m_jobLimit = jobs > 0 ? jobs : JobLimit(QString());
    m_count = m_list.count();
    m_outcome.listed = m_count;
    m_sourceRoot = DeepestCommonFolder(m_list.paths().mid(0, m_count));
    for (int row = 0; row < m_count; ++row)
        m_list.setState(row, FileListModel::EntryState::Waiting);
    m_audioMs = AudioWeightsMs(m_list, m_count);
    m_startOrder = StartOrder(m_audioMs, m_jobLimit);
    m_nextStart = 0;
    m_started = 0;
    m_listedRows = 0;
    // In list order each output is placed as its file begins; another order plans them all first.
    QList<int> listOrder(m_count);
    std::iota(listOrder.begin(), listOrder.end(), 0);
    m_plannedRows = m_startOrder == listOrder ? m_count : 0;
    m_output.clear();
    m_failures.clear();
    m_stopping = false;
    scheduleFill();
}

qint64 ConversionRun::totalAudioMs() const
{
    return std::accumulate(m_audioMs.cbegin(), m_audioMs.cend(), qint64(0));
}

qint64 ConversionRun::audioMs(int row) const
{
    return row >= 0 && row < m_audioMs.size() ? m_audioMs.at(row) : 0;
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
    if (!m_stopping && !planOutputs())
        return scheduleFill();
    const int last = std::min(m_count, m_list.count());
    while (!m_stopping && int(m_jobs.size()) < m_jobLimit && m_nextStart < m_startOrder.size()) {
        const int row = m_startOrder.at(m_nextStart++);
        if (row >= last)
            continue;
        if (!startFile(row)) {
            // A file that needed no tool: pending events are handled before the next begins.
            scheduleFill();
            return;
        }
    }
    if (!m_jobs.empty())
        return;
    if (m_stopping)
        return endRun();
    finishRun();
}

// Sources listed later than the run began are not converted, but no result may replace them.
void ConversionRun::noteListedSources()
{
    for (; m_listedRows < m_list.count(); ++m_listedRows)
        m_planner->addListed(m_list.text(m_listedRows));
}

// Files that begin out of list order have their results named in list order first, as the choices
// stand when the run begins; a long list a slice at a time. True once every output is planned.
bool ConversionRun::planOutputs()
{
    if (m_plannedRows >= m_count)
        return true;
    QElapsedTimer slice;
    slice.start();
    noteListedSources();
    const ConversionChoices choices = m_choices();
    const int last = std::min(m_count, m_list.count());
    for (; m_plannedRows < last && slice.elapsed() < PlanningSliceMs; ++m_plannedRows) {
        const QString source = m_list.text(m_plannedRows);
        // A result of this program is left alone as it begins: it needs no output.
        if (choices.skipConverted && MadeAtPercent(source))
            continue;
        m_output = OutputPathFor(source, choices, m_output, NativeSeparator(), m_sourceRoot);
        if (m_output.isEmpty())
            continue;
        const QString output = m_planner->place(source, m_output, EarlierResultsOf(source));
        m_planner->reserve(source, output);
        m_plannedOutputs.emplace(m_plannedRows, PlannedOutput{source, m_output, output});
    }
    if (m_plannedRows >= last)
        m_plannedRows = m_count;
    return m_plannedRows >= m_count;
}

// Where the row's result goes, reserved for it: as planned when the run began unless the entry or
// the choices have changed since, else placed now.
QString ConversionRun::placeOutput(int row, const QString& source, const ConversionChoices& choices)
{
    const OutputPlanner::Predicate earlier = EarlierResultsOf(source);
    std::optional<PlannedOutput> planned;
    if (const auto found = m_plannedOutputs.find(row); found != m_plannedOutputs.end()) {
        planned = found->second;
        m_plannedOutputs.erase(found);
    }
    m_output = OutputPathFor(source, choices, planned ? planned->wanted : m_output,
                             NativeSeparator(), m_sourceRoot);
    if (planned) {
        // A file listed since the run began may have taken the name: it is never replaced.
        if (planned->source == source && planned->wanted == m_output &&
            m_planner->place(source, planned->output, earlier) == planned->output)
            return planned->output;
        m_planner->release(planned->source, planned->output);
    }
    if (m_output.isEmpty())
        return m_output;
    const QString output = m_planner->place(source, m_output, earlier);
    m_planner->reserve(source, output);
    return output;
}

void ConversionRun::dropPlannedOutput(int row)
{
    if (const auto found = m_plannedOutputs.find(row); found != m_plannedOutputs.end()) {
        m_planner->release(found->second.source, found->second.output);
        m_plannedOutputs.erase(found);
    }
}

// Begins the file's job; false when the file ended without one.
bool ConversionRun::startFile(int row)
{
    const QString source = m_list.text(row);
    noteListedSources();
    ++m_started;
    setProgress(double(m_started) / m_count * 100,
                QStringLiteral("Processing: ") + GetFileNamePart(source));
    m_list.setState(row, FileListModel::EntryState::Converting);
    emit fileStarted(row);

    const ConversionChoices choices = m_choices();
    if (const std::optional<int> madeAt =
            choices.skipConverted ? MadeAtPercent(source) : std::nullopt) {
        // Converting a result again would change its speed once more.
        dropPlannedOutput(row);
        skipConverted(row, QString(), madeAt);
        return false;
    }
    if (std::optional<FileFailure> problem = makeSubFolders(source, choices)) {
        problem->source = source;
        dropPlannedOutput(row);
        failUnstarted(row, *problem);
        return false;
    }
    FileTask task;
    task.source = source;
    task.output = placeOutput(row, source, choices);
    task.kbps = choices.kbps;
    task.speedPercent = choices.speedPercent;
    task.keepPitch = choices.keepPitch;
    task.count = m_count;
    task.caption = QStringLiteral("Processing: ") + GetFileNamePart(source);
    task.progressValue = RoundHalfEven(double(m_started) / m_count * 100);
    task.keptFolders = keptFolders(source, choices);
    const bool inPlace = !task.output.isEmpty() && m_planner->isInPlace(source, task.output);
    if (inPlace) {
        // Converting a source twice in place would change its speed twice.
        const QString entry = IdentifyFile(source).entry;
        if (const auto first = m_inPlaceRows.constFind(entry); first != m_inPlaceRows.cend()) {
            skipDuplicate(row, *first);
            return false;
        }
        m_inPlaceRows.insert(entry, row);
    } else if (const QString result = convertedResult(source, task.output, choices);
               !result.isEmpty()) {
        skipConverted(row, result);
        return false;
    }
    if (!task.output.isEmpty())
        removeStalePartialsIn(task.output);

    auto job = std::make_unique<FileJob>(task, m_tools);
    FileJob* started = job.get();
    connect(started, &FileJob::unexpectedFailure, this, &ConversionRun::unexpectedFailure);
    // Only the file that began last moves the progress bar.
    connect(started, &FileJob::captionChanged, this, [this, started](const QString& caption) {
        if (started == m_latest)
            emit captionChanged(caption);
    });
    connect(started, &FileJob::valueChanged, this, [this, started](double value) {
        if (started == m_latest)
            emit valueChanged(value);
    });
    started->setOwnResult([this, source, output = task.output](const EntryIdentity& found) {
        const auto placed = m_placedResults.constFind(IdentifyFile(output).entry);
        return placed != m_placedResults.cend() &&
               placed->source.sameFileAs(IdentifyFile(source)) &&
               placed->result.inode == std::pair(found.device, found.inode);
    });
    connect(started, &FileJob::finished, this,
            [this, row, source, output = task.output](const FileOutcome& outcome) {
                onFileDone(row, source, output, outcome);
            });
    m_latest = started;
    m_jobs.emplace(row, std::move(job));
    started->start();
    return true;
}

// With "Keep sub-folders", the result's folders below the output folder; why they cannot be made.
std::optional<FileFailure> ConversionRun::makeSubFolders(const QString& source,
                                                         const ConversionChoices& choices) const
{
    const QString kept = keptFolders(source, choices);
    if (kept.isEmpty())
        return std::nullopt;
    return MakeSubFolders(choices.outputFolder, kept);
}

// With "Keep sub-folders", the result's folders below the output folder ("B/cd2"); else none.
QString ConversionRun::keptFolders(const QString& source, const ConversionChoices& choices) const
{
    if (choices.saveLocation != SaveLocation::ToFolder || !choices.keepFolders)
        return {};
    return RelativeFolder(source, m_sourceRoot);
}

void ConversionRun::skipDuplicate(int row, int firstRow)
{
    m_duplicateOf.emplace(row, firstRow);
    emit fileFinished(row, FileOutcome{}, QString());
}

// With "Skip files already converted", where the source's result of an earlier run stands when
// it counts as converted: at the output placed for it, or at the name it wanted where that names
// another entry of the list (b.mp3, listed beside its source b.m4b, which no result may replace);
// empty when neither holds it.
QString ConversionRun::convertedResult(const QString& source, const QString& output,
                                       const ConversionChoices& choices)
{
    if (!choices.skipConverted || output.isEmpty())
        return {};
    if (IsConvertedResult(source, output, choices))
        return output;
    if (output == m_output || !m_planner->isListedSource(m_output) ||
        !IsConvertedResult(source, m_output, choices))
        return {};
    m_planner->release(source, output);
    return m_output;
}

// The result stays, and keeps its name reserved: no other source's result may take it. A file
// that is a result itself (made at madeAtPercent) has none.
void ConversionRun::skipConverted(int row, const QString& output, std::optional<int> madeAtPercent)
{
    ++m_outcome.skipped;
    m_list.setState(row, FileListModel::EntryState::AlreadyConverted,
                    madeAtPercent ? ConvertedAtText(*madeAtPercent) : output);
    FileOutcome outcome;
    outcome.alreadyConverted = true;
    outcome.madeAtPercent = madeAtPercent;
    emit fileFinished(row, outcome, output);
}

void ConversionRun::failUnstarted(int row, const FileFailure& failure)
{
    showFailure(row, failure);
    FileOutcome outcome;
    outcome.result = FileOutcome::Result::Failed;
    outcome.failure = failure;
    emit fileFinished(row, outcome, QString());
}

void ConversionRun::showFailure(int row, const FileFailure& failure)
{
    m_failures.emplace(row, failure);
    // The entry is its source: its reason need not name it again.
    m_list.setState(row, FileListModel::EntryState::Failed,
                    ReasonWithoutPath(FailureText(failure), failure.source));
}

void ConversionRun::removeStalePartialsIn(const QString& output)
{
    // Hidden partial results this program left in a folder when it was killed before.
    const QString folder = GetFolderPart(ToolFileArgument(output));
    if (!m_cleanedFolders.contains(folder)) {
        m_cleanedFolders.insert(folder);
        RemoveStalePartials(folder, ProcessStart());
    }
}

void ConversionRun::onFileDone(int row, const QString& source, const QString& output,
                               const FileOutcome& outcome)
{
    const auto job = m_jobs.find(row);
    if (job == m_jobs.end())
        return;
    if (job->second.get() == m_latest)
        m_latest = nullptr;
    // The job is the sender of the signal being handled: delete it afterwards.
    job->second.release()->deleteLater();
    m_jobs.erase(job);
    if (!outcome.partialLeft.isEmpty())
        m_partialsLeft.emplace(row, outcome.partialLeft);

    const QString rateSentence = EncodedRateSentence(outcome.bitrateGuessed, outcome.rateChange);
    switch (outcome.result) {
    case FileOutcome::Result::Converted:
        ++m_outcome.converted;
        m_convertedRows.insert(row);
        if (!outcome.tagProblem.isEmpty())
            m_untagged.emplace(row, ReportEntry{source, outcome.tagProblem});
        if (outcome.rateChange)
            m_changedRate.emplace(row, ReportEntry{source, rateSentence});
        else if (outcome.bitrateGuessed)
            m_guessedRate.emplace(row, source);
        m_list.setState(row, FileListModel::EntryState::Converted, output, rateSentence);
        if (const FileIdentity result = IdentifyFile(output); result.inode)
            m_placedResults.insert(result.entry, PlacedResult{IdentifyFile(source), result});
        break;
    case FileOutcome::Result::Failed:
        showFailure(row, outcome.failure);
        if (!output.isEmpty())
            m_planner->release(source, output);
        if (outcome.failure.kind == FileFailure::Kind::ToolMissing && !m_outcome.abortedBy) {
            // Without SoX no other file can be converted: one message says so.
            m_outcome.abortedBy = outcome.failure;
            stop();
        }
        break;
    case FileOutcome::Result::Stopped:
        m_list.setState(row, FileListModel::EntryState::None);
        if (!output.isEmpty())
            m_planner->release(source, output);
        break;
    }
    emit fileFinished(row, outcome, output);
    scheduleFill();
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
    const bool ran = m_planner != nullptr;
    m_planner.reset();
    m_plannedOutputs.clear();
    if (m_stopping) // a stopped run tidies up as a finished one does
        RemoveToolsAfterRun(m_tools);
    m_tools = {};
    m_cleanedFolders.clear();
    if (ran)
        showFinalStates();
    if (ran) {
        setProgress(0, QString()); // idle
        emit busyChanged(false);
    }
    m_outcome.stopped = m_stopping;
    for (const auto& [row, firstRow] : m_duplicateOf)
        m_outcome.converted += m_convertedRows.contains(firstRow) ? 1 : 0;
    m_duplicateOf.clear();
    m_convertedRows.clear();
    m_inPlaceRows.clear();
    m_placedResults.clear();
    for (const auto& [row, failure] : m_failures)
        m_outcome.failures.append(failure);
    for (const auto& [row, file] : m_untagged)
        m_outcome.untagged.append(file);
    for (const auto& [row, source] : m_guessedRate)
        m_outcome.guessedRate.append(source);
    for (const auto& [row, file] : m_changedRate)
        m_outcome.changedRate.append(file);
    for (const auto& [row, partial] : m_partialsLeft)
        m_outcome.partialsLeft.append(partial);
    m_failures.clear();
    m_untagged.clear();
    m_guessedRate.clear();
    m_changedRate.clear();
    m_partialsLeft.clear();
    m_stopping = false;
    m_converting = false;
    emit finished(m_outcome);
}

void ConversionRun::showFinalStates()
{
    // Entries the run never reached (it was stopped) wait for nothing any more; a repeat of a
    // source converted in place shares its first entry's state.
    for (int row = 0; row < std::min(m_count, m_list.count()); ++row) {
        if (const auto first = m_duplicateOf.find(row); first != m_duplicateOf.end())
            m_list.setState(row, m_list.state(first->second), m_list.detail(first->second),
                            m_list.note(first->second));
        else if (m_list.state(row) == FileListModel::EntryState::Waiting)
            m_list.setState(row, FileListModel::EntryState::None);
    }
}

void ConversionRun::stop()
{
    if (!m_converting || m_stopping)
        return;
    m_stopping = true;
    for (const auto& [row, job] : m_jobs)
        job->stop();
    // Every job ends through finished(); with none running, the next fill ends the run.
    scheduleFill();
}

void ConversionRun::setProgress(double value, const QString& caption)
{
    emit valueChanged(value);
    emit captionChanged(caption);
}
