#pragma once

#include "engine/choices/ConversionChoices.h"
#include "engine/run/FileJob.h"
#include "engine/run/OutputPath.h"

#include <QHash>
#include <QSet>
#include <map>
#include <memory>
#include <optional>
#include <variant>

class FileListModel;

// A file a run leaves alone.
struct FileSkip {
    // The result of an earlier run that stands for it; empty for a file that is a result itself.
    QString result;
    // The file is a result itself, made at this speed in percent.
    std::optional<int> madeAtPercent;
    // The row that converts the same source in place: converting it twice would change its speed
    // twice.
    std::optional<int> duplicateOf;
};

// How a file of a run begins: a job to run, a file left alone, or a failure before any tool ran.
using FileStart = std::variant<FileTask, FileSkip, FileFailure>;

// Where each file of a run goes and whether it is converted at all. Results are named and numbered
// in list order even when files begin in another order: then every output is placed ahead, as the
// choices stand when the run begins, and a file whose entry or choices changed since is placed
// again as it begins. An output, once placed, is reserved for its file: no other result takes the
// name, and no result ever replaces a source listed in the run, even one listed since it began.
class RunPlan {
public:
    // count: the rows the run converts; placedAhead: files begin out of list order.
    RunPlan(const FileListModel& list, int count, bool placedAhead);
    ~RunPlan();

    // Places outputs ahead a slice at a time, giving the event loop a turn between slices; true
    // once every output is placed.
    bool placeAhead(const ConversionChoices& choices);

    // How the row's file begins with the choices as they stand now: its job's task (the output
    // placed and its sub-folders made, stale partials in its folder removed), a skip, or why it
    // cannot begin.
    FileStart begin(int row, const ConversionChoices& choices);

    // The job of the row has ended: the output of a file not converted is free again, and a
    // result put in place is known as the source's own.
    void ended(const FileTask& task, const FileOutcome& outcome);

    // For a job: whether the entry now at its output is its source's own result, put there by
    // this run.
    FileJob::OwnResult ownResult(const FileTask& task) const;

private:
    struct PlacedOutput {
        QString source;
        QString wanted; // the output path the choices gave
        QString output; // where the result goes, reserved for it
    };
    struct PlacedResult {
        FileIdentity source;
        FileIdentity result;
    };

    void noteListedSources();
    QString placeOutput(int row, const QString& source, const ConversionChoices& choices);
    void dropPlacedOutput(int row);
    QString keptFolders(const QString& source, const ConversionChoices& choices) const;
    std::optional<FileSkip> alreadyConverted(const QString& source, const QString& output,
                                             const ConversionChoices& choices);
    void removeStalePartialsIn(const QString& output);

    const FileListModel& m_list;
    int m_count = 0;
    int m_listedRows = 0; // rows whose sources the planner knows
    int m_placedRows = 0; // rows whose outputs are placed ahead, in list order
    QString m_output;     // the last output path the choices gave, kept when no save option is
    QString m_sourceRoot; // the deepest folder that holds every source of the run
    OutputPlanner m_planner;
    std::map<int, PlacedOutput> m_placedAhead; // by row, for files not begun yet
    QSet<QString> m_cleanedFolders;            // output folders rid of stale partials
    QHash<QString, int> m_inPlaceRows;         // the row converting each source in place
    // The results this run put in place, by the output's entry: a source converted twice at once
    // replaces its own result, which took the name while the second conversion ran.
    QHash<QString, PlacedResult> m_placedResults;
};
