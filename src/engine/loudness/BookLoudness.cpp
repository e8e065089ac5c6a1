#include "engine/loudness/BookLoudness.h"

#include "engine/loudness/BookGroups.h"
#include "engine/loudness/LoudnessMeter.h"

BookLoudness::BookLoudness(const QString& ffmpeg, const QStringList& files, QObject* parent)
    : QObject(parent), m_ffmpeg(ffmpeg), m_files(files)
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

bool BookLoudness::isMeasured(int file) const
{
    return !m_books.isEmpty() && m_measured.contains(m_books.at(file));
}

std::optional<MeasuredLoudness> BookLoudness::loudnessOf(int file) const
{
    return isMeasured(file) ? m_measured.value(m_books.at(file)) : std::nullopt;
}

void BookLoudness::measure(int file)
{
    const int book = bookOf(file);
    if (m_measured.contains(book) || m_meters.count(book))
        return;
    QStringList parts;
    for (int i = 0; i < m_books.size(); ++i)
        if (m_books.at(i) == book)
            parts.append(m_files.at(i));
    auto meter = std::make_unique<LoudnessMeter>(m_ffmpeg, parts);
    connect(meter.get(), &LoudnessMeter::finished, this,
            [this, book](std::optional<MeasuredLoudness> loudness, bool stopped) {
                if (!stopped)
                    bookMeasured(book, loudness);
            });
    LoudnessMeter* started = meter.get();
    m_meters.emplace(book, std::move(meter));
    started->start();
}

void BookLoudness::stop()
{
    for (auto& [book, meter] : m_meters)
        meter->stop();
}

void BookLoudness::bookMeasured(int book, std::optional<MeasuredLoudness> loudness)
{
    m_measured.insert(book, loudness);
    // The meter is the sender of the signal being handled: delete it afterwards.
    if (const auto found = m_meters.find(book); found != m_meters.end()) {
        found->second.release()->deleteLater();
        m_meters.erase(found);
    }
    QList<int> files;
    for (int i = 0; i < m_books.size(); ++i)
        if (m_books.at(i) == book)
            files.append(i);
    emit measured(files);
}
