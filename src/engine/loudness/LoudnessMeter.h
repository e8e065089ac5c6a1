#pragma once

#include "engine/loudness/Loudness.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <cmath>
#include <ebur128.h>
#include <memory>
#include <vector>

// Measures the integrated loudness and the true peak of several files together, as one programme
// (ITU-R BS.1770 with libebur128): FFmpeg decodes one file at a time to PCM on its standard
// output, which is measured as it comes, so that no file is ever held in memory whole. A file
// FFmpeg cannot decode is left out. Ends with finished().
class LoudnessMeter : public QObject {
    Q_OBJECT
public:
    LoudnessMeter(const QString& ffmpeg, const QStringList& files, QObject* parent = nullptr);
    ~LoudnessMeter() override;

    void start();
    // Ends the decoding; finished() follows with stopped set.
    void stop();

signals:
    // The measured loudness; none when nothing could be measured (pure silence, or no file
    // decoded).
    void finished(std::optional<MeasuredLoudness> measured, bool stopped);

private:
    struct Format;
    void startNext();
    void onOutput();
    bool readHeader();
    void measure(const char* data, qsizetype bytes);
    void onFileEnded(int exitCode, QProcess::ExitStatus status);
    void end(bool stopped);

    QString m_ffmpeg;
    QStringList m_files;
    qsizetype m_next = 0;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending; // bytes read but not measured yet: a header, or part of a frame
    int m_channels = 0;   // of the file being measured, once its header is read
    std::vector<ebur128_state*> m_states; // one per file measured
    double m_truePeak = -HUGE_VAL;
    bool m_ended = false;
};
