/*
 * Turns a run's progress reports into TimeLeftEstimate calls, telling a file's beginning, removed
 * audio and a finished file apart by comparing each report with the last one.
 */
#include "engine/run/RunTimeLeft.h"

#include "engine/run/ConversionRun.h"

#include <utility>

RunTimeLeft::RunTimeLeft(ConversionRun& run, std::function<qint64()> clockMs, QObject* parent)
    : QObject(parent), m_clockMs(std::move(clockMs))
{
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &RunTimeLeft::ticked);
    connect(&run, &ConversionRun::progressed, this, &RunTimeLeft::follow);
    connect(&run, &ConversionRun::finished, this, &RunTimeLeft::end);
}

// The progress is told as each file begins (one more has begun), as a file's pauses are found (less
// audio in all) and as each file ends.
void RunTimeLeft::follow(const RunProgress& progress)
{
    const bool begins = progress.started > m_started;
    m_started = progress.started;
    if (begins) {
        // Only the run's first file starts the estimate and the ticker; later beginnings only
        // update the count.
        if (m_startedAt >= 0)
            return;
        m_startedAt = m_clockMs();
        m_estimate.begin(progress.audioTotalMs, m_startedAt);
        m_totalMs = progress.audioTotalMs;
        m_ticker.start();
        emit began();
        return;
    }
    // A smaller total means audio was removed: 600000 then 540000 ms tells 60000 removed.
    if (progress.audioTotalMs < m_totalMs) {
        m_estimate.audioRemoved(m_totalMs - progress.audioTotalMs, m_clockMs());
        m_totalMs = progress.audioTotalMs;
        return;
    }
    m_estimate.fileDone(progress.audioDoneMs - m_doneMs, m_clockMs());
    m_doneMs = progress.audioDoneMs;
}

void RunTimeLeft::end(const RunOutcome& outcome)
{
    m_started = 0;
    m_doneMs = 0;
    m_totalMs = 0;
    if (m_startedAt < 0)
        return;
    m_ticker.stop();
    // exchange sets the start back to -1, so the next run begins afresh.
    emit ended(outcome, m_clockMs() - std::exchange(m_startedAt, -1));
}
