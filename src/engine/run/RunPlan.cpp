#include "engine/run/RunPlan.h"

#include "engine/list/FileListModel.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/Paths.h"
#include "engine/platform/StalePartials.h"
#include "engine/run/ConvertedResult.h"
#include "engine/run/SubFolders.h"
#include "engine/tools/CommandLine.h"

#include <QElapsedTimer>

namespace {

// Placing a long list ahead gives the event loop a turn this often.
constexpr qint64 PlacingSliceMs = 10;

// Tells the planner which numbered names hold source's own results of earlier runs, which its
// new result takes again rather than adding another number.
OutputPlanner::Predicate EarlierResultsOf(const QString& source)
{
    return [source](const QString& path) { return IsEarlierResult(source, path); };
}

} // namespace

RunPlan::RunPlan(const FileListModel& list, int count, bool placedAhead)
    : m_list(list), m_count(count), m_placedRows(placedAhead ? 0 : count),
      m_sourceRoot(DeepestCommonFolder(list.paths().mid(0, count)))
{}

RunPlan::~RunPlan() = default;

// Sources listed later than the run began are not converted, but no result may replace them.
void RunPlan::noteListedSources()
{
    for (; m_listedRows < m_list.count(); ++m_listedRows)
        m_planner.addListed(m_list.text(m_listedRows));
}

bool RunPlan::placeAhead(const ConversionChoices& choices)
{
    if (m_placedRows >= m_count)
        return true;
    QElapsedTimer slice;
    slice.start();
    noteListedSources();
    const int last = std::min(m_count, m_list.count());
    for (; m_placedRows < last && slice.elapsed() < PlacingSliceMs; ++m_placedRows) {
        const QString source = m_list.text(m_placedRows);
        // A result of this program is left alone as it begins: it needs no output.
        if (choices.skipConverted && MadeAtPercent(source))
            continue;
        m_output = OutputPathFor(source, choices, m_output, NativeSeparator(), m_sourceRoot);
        if (m_output.isEmpty())
            continue;
        const QString output = m_planner.place(source, m_output, EarlierResultsOf(source));
        m_planner.reserve(source, output);
        m_placedAhead.emplace(m_placedRows, PlacedOutput{source, m_output, output});
    }
    if (m_placedRows >= last)
        m_placedRows = m_count;
    return m_placedRows >= m_count;
}

FileStart RunPlan::begin(int row, const ConversionChoices& choices)
{
    const QString source = m_list.text(row);
    noteListedSources();
    if (const std::optional<int> madeAt =
            choices.skipConverted ? MadeAtPercent(source) : std::nullopt) {
        // Converting a result again would change its speed once more.
        dropPlacedOutput(row);
        return FileSkip{QString(), madeAt, std::nullopt};
    }
    FileTask task;
    task.source = source;
    task.keptFolders = keptFolders(source, choices);
    if (!task.keptFolders.isEmpty()) {
        if (std::optional<FileFailure> problem =
                MakeSubFolders(choices.outputFolder, task.keptFolders)) {
            problem->source = source;
            dropPlacedOutput(row);
            return *problem;
        }
    }
    task.output = placeOutput(row, source, choices);
    task.kbps = choices.kbps;
    task.format = choices.format;
    task.speedPercent = choices.speedPercent;
    task.keepPitch = choices.keepPitch;
    task.shortenPauses = choices.shortenPauses;
    task.loudness = choices.loudness;
    if (!task.output.isEmpty() && m_planner.isInPlace(source, task.output)) {
        const QString entry = IdentifyFile(source).entry;
        if (const auto first = m_inPlaceRows.constFind(entry); first != m_inPlaceRows.cend())
            return FileSkip{QString(), std::nullopt, *first};
        m_inPlaceRows.insert(entry, row);
    } else if (std::optional<FileSkip> converted = alreadyConverted(source, task.output, choices)) {
        return *converted;
    }
    if (!task.output.isEmpty())
        removeStalePartialsIn(task.output);
    return task;
}

// Where the row's result goes, reserved for it: as placed ahead unless the entry or the choices
// have changed since, else placed now.
QString RunPlan::placeOutput(int row, const QString& source, const ConversionChoices& choices)
{
    const OutputPlanner::Predicate earlier = EarlierResultsOf(source);
    std::optional<PlacedOutput> placed;
    if (const auto found = m_placedAhead.find(row); found != m_placedAhead.end()) {
        placed = found->second;
        m_placedAhead.erase(found);
    }
    m_output = OutputPathFor(source, choices, placed ? placed->wanted : m_output, NativeSeparator(),
                             m_sourceRoot);
    if (placed) {
        // A file listed since the run began may have taken the name: it is never replaced.
        if (placed->source == source && placed->wanted == m_output &&
            m_planner.place(source, placed->output, earlier) == placed->output)
            return placed->output;
        m_planner.release(placed->source, placed->output);
    }
    if (m_output.isEmpty())
        return m_output;
    const QString output = m_planner.place(source, m_output, earlier);
    m_planner.reserve(source, output);
    return output;
}

void RunPlan::dropPlacedOutput(int row)
{
    if (const auto found = m_placedAhead.find(row); found != m_placedAhead.end()) {
        m_planner.release(found->second.source, found->second.output);
        m_placedAhead.erase(found);
    }
}

// With "Keep sub-folders", the result's folders below the output folder ("B/cd2"); else none.
QString RunPlan::keptFolders(const QString& source, const ConversionChoices& choices) const
{
    if (choices.saveLocation != SaveLocation::ToFolder || !choices.keepFolders)
        return {};
    return RelativeFolder(source, m_sourceRoot);
}

// With "Skip files already converted", the source's result of an earlier run when it counts as
// converted: at the output placed for it, or at the name it wanted where that names another entry
// of the list (b.mp3, listed beside its source b.m4b, which no result may replace). The result
// stays and keeps its name reserved: no other source's result may take it.
std::optional<FileSkip> RunPlan::alreadyConverted(const QString& source, const QString& output,
                                                  const ConversionChoices& choices)
{
    if (!choices.skipConverted || output.isEmpty())
        return std::nullopt;
    if (IsConvertedResult(source, output, choices))
        return FileSkip{output, std::nullopt, std::nullopt};
    if (output == m_output || !m_planner.isListedSource(m_output) ||
        !IsConvertedResult(source, m_output, choices))
        return std::nullopt;
    m_planner.release(source, output);
    return FileSkip{m_output, std::nullopt, std::nullopt};
}

void RunPlan::removeStalePartialsIn(const QString& output)
{
    // Hidden partial results this program left in a folder when it was killed before.
    const QString folder = GetFolderPart(ToolFileArgument(output));
    if (!m_cleanedFolders.contains(folder)) {
        m_cleanedFolders.insert(folder);
        // Files of this program older than the process were left by a run that was killed.
        RemoveStalePartials(folder, ProcessStartTime());
    }
}

void RunPlan::ended(const FileTask& task, const FileOutcome& outcome)
{
    if (outcome.result != FileOutcome::Result::Converted) {
        if (!task.output.isEmpty())
            m_planner.release(task.source, task.output);
        return;
    }
    if (const FileIdentity result = IdentifyFile(task.output); result.inode)
        m_placedResults.insert(result.entry, PlacedResult{IdentifyFile(task.source), result});
}

FileJob::OwnResult RunPlan::ownResult(const FileTask& task) const
{
    return [this, source = task.source, output = task.output](const EntryIdentity& found) {
        const auto placed = m_placedResults.constFind(IdentifyFile(output).entry);
        return placed != m_placedResults.cend() &&
               placed->source.sameFileAs(IdentifyFile(source)) &&
               placed->result.inode == std::pair(found.device, found.inode);
    };
}
