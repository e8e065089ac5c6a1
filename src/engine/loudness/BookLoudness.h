#pragma once

#include "engine/loudness/Loudness.h"
#include "engine/loudness/LoudnessMeter.h"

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
// The first pass measures the loudness, the true peak and how the energy lies over the peaks.
// Where the gain to the target needs the limiter, and the peaks say it may take more than
// MakeUpTolerance from the loudness, the limited audio is measured again and the gain made up for
// what the limiter takes, a few times at most, until the book is within MakeUpTolerance of the
// target.
class BookLoudness : public QObject {
    Q_OBJECT
public:
    // lengthsMs: each file's length, where known (0 when not), which tells the cheaper decoder.
    BookLoudness(const QString& ffmpeg, const QString& sox, const QStringList& files,
                 const QList<qint64>& lengthsMs = {}, QObject* parent = nullptr);
    ~BookLoudness() override;

    // Whether the loudness of the file's book has been measured.
    bool isMeasured(int file) const;
    // The loudness of the file's book, once measured; none when it could not be measured.
    std::optional<MeasuredLoudness> loudnessOf(int file) const;

    // Measures the file's book for the target unless it is measured or being measured;
    // measured() follows.
    // speed: the file's speed change, which the limited audio is measured with.
    void measure(int file, double target, const SpeedChange& speed);
    // Ends every measure under way; no measured() follows for them.
    void stop();

    static constexpr double MakeUpTolerance = 0.5;
    static constexpr int MostLimitedPasses = 4;
    // A step is at most this many times the shortfall.
    static constexpr double MinimumSlope = 0.2;
    static constexpr double MostMakeUp = 10;

signals:
    // The book of these files has been measured.
    void measured(const QList<int>& files);

private:
    struct Book {
        double target = 0;
        SpeedChange speed;
        std::optional<MeasuredLoudness> loudness;
        PeakHistogram peaks;
        bool settled = false;
        int limitedPasses = 0;
        // The loudness the limited pass before the last measured, and its make-up gain.
        std::optional<double> previousResult;
        double previousMakeUp = 0;
        std::unique_ptr<LoudnessMeter> meter;
    };

    int bookOf(int file);
    QList<int> partsOf(int book) const;
    enum class Pass { Loudness, Limited };
    void startMeter(int book, Pass pass);
    void meterEnded(int book, std::optional<MeasuredLoudness> result, Pass pass);
    void afterPeaks(int book);
    void afterLimitedPass(int book, std::optional<MeasuredLoudness> result);
    void settle(int book);

    MeterTools m_tools;
    QStringList m_files;
    QList<qint64> m_lengthsMs;
    QList<int> m_books;             // each file's book, once found
    std::map<int, Book> m_measures; // by book
};
