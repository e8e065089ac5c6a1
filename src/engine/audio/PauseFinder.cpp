/*
 * Turns the fed 16-bit samples into one level byte per 10 ms, counts each in a histogram, and
 * holds the bytes in memory up to a limit before appending them to a temporary file. thresholdDb
 * reads only the histogram; cuts replays every level in order, file first and then memory, and
 * marks runs below the threshold as pauses.
 */
#include "engine/audio/PauseFinder.h"

#include "engine/platform/PrivateTempFolder.h"

#include <QDir>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int FrameMs = 10;
// 16000 Hz × 10 ms / 1000 = 160 samples per frame.
constexpr int FrameSamples = PauseFinder::SampleRate * FrameMs / 1000;
constexpr double FloorDb = -120;
constexpr double StepsPerDb = 2;
// -120 dB at 2 steps per dB gives 240 steps, plus one for 0 dB: 241, which the constructor checks
// against LevelSteps.
constexpr int Steps = int(-FloorDb * StepsPerDb) + 1;
using Histogram = std::array<qint64, Steps>;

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
    // The mean square is taken relative to full scale squared; the 1e-30 floor keeps log10 away
    // from zero, so digital silence clamps to step 0.
    const double db = 10 * std::log10(std::max(meanSquare, 1e-30) / (32768.0 * 32768.0));
    return uchar(std::lround(std::clamp(db - FloorDb, 0.0, -FloorDb) * StepsPerDb));
}

// The level that share of the frames stay below.
uchar percentile(const Histogram& counts, qint64 total, double share)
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
    // E.g. 800 ms keeps 400; 400 ms keeps 250 (clamped up); 4 s keeps 1000.
    return std::clamp(pauseMs / 2, LeastKeptMs, MostKeptMs);
}

PauseFinder::PauseFinder(qsizetype levelsInMemory) : m_levelsInMemory(levelsInMemory)
{
    static_assert(LevelSteps == Steps);
}

void PauseFinder::feed(QByteArrayView samples)
{
    qsizetype at = 0;
    // A byte left over from the previous call is the low byte, and the first new byte completes
    // that sample.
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
    addLevel(levelStep(m_sumOfSquares / FrameSamples));
    m_sumOfSquares = 0;
    m_inFrame = 0;
}

void PauseFinder::addLevel(uchar level)
{
    ++m_counts[level];
    ++m_frames;
    // At the limit, the held levels move to the file before this one is added; after a failure,
    // m_keepInMemory stops any further tries.
    if (m_levels.size() >= m_levelsInMemory && !m_keepInMemory)
        putAside();
    m_levels.append(char(level));
}

// Moves the levels held in memory to the end of the temporary file. A file that cannot be made or
// written keeps what it has; the levels from then on stay in memory.
void PauseFinder::putAside()
{
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>(
            QDir(TemporaryFolder()).filePath(QStringLiteral("brindlewave-levels-XXXXXX")));
        if (!m_file->open()) {
            m_file.reset();
            m_keepInMemory = true;
            return;
        }
    }
    // A short write leaves m_levels and m_inFile as they are, and from then on levels stay in
    // memory.
    if (m_file->write(m_levels) != m_levels.size()) {
        m_keepInMemory = true;
        return;
    }
    m_inFile += m_levels.size();
    m_levels.resize(0);
}

bool PauseFinder::forEachLevel(const std::function<void(uchar)>& take) const
{
    if (m_file) {
        if (!m_file->seek(0))
            return false;
        // Only m_inFile bytes are read back, in blocks no larger than the in-memory limit; an
        // early end of data counts as a failure.
        for (qint64 left = m_inFile; left > 0;) {
            const QByteArray block = m_file->read(std::min<qint64>(left, m_levelsInMemory));
            if (block.isEmpty())
                return false;
            for (const char level : block)
                take(uchar(level));
            left -= block.size();
        }
    }
    for (const char level : m_levels)
        take(uchar(level));
    return true;
}

std::optional<double> PauseFinder::thresholdDb() const
{
    if (m_frames == 0)
        return std::nullopt;
    // Background is the 10th percentile and speech the 95th; e.g. -60 and -20 dB give a threshold
    // of -60 + 40/3 ≈ -46.7 dB.
    const double background = levelDb(percentile(m_counts, m_frames, 0.10));
    const double speech = levelDb(percentile(m_counts, m_frames, 0.95));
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
    const auto pauseEnds = [&cuts](qint64 start, qint64 end) {
        const qint64 pauseMs = (end - start) * FrameMs;
        const qint64 keptMs = KeptPauseMs(pauseMs);
        // Frames count 10 ms each; e.g. a 120-frame pause is 1200 ms and keeps 600, so a 600 ms
        // cut starts 300 ms into it, leaving half the kept length on each side.
        if (pauseMs - keptMs >= ShortestCutMs)
            cuts.append({start * FrameMs + keptMs / 2, pauseMs - keptMs});
    };
    qint64 frame = 0;
    std::optional<qint64> pauseStart;
    const bool read = forEachLevel([&](uchar level) {
        const bool quiet = levelDb(level) < *threshold;
        if (quiet && !pauseStart)
            pauseStart = frame;
        else if (!quiet && pauseStart) {
            pauseEnds(*pauseStart, frame);
            pauseStart.reset();
        }
        ++frame;
    });
    if (!read)
        return {};
    // A pause that runs to the end of the audio is closed at the last frame.
    if (pauseStart)
        pauseEnds(*pauseStart, frame);
    return PauseCuts(cuts);
}
