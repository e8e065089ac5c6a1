#pragma once

#include <QString>
#include <optional>

// The time a run has left, from the audio it has converted so far against the audio still to go
// (not from the number of files). Between files the figure counts down with the clock; at the end
// of each file it moves only part of the way towards the new measurement, so that one quick or
// slow file does not make it jump. Times are ms on any steady clock.
class TimeLeftEstimate {
public:
    void begin(qint64 totalAudioMs, qint64 nowMs);
    void fileDone(qint64 audioMs, qint64 nowMs);
    // The audio still to go is audioMs shorter (pauses to be cut out of it): the figure shrinks
    // with it at once.
    void audioRemoved(qint64 audioMs, qint64 nowMs);

    // The share of the audio converted, 0 to 100.
    int percent() const;
    // None until the first file is done.
    std::optional<qint64> msLeft(qint64 nowMs) const;
    // "42 % · 3 min left", or "42 %" while no estimate can be made yet.
    QString text(qint64 nowMs) const;

private:
    qint64 m_totalMs = 0;
    qint64 m_doneMs = 0;
    qint64 m_startedAt = 0;
    std::optional<qint64> m_estimateMs;
    qint64 m_estimatedAt = 0;
};
