#include "engine/loudness/BookLoudness.h"

#include "engine/loudness/BookGroups.h"
#include "engine/loudness/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace {

// The make-up that pays for what the limiter takes from a file measured as measured (with no
// make-up of its own yet) on its way to target: the least that the limiter takes no more of, so
// that the file ends as loud as the gain alone would make it.
double LimiterMakeUp(MeasuredLoudness measured, const LimiterModel& limiter, double target)
{
    constexpr double Step = 0.05;
    const double before = measured.makeUp;
    for (double makeUp = 0; makeUp < BookLoudness::MostMakeUp; makeUp += Step) {
        measured.makeUp = before + makeUp;
        const GainChange gain = GainFor(measured, target);
        if (!gain.ceiling || limiter.limiterLossDb(*gain.ceiling - gain.db) <= makeUp)
            return makeUp;
    }
    return BookLoudness::MostMakeUp;
}

} // namespace

BookLoudness::BookLoudness(const QString& ffmpeg, const QString& sox, const QStringList& files,
                           QObject* parent)
    : QObject(parent), m_ffmpeg(ffmpeg), m_sox(sox), m_files(files)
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
    return m_loudness.count(file) > 0;
}

std::optional<MeasuredLoudness> BookLoudness::loudnessOf(int file) const
{
    const auto found = m_loudness.find(file);
    return found != m_loudness.end() ? found->second : std::nullopt;
}

void BookLoudness::measure(int file, double target, const SpeedChange& speed)
{
    const int book = bookOf(file);
    if (m_measures.count(book))
        return;
    Book& measure = m_measures[book];
    measure.target = target;
    measure.speed = speed;
    QList<MeterInput> inputs;
    for (const int part : partsOf(book))
        inputs.append(DecodedInput(m_ffmpeg, m_files.at(part)));
    startMeter(book, inputs, speed);
}

void BookLoudness::startMeter(int book, const QList<MeterInput>& inputs, const SpeedChange& speed)
{
    Book& measure = m_measures[book];
    // The meter that ended is the sender of the signal being handled: deleted afterwards.
    if (measure.meter)
        measure.meter.release()->deleteLater();
    measure.meter = std::make_unique<LoudnessMeter>(inputs, speed);
    const bool excerpt = measure.whole.has_value();
    connect(measure.meter.get(), &LoudnessMeter::finished, this,
            [this, book, excerpt](std::optional<MeasuredLoudness> result, bool stopped) {
                if (stopped)
                    return;
                if (!excerpt)
                    return bookMetered(book, result);
                // How much the tempo change lowers the excerpt's loudness.
                const QList<MeteredFile>& files = m_measures[book].meter->files();
                const std::optional<double> before = files.value(0).lufs;
                const std::optional<double> after = files.value(1).lufs;
                settle(book, before && after ? *after - *before : 0);
            });
    measure.meter->start();
}

void BookLoudness::bookMetered(int book, std::optional<MeasuredLoudness> whole)
{
    Book& measure = m_measures[book];
    measure.whole = whole;
    measure.files = measure.meter->files();
    const SpeedChange& speed = measure.speed;
    if (!whole || !speed.keepPitch || speed.percent == 100 || speed.percent <= 0)
        return settle(book);
    startMeter(
        book, TempoExcerptInputs(m_ffmpeg, m_sox, m_files.at(partsOf(book).first()), speed.percent),
        SpeedChange{});
}

// Each file of the book gets the book's gain, with its own true peak and, where the limiter holds
// its peaks, its own make-up for what the limiter takes.
void BookLoudness::settle(int book, double tempoChange)
{
    Book& measure = m_measures[book];
    const QList<int> parts = partsOf(book);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        std::optional<MeasuredLoudness> loudness = measure.whole;
        const MeteredFile file = measure.files.value(i);
        if (loudness && file.decoded) {
            loudness->truePeak = file.truePeak;
            loudness->makeUp -= tempoChange;
            loudness->makeUp += LimiterMakeUp(*loudness, file.limiter, measure.target);
        }
        m_loudness[parts.at(i)] = loudness;
        m_descriptions.insert(parts.at(i), file.description);
    }
    measure.meter.release()->deleteLater();
    measure.files.clear();
    emit measured(parts);
}

void BookLoudness::stop()
{
    for (auto& [book, measure] : m_measures)
        if (measure.meter)
            measure.meter->stop();
}
