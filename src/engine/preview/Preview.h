#pragma once

#include "engine/choices/ConversionChoices.h"
#include "engine/loudness/Loudness.h"
#include "engine/preview/PreviewPlan.h"
#include "engine/tools/FileFailure.h"
#include "engine/tools/ToolDeployment.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class BookLoudness;
class PauseAnalysis;
class PreviewPipe;
class SoundOutput;

// Plays a short stretch of a file as the chosen speed, pitch choice and bit rate would make it,
// through SoX as a conversion runs it (FFmpeg decoding any source that is not an MP3). One preview
// at a time, made by one pipe of tool runs at a time: a new start waits until the runs of the one
// before have ended. With a loudness target, the source's book among the listed files (the source
// alone when it stands alone) is measured first as a run measures it (BookLoudness), once for each
// target, and the source plays at the gain its conversion would give it.
// With pauses to shorten, the source's pauses are found first as a conversion finds them (once;
// the whole file, as SoX or FFmpeg decodes it) and the stretch plays with those inside it
// shortened.
class Preview : public QObject {
    Q_OBJECT
public:
    // The choices as the user holds them at the moment of reading.
    using Choices = std::function<ConversionChoices()>;
    // The files a run would convert now, among which a source's book is found.
    using ListedFiles = std::function<QStringList()>;

    Preview(SoundOutput& output, Choices choices, ListedFiles listed = {},
            QObject* parent = nullptr);
    ~Preview() override;

    // Plays source from its preview start; a preview under way ends first.
    void play(const QString& source);
    // The choices changed: a preview under way goes on from where it was, at the new choices.
    void restart();
    // Silences the preview; its tool runs end and toolsEnded() follows.
    void stop();

    bool isPlaying() const { return m_playing; }
    // True while the loudness of the source's book is measured before the sound begins.
    bool isMeasuring() const { return m_book != nullptr; }
    // True while the source's pauses are looked for before the sound begins.
    bool isFindingPauses() const { return m_pauseAnalysis != nullptr; }
    // The files of the source's book, the source alone when it stands alone; found when a
    // loudness target is first asked for.
    const QStringList& bookParts() const { return m_parts; }
    // True while tools run for a preview, also for a preview that was just stopped.
    bool hasRunningTools() const { return m_pipe != nullptr; }
    const QString& source() const { return m_source; }

signals:
    void playingChanged(bool playing);
    // The loudness of the source's book began or stopped being measured.
    void measuringChanged(bool measuring);
    // The source's pauses began or stopped being looked for.
    void findingPausesChanged(bool finding);
    // The choices give no speed SoX can play at; nothing was started.
    void refused(StartProblem problem);
    void noSoundOutput();
    // The source could not be played, for the reasons a conversion fails for.
    void failed(const FileFailure& failure);
    void toolsEnded();

private:
    void startSound();
    void launch();
    bool awaitLoudness(const ConversionChoices& choices);
    bool awaitPauses(const ConversionChoices& choices);
    void stopPauseAnalysis();
    PauseCuts pauseCutsFor(const ConversionChoices& choices) const;
    void pipeEnded();
    void playedAll();
    void writeSound(const QByteArray& bytes);
    void fail(const FileFailure& failure);
    void setPlaying(bool playing);
    void releaseTools();
    void endMeasuring();

    SoundOutput& m_output;
    Choices m_choices;
    PcmFormat m_format;
    DeployedTools m_tools;
    PreviewPipe* m_pipe = nullptr;
    bool m_pipeWanted = false; // a new pipe starts once the running one has ended
    bool m_playing = false;
    QString m_source;
    PreviewSourceFacts m_facts;
    qint64 m_fromMs = 0;       // where in the source the sound playing now began
    int m_speedPercent = 100;  // the speed of the sound playing now
    QByteArray m_partialFrame; // bytes of a frame the decoder has not finished yet
    ListedFiles m_listed;
    QStringList m_parts;                  // the source's book
    std::unique_ptr<BookLoudness> m_book; // measuring m_bookKey
    QString m_bookKey;
    // What was measured of each of the book's files (as m_parts), by book and target
    // (measuredKey); none: the book could not be measured.
    QHash<QString, QList<std::optional<MeasuredLoudness>>> m_measured;
    std::unique_ptr<PauseAnalysis> m_pauseAnalysis; // finding the pauses of m_pausesSource
    QString m_pausesSource;
    QHash<QString, PauseCuts> m_pauseCuts; // by source
    PauseCuts m_playingCuts;               // taken out of the sound playing now
};
