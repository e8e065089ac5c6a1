#include "engine/audio/PauseCuts.h"

PauseCuts::PauseCuts(const QList<PauseCut>& cuts)
{
    qint64 end = 0;
    for (const PauseCut& cut : cuts) {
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
