#pragma once

#include "engine/run/TimeLeftEstimate.h"

#include <QObject>
#include <QTimer>
#include <functional>

class ConversionRun;
struct RunOutcome;
struct RunProgress;

// Keeps a run's TimeLeftEstimate, for whoever shows it: the estimate begins as the run's first
// file begins and measures again as each file ends (a stopped one aside), before fileFinished()
// tells of it; between them a tick every second lets a shown figure count down. clockMs is a
// steady clock in ms.
class RunTimeLeft : public QObject {
    Q_OBJECT
public:
    RunTimeLeft(ConversionRun& run, std::function<qint64()> clockMs, QObject* parent = nullptr);

    const TimeLeftEstimate& estimate() const { return m_estimate; }
    qint64 nowMs() const { return m_clockMs(); }

signals:
    // The run's first file has begun.
    void began();
    // A second has passed since the last tick, while the run goes on.
    void ticked();
    // A run in which a file began has ended as outcome tells, tookMs after its first file began.
    // Sent from the run's finished(): whatever is connected to that later hears of the end after.
    void ended(const RunOutcome& outcome, qint64 tookMs);

private:
    void follow(const RunProgress& progress);
    void end(const RunOutcome& outcome);

    std::function<qint64()> m_clockMs;
    TimeLeftEstimate m_estimate;
    QTimer m_ticker;
    qint64 m_startedAt = -1; // -1: no file of a run has begun
    int m_started = 0;       // files begun as the run's progress was last told
    qint64 m_doneMs = 0;     // their audio done then
    qint64 m_totalMs = 0;    // all the run's audio then
};
