#pragma once

#include "engine/loudness/Loudness.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

class LoudnessMeter;

// The measuring pass of a run: the loudness of each file's book (BookOfEach), measured once for
// the whole book when its first file is about to begin, while other files convert. The books are
// found from the files' tags when the first measure is asked for.
class BookLoudness : public QObject {
    Q_OBJECT
public:
    BookLoudness(const QString& ffmpeg, const QStringList& files, QObject* parent = nullptr);
    ~BookLoudness() override;

    // Whether the loudness of the file's book has been measured.
    bool isMeasured(int file) const;
    // The loudness of the file's book, once measured; none when it could not be measured.
    std::optional<MeasuredLoudness> loudnessOf(int file) const;

    // Measures the file's book unless it is measured or being measured; measured() follows.
    void measure(int file);
    // Ends every measure under way; no measured() follows for them.
    void stop();

signals:
    // The book of these files has been measured.
    void measured(const QList<int>& files);

private:
    int bookOf(int file);
    void bookMeasured(int book, std::optional<MeasuredLoudness> loudness);

    QString m_ffmpeg;
    QStringList m_files;
    QList<int> m_books;                                     // each file's book, once found
    QHash<int, std::optional<MeasuredLoudness>> m_measured; // by book
    std::map<int, std::unique_ptr<LoudnessMeter>> m_meters; // the books being measured
};
