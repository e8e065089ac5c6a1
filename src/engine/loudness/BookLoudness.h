#pragma once

#include "engine/loudness/Loudness.h"
#include "engine/loudness/LoudnessMeter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

// The measuring pass of a run: the loudness of each file's book (BookOfEach), measured once for
// the whole book when its first file is about to begin, while other files convert. The books are
// found from the files' tags when the first measure is asked for.
//
// One pass over the book measures its loudness as the conversion will play it, and each file's
// true peak and what the limiter would take from it. The book gets one gain to the target; a file
// whose peaks need the limiter gets on top the make-up for what the limiter takes from it, so that
// every file keeps its level beside the others. Where the speed change keeps the pitch, an excerpt
// of the book's first file is measured before and after SoX's tempo change too, as the tempo
// change lowers the loudness a little.
class BookLoudness : public QObject {
    Q_OBJECT
public:
    BookLoudness(const QString& ffmpeg, const QString& sox, const QStringList& files,
                 QObject* parent = nullptr);
    ~BookLoudness() override;

    // Whether the loudness of the file's book has been measured.
    bool isMeasured(int file) const;
    // The loudness of the file's book, once measured; none when it could not be measured.
    std::optional<MeasuredLoudness> loudnessOf(int file) const;
    // FFmpeg's description of the file as the measuring pass decoded it, for the bit rate probe;
    // empty before its book is measured.
    QString descriptionOf(int file) const { return m_descriptions.value(file); }

    // Measures the file's book for the target unless it is measured or being measured;
    // measured() follows.
    // speed: the file's speed change, which the loudness is measured as heard with.
    void measure(int file, double target, const SpeedChange& speed);
    // Ends every measure under way; no measured() follows for them.
    void stop();

    // Audio whose loudness lies in its peaks cannot reach the target without the limiter
    // flattening it: the make-up stops short of that.
    static constexpr double MostMakeUp = 10;

signals:
    // The book of these files has been measured.
    void measured(const QList<int>& files);

private:
    struct Book {
        double target = 0;
        SpeedChange speed;
        std::unique_ptr<LoudnessMeter> meter; // while it measures
        // What the whole book's pass found, while the tempo's excerpt is measured.
        std::optional<MeasuredLoudness> whole;
        QList<MeteredFile> files;
    };

    int bookOf(int file);
    QList<int> partsOf(int book) const;
    void startMeter(int book, const QList<MeterInput>& inputs, const SpeedChange& speed);
    void bookMetered(int book, std::optional<MeasuredLoudness> whole);
    void settle(int book, double tempoChange = 0);

    QString m_ffmpeg;
    QString m_sox;
    QStringList m_files;
    QList<int> m_books;                                        // each file's book, once found
    std::map<int, Book> m_measures;                            // by book
    std::map<int, std::optional<MeasuredLoudness>> m_loudness; // by file, once its book settles
    QHash<int, QString> m_descriptions;                        // by file, once its book settles
};
