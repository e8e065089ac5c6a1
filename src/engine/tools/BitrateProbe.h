#pragma once

#include "engine/platform/StalePartials.h"
#include "engine/platform/UnexpectedFailure.h"
#include "engine/tools/KeptBitrate.h"
#include "engine/tools/ToolDeployment.h"
#include "engine/tools/ToolRun.h"

#include <QObject>
#include <QStringList>
#include <optional>

// Reads FFmpeg's description of a file: of each audio stream line ("Stream #0:0: Audio: mp3,
// 44100 Hz, stereo, fltp, 128 kb/s", indented by blanks), split at every blank, the next-to-last
// piece with blanks trimmed ("128"); the last such line decides, and the empty text when there is
// none. Only stream lines count: the texts of tags (a title, a comment, a picture's description)
// are printed on lines of their own after a name and a colon, and may read like anything.
QString ReadProbeOutput(const QString& output);

// What FFmpeg's description of a source it decodes for SoX tells of its rate: lossless audio by
// its codec (FLAC, ALAC, PCM as in WAV and AIFF, ...); its own rate is the first audio stream's;
// else audioKbps, the audio's rate as its tags' reader finds it (FFmpeg names none for Opus); else
// the whole file's, but only when the file holds no other stream, as a cover or a video would
// count as audio. Nothing is known without an audio stream.
SourceRateFacts DecodedRateFacts(const QString& output,
                                 std::optional<int> audioKbps = std::nullopt);

// The sample rate of the first audio stream in FFmpeg's description of a file ("44100 Hz"); 0
// when none is printed.
int ProbedSampleRate(const QString& output);

// The bit rate of a file's audio alone in kbit/s, as TagLib reads it; none when TagLib cannot
// read the file or tell a rate.
std::optional<int> TaggedAudioKbps(const QString& file);

// Finds the bit rate in kbit/s that a file keeping its own rate is encoded at, and the sample rate
// of the audio SoX gets from it; the answer comes through found(). What went wrong unexpectedly is
// told through unexpectedFailure(), before found().
class BitrateProbe : public QObject {
    Q_OBJECT
public:
    explicit BitrateProbe(const DeployedTools& tools, QObject* parent = nullptr);
    ~BitrateProbe() override;

    // Runs FFmpeg on the file, its diagnostic output captured in a capture file of this probe's
    // own, and reads the rate from it (KeptKbps of an MP3's own rate, or of DecodedRateFacts for
    // any other source; none when none was found, or the answer was damaged) and the sample rate
    // (ProbedSampleRate).
    void probeFile(const QString& file);
    // Reads the rates the same way from a description of the file FFmpeg has already printed.
    void readDescription(const QString& file, const QString& output);

    bool isRunning() const { return m_run.isRunning(); }
    void stop() { m_run.stop(); }

signals:
    // FFmpeg's run is waited for, as ToolRun tells.
    void waiting(int ticks);
    void waitEnded();
    void found(std::optional<int> kbps, int sampleRate);
    void unexpectedFailure(const UnexpectedFailure& failure);

private:
    void readCapture();
    void answer(const QString& output);
    void removeCapture();
    void deliver(std::optional<int> kbps, int sampleRate = 0);

    DeployedTools m_tools;
    ToolRun m_run;
    QString m_capture;
    PartialLock m_captureLock; // no other run's clean-up takes the capture while it is used
    QString m_file;
};
