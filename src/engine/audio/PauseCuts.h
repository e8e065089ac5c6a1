#pragma once

#include <QList>
#include <QtGlobal>

// A stretch taken out of the middle of a pause: lengthMs of the source's audio from fromMs on.
struct PauseCut {
    qint64 fromMs = 0;
    qint64 lengthMs = 0;
    bool operator==(const PauseCut&) const = default;
};

// The stretches a conversion takes out of its source, in their order, and the map from the
// source's times to the times of the audio without them.
class PauseCuts {
public:
    PauseCuts() = default;
    // Cuts that are empty, out of order or overlap an earlier one are left out.
    explicit PauseCuts(const QList<PauseCut>& cuts);

    const QList<PauseCut>& cuts() const { return m_cuts; }
    bool isEmpty() const { return m_cuts.isEmpty(); }
    qint64 removedMs() const { return m_removedMs; }

    // Where sourceMs lands once the cuts are taken out: a time inside a cut lands at its join.
    double resultMs(double sourceMs) const;
    // The source's time at resultMs of the audio without the cuts: at a join, the end of its cut.
    double sourceMs(double resultMs) const;
    // The cuts inside the stretch of lengthMs from fromMs on, in times from its start; a cut
    // reaching over either end keeps its part inside.
    PauseCuts within(qint64 fromMs, qint64 lengthMs) const;

private:
    QList<PauseCut> m_cuts;
    qint64 m_removedMs = 0;
};

// How a source's times become its result's: the cuts taken out, then played factor times as fast.
struct TimeMap {
    // A plain speed change, from its factor alone.
    TimeMap(double speedFactor = 1.0, PauseCuts pauseCuts = {})
        : factor(speedFactor), cuts(std::move(pauseCuts))
    {}
    double factor = 1.0;
    PauseCuts cuts;
};
