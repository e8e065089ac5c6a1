/*
 * Keeps the list model's per-row states in step with a ConversionRun's signals. began marks every
 * listed row Waiting, fileStarted marks a row Converting, and fileFinished sets how the row ended,
 * with its detail and note. finished tidies up: each repeat copies its first entry's state, and
 * rows still waiting go back to None. m_count and m_duplicateOf carry what begin learnt through to
 * end.
 */
#include "dialogs/RunListStates.h"

#include "dialogs/RunReport.h"
#include "engine/list/FileListModel.h"
#include "engine/run/ConversionRun.h"

using EntryState = FileListModel::EntryState;

RunListStates::RunListStates(const ConversionRun& run, FileListModel& list, QObject* parent)
    : QObject(parent), m_list(list)
{
    connect(&run, &ConversionRun::began, this, &RunListStates::begin);
    connect(&run, &ConversionRun::fileStarted, this,
            [this](int row) { m_list.setState(row, EntryState::Converting); });
    connect(&run, &ConversionRun::fileFinished, this, &RunListStates::fileFinished);
    connect(&run, &ConversionRun::finished, this, [this](const RunOutcome& outcome) {
        // A run that listed no files skips the tidy-up and leaves the states as they are.
        if (outcome.listed > 0)
            end();
    });
}

void RunListStates::begin(int count)
{
    // end only walks the rows this run knew about.
    m_count = count;
    // Repeats from an earlier run are forgotten before the new one starts.
    m_duplicateOf.clear();
    m_list.clearStates();
    for (int row = 0; row < count; ++row)
        m_list.setState(row, EntryState::Waiting);
}

void RunListStates::fileFinished(int row, const FileOutcome& outcome, const QString& output)
{
    // A repeat gets no state for now; end copies its first entry's state once the run is over.
    if (outcome.duplicateOf) {
        m_duplicateOf.insert(row, *outcome.duplicateOf);
        return;
    }
    // An already-converted file is handled before its result is looked at. Its detail is the
    // "already converted at N %" text when the percent is known, and otherwise the output path.
    if (outcome.alreadyConverted) {
        m_list.setState(row, EntryState::AlreadyConverted,
                        outcome.madeAtPercent ? ConvertedAtText(*outcome.madeAtPercent) : output);
        return;
    }
    switch (outcome.result) {
    case FileOutcome::Result::Converted:
        m_list.setState(row, EntryState::Converted, output, convertedNote(outcome));
        break;
    case FileOutcome::Result::Failed:
        // The entry is its source: its reason need not name it again.
        m_list.setState(row, EntryState::Failed,
                        ReasonWithoutPath(FailureText(outcome.failure), outcome.failure.source));
        break;
    case FileOutcome::Result::Stopped:
        // A stopped file shows no state, just like a row the run never reached.
        m_list.setState(row, EntryState::None);
        break;
    }
}

// How the result differs from its source beyond its speed: its rate, when not the one asked for,
// what its shortened pauses saved, and its loudness.
QString RunListStates::convertedNote(const FileOutcome& outcome)
{
    // Each sentence is empty when there is nothing to say, for example when the rate is the one
    // asked for or no pause time was saved.
    QStringList notes{EncodedRateSentence(outcome.bitrateGuessed, outcome.rateChange),
                      PausesSavedSentence(outcome.pausesSavedMs)};
    if (outcome.loudness)
        notes << LoudnessChangeText(*outcome.loudness);
    // Empty sentences are dropped so the join leaves no blank lines; with only a loudness change,
    // the note is that single line.
    notes.removeAll(QString());
    return notes.join(QLatin1Char('\n'));
}

void RunListStates::end()
{
    // min stops the walk at the rows that still exist, in case the list has shrunk since begin.
    for (int row = 0; row < std::min(m_count, m_list.count()); ++row) {
        // The first entry's state, detail and note are read here, after the run has ended, and
        // copied to the repeat whole.
        if (const auto first = m_duplicateOf.constFind(row); first != m_duplicateOf.cend())
            m_list.setState(row, m_list.state(*first), m_list.detail(*first), m_list.note(*first));
        else if (m_list.state(row) == EntryState::Waiting)
            m_list.setState(row, EntryState::None);
    }
}
