#pragma once

#include "engine/loudness/LimiterModel.h"
#include "engine/loudness/Loudness.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

// How one file's audio reaches the meter: a tool writing 32-bit float WAV on its standard output,
// fed through a pipe by another tool when a feeder is named.
struct MeterInput {
    QString program;
    QStringList arguments;
    QString feeder;
    QStringList feederArguments;
};

// The file as the conversion decodes it, by FFmpeg: the first audio stream, at most two channels
// (so that a mono file is measured as mono), at its own sample rate.
MeterInput DecodedInput(const QString& ffmpeg, const QString& file);

// The first ExcerptSeconds of the file as decoded, then the same after SoX's tempo change to
// percent keeping the pitch: measured apart (each MeteredFile's own loudness) they tell how much
// the tempo change lowers the loudness as it joins the pieces it keeps.
inline constexpr int ExcerptSeconds = 10;
QList<MeterInput> TempoExcerptInputs(const QString& ffmpeg, const QString& sox, const QString& file,
                                     int percent);

// What the meter found of one file beside the loudness of them all.
struct MeteredFile {
    bool decoded = false;
    double truePeak = 0;        // dBTP
    std::optional<double> lufs; // of this file alone, as heard; none for pure silence
    LimiterModel limiter;
    // What the decoding tool printed of the file before its audio (FFmpeg's description, as its
    // bit rate probe reads it), whether or not it decoded it; empty unless it came whole.
    QString description;
};

class QThread;

// Measures the integrated loudness and the true peak of several files together, as one programme
// (ITU-R BS.1770 with libebur128), and of each file what the limiter would take: one file at a time
// is decoded to PCM on a tool's standard output, which is measured as it comes, so that no file is
// ever held in memory whole. A file that cannot be decoded is left out. The decoding tools and the
// measuring live on a thread of their own: the true peak's oversampling would otherwise hold up the
// caller's event loop. Ends with finished().
class LoudnessMeter : public QObject {
    Q_OBJECT
public:
    // speed: how the conversion will play the files, which the make-up and the limiter's model
    // follow.
    explicit LoudnessMeter(const QList<MeterInput>& inputs, const SpeedChange& speed = {},
                           QObject* parent = nullptr);
    ~LoudnessMeter() override;

    void start();
    // Ends the decoding: no tool is left running once it returns. finished() follows at once with
    // stopped set.
    void stop();

    // Each input's own findings, once finished() has come.
    const QList<MeteredFile>& files() const { return m_files; }

signals:
    // The measured loudness, the highest true peak, and as the make-up what the speed change's
    // shift of pitch takes from the loudness (the weighting hears the shifted frequencies); none
    // when nothing could be measured (pure silence, or no file decoded).
    void finished(std::optional<MeasuredLoudness> measured, bool stopped);

private:
    void endThread();
    void end(std::optional<MeasuredLoudness> measured, bool stopped);

    QList<MeterInput> m_inputs;
    SpeedChange m_speed;
    QList<MeteredFile> m_files;
    std::unique_ptr<QThread> m_thread;
    bool m_ended = false;
};
