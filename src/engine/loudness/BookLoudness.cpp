#include "engine/loudness/BookLoudness.h"

#include "engine/loudness/BookGroups.h"
#include "engine/loudness/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace {

// The make-up a limited pass that fell short by shortfall points to. The limiter takes about the
// same share of what the peaks' bound allows at any make-up (a share the pass has just measured),
// and a higher make-up lowers the threshold, so that the limiter takes more: the search ends where
// the make-up pays for what the limiter takes.
double calibratedMakeUp(MeasuredLoudness measured, const PeakHistogram& peaks, double target,
                        double shortfall)
{
    const auto bound = [&peaks, target](const MeasuredLoudness& at) {
        const GainChange gain = GainFor(at, target);
        return gain.ceiling ? peaks.limiterLossBound(*gain.ceiling - gain.db) : 0.0;
    };
    const double taken = measured.makeUp + shortfall;
    const double allowed = bound(measured);
    if (taken <= 0 || allowed <= 0)
        return measured.makeUp + shortfall;
    const double share = std::min(taken / allowed, 1.0);
    measured.makeUp += shortfall;
    for (int step = 0; step < 20; ++step) {
        const double wanted = std::min(share * bound(measured), BookLoudness::MostMakeUp);
        const bool met = std::abs(wanted - measured.makeUp) < 0.05;
        measured.makeUp = wanted;
        if (met)
            break;
    }
    return measured.makeUp;
}

} // namespace

BookLoudness::BookLoudness(const QString& ffmpeg, const QString& sox, const QStringList& files,
                           const QList<qint64>& lengthsMs, QObject* parent)
    : QObject(parent), m_tools{ffmpeg, sox}, m_files(files), m_lengthsMs(lengthsMs)
{}

BookLoudness::~BookLoudness() = default;

int BookLoudness::bookOf(int file)
{
    if (m_books.isEmpty()) {
        QList<BookTags> tags;
        for (const QString& each : m_files)
            tags.append(ReadBookTags(each));
        m_books = BookOfEach(m_files, tags);
    }
    return m_books.at(file);
}

QList<int> BookLoudness::partsOf(int book) const
{
    QList<int> parts;
    for (int i = 0; i < m_books.size(); ++i)
        if (m_books.at(i) == book)
            parts.append(i);
    return parts;
}

bool BookLoudness::isMeasured(int file) const
{
    if (m_books.isEmpty())
        return false;
    const auto found = m_measures.find(m_books.at(file));
    return found != m_measures.end() && found->second.settled;
}

std::optional<MeasuredLoudness> BookLoudness::loudnessOf(int file) const
{
    return isMeasured(file) ? m_measures.at(m_books.at(file)).loudness : std::nullopt;
}

void BookLoudness::measure(int file, double target, const SpeedChange& speed)
{
    const int book = bookOf(file);
    if (m_measures.count(book))
        return;
    m_measures[book].target = target;
    m_measures[book].speed = speed;
    startMeter(book, Pass::Loudness);
}

void BookLoudness::startMeter(int book, Pass pass)
{
    Book& measure = m_measures[book];
    QList<MeterInput> inputs;
    for (const int part : partsOf(book)) {
        const qint64 lengthMs = m_lengthsMs.value(part);
        inputs.append(
            pass == Pass::Limited
                ? ChangedInput(m_tools, m_files.at(part),
                               {measure.speed, GainFor(*measure.loudness, measure.target)},
                               lengthMs)
                : DecodedInput(m_tools, m_files.at(part), lengthMs));
    }
    // The meter that ended is the sender of the signal being handled: deleted afterwards.
    if (measure.meter)
        measure.meter.release()->deleteLater();
    // The limited passes need the loudness alone.
    measure.meter = std::make_unique<LoudnessMeter>(inputs, pass == Pass::Loudness);
    connect(measure.meter.get(), &LoudnessMeter::finished, this,
            [this, book, pass](std::optional<MeasuredLoudness> result, bool stopped) {
                if (!stopped)
                    meterEnded(book, result, pass);
            });
    measure.meter->start();
}

void BookLoudness::meterEnded(int book, std::optional<MeasuredLoudness> result, Pass pass)
{
    Book& measure = m_measures[book];
    if (pass == Pass::Limited)
        return afterLimitedPass(book, result);
    measure.loudness = result;
    measure.peaks = measure.meter->peakHistogram();
    afterPeaks(book);
}

// With the peaks known: settled, unless the limiter may take too much of the loudness.
void BookLoudness::afterPeaks(int book)
{
    Book& measure = m_measures[book];
    if (!measure.loudness)
        return settle(book);
    const GainChange gain = GainFor(*measure.loudness, measure.target);
    if (!gain.ceiling || measure.peaks.limiterLossBound(*gain.ceiling - gain.db) <= MakeUpTolerance)
        return settle(book);
    ++measure.limitedPasses;
    startMeter(book, Pass::Limited);
}

void BookLoudness::afterLimitedPass(int book, std::optional<MeasuredLoudness> result)
{
    Book& measure = m_measures[book];
    // What the gain and the limiter made of the book; none: the limited audio could not be
    // measured, and the gain stays as it is.
    const double shortfall = result ? measure.target - result->lufs : 0;
    if (std::abs(shortfall) <= MakeUpTolerance || measure.limitedPasses >= MostLimitedPasses)
        return settle(book);
    // The more gain, the more the limiter takes: each dB of gain yields less than a dB of
    // loudness, as the peaks foretell for the first step, and the last two passes show after it
    // (a secant step).
    double step = calibratedMakeUp(*measure.loudness, measure.peaks, measure.target, shortfall) -
                  measure.loudness->makeUp;
    if (measure.previousResult && result->lufs != *measure.previousResult) {
        const double slope = (result->lufs - *measure.previousResult) /
                             (measure.loudness->makeUp - measure.previousMakeUp);
        step = shortfall / std::clamp(slope, MinimumSlope, 1.0);
    }
    measure.previousResult = result->lufs;
    measure.previousMakeUp = measure.loudness->makeUp;
    // Audio whose loudness lies in its peaks cannot reach the target without the limiter
    // flattening it: the make-up stops short of that.
    measure.loudness->makeUp = std::min(measure.loudness->makeUp + step, MostMakeUp);
    ++measure.limitedPasses;
    startMeter(book, Pass::Limited);
}

void BookLoudness::settle(int book)
{
    Book& measure = m_measures[book];
    measure.settled = true;
    if (measure.meter)
        measure.meter.release()->deleteLater();
    emit measured(partsOf(book));
}

void BookLoudness::stop()
{
    for (auto& [book, measure] : m_measures)
        if (measure.meter)
            measure.meter->stop();
}
