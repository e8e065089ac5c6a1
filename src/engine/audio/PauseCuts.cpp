/*
 * Keeps cuts sorted and non-overlapping, which each mapping relies on: resultMs and sourceMs walk
 * them in order, summing the lengths removed so far, and within clips them to a window and
 * rebuilds them through the same filter.
 */
#include "engine/audio/PauseCuts.h"

#include <algorithm>

PauseCuts::PauseCuts(const QList<PauseCut>& cuts)
{
    qint64 end = 0;
    for (const PauseCut& cut : cuts) {
        // After a kept cut {100, 50}, a cut from 120 overlaps it and is dropped, while one from
        // 150 is kept.
        if (cut.lengthMs <= 0 || cut.fromMs < end)
            continue;
        m_cuts.append(cut);
        m_removedMs += cut.lengthMs;
        end = cut.fromMs + cut.lengthMs;
    }
}

double PauseCuts::resultMs(double sourceMs) const
{
    double removed = 0;
    for (const PauseCut& cut : m_cuts) {
        if (sourceMs <= double(cut.fromMs))
            break;
        if (sourceMs < double(cut.fromMs + cut.lengthMs))
            return double(cut.fromMs) - removed;
        removed += double(cut.lengthMs);
    }
    return sourceMs - removed;
}

double PauseCuts::sourceMs(double resultMs) const
{
    double removed = 0;
    for (const PauseCut& cut : m_cuts) {
        // With the cut {100, 50}, result 100 maps to 150, the cut's end.
        if (resultMs + removed < double(cut.fromMs))
            break;
        removed += double(cut.lengthMs);
    }
    return resultMs + removed;
}

PauseCuts PauseCuts::within(qint64 fromMs, qint64 lengthMs) const
{
    const qint64 toMs = fromMs + lengthMs;
    QList<PauseCut> inside;
    for (const PauseCut& cut : m_cuts) {
        const qint64 start = std::max(cut.fromMs, fromMs);
        const qint64 end = std::min(cut.fromMs + cut.lengthMs, toMs);
        if (start < end)
            inside.append({start - fromMs, end - start});
    }
    return PauseCuts(inside);
}
