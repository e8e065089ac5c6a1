#include "engine/audio/PauseFinder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int FrameMs = 10;
constexpr int FrameSamples = PauseFinder::SampleRate * FrameMs / 1000;
constexpr double FloorDb = -120;
constexpr double StepsPerDb = 2;
constexpr int Steps = int(-FloorDb * StepsPerDb) + 1;

constexpr qint64 ShortestPauseMs = 300;
constexpr qint64 LeastKeptMs = 250;
constexpr qint64 MostKeptMs = 1000;
// Background and speech closer than this: nothing to tell a pause by.
constexpr double LeastSpreadDb = 12;
constexpr double ThresholdShare = 1.0 / 3;
// The crossfades at a cut's two joins take 10 ms of each side.
constexpr qint64 ShortestCutMs = 30;

double levelDb(uchar step)
{
    return FloorDb + step / StepsPerDb;
}

uchar levelStep(double meanSquare)
{
    const double db = 10 * std::log10(std::max(meanSquare, 1e-30) / (32768.0 * 32768.0));
    return uchar(std::lround(std::clamp(db - FloorDb, 0.0, -FloorDb) * StepsPerDb));
}

// The level that share of the frames stay below.
uchar percentile(const std::array<qint64, Steps>& counts, qint64 total, double share)
{
    qint64 seen = 0;
    for (int step = 0; step < Steps; ++step) {
        seen += counts[step];
        if (double(seen) >= share * double(total))
            return uchar(step);
    }
    return uchar(Steps - 1);
}

} // namespace

qint64 KeptPauseMs(qint64 pauseMs)
{
    if (pauseMs < ShortestPauseMs)
        return pauseMs;
    return std::clamp(pauseMs / 2, LeastKeptMs, MostKeptMs);
}

void PauseFinder::feed(QByteArrayView samples)
{
    qsizetype at = 0;
    if (!m_split.isEmpty() && !samples.isEmpty()) {
        addSample(qint16(uchar(m_split[0]) | (uchar(samples[0]) << 8)));
        m_split.clear();
        at = 1;
    }
    for (; at + 1 < samples.size(); at += 2)
        addSample(qint16(uchar(samples[at]) | (uchar(samples[at + 1]) << 8)));
    if (at < samples.size())
        m_split = QByteArray(1, samples[at]);
}

void PauseFinder::addSample(qint16 sample)
{
    m_sumOfSquares += double(sample) * double(sample);
    if (++m_inFrame < FrameSamples)
        return;
    m_levels.append(char(levelStep(m_sumOfSquares / FrameSamples)));
    m_sumOfSquares = 0;
    m_inFrame = 0;
}

std::optional<double> PauseFinder::thresholdDb() const
{
    if (m_levels.isEmpty())
        return std::nullopt;
    std::array<qint64, Steps> counts{};
    for (const char level : m_levels)
        ++counts[uchar(level)];
    const double background = levelDb(percentile(counts, m_levels.size(), 0.10));
    const double speech = levelDb(percentile(counts, m_levels.size(), 0.95));
    if (speech - background < LeastSpreadDb)
        return std::nullopt;
    return background + (speech - background) * ThresholdShare;
}

PauseCuts PauseFinder::cuts() const
{
    const std::optional<double> threshold = thresholdDb();
    if (!threshold)
        return {};
    QList<PauseCut> cuts;
    const qsizetype frames = m_levels.size();
    qsizetype start = 0;
    while (start < frames) {
        if (levelDb(uchar(m_levels[start])) >= *threshold) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < frames && levelDb(uchar(m_levels[end])) < *threshold)
            ++end;
        const qint64 pauseMs = qint64(end - start) * FrameMs;
        const qint64 keptMs = KeptPauseMs(pauseMs);
        if (pauseMs - keptMs >= ShortestCutMs)
            cuts.append({qint64(start) * FrameMs + keptMs / 2, pauseMs - keptMs});
        start = end;
    }
    return PauseCuts(cuts);
}
