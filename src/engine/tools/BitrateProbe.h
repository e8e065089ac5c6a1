#pragma once

#include "engine/platform/UnexpectedFailure.h"
#include "engine/platform/StalePartials.h"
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

// The rate, in kbit/s as text, that a source FFmpeg decodes for SoX is encoded at, read from
// FFmpeg's description of it: for lossless audio (FLAC, ALAC, PCM as in WAV and AIFF, ...) the
// highest rate of the list; for other audio the list's rate nearest its own at or below it, the
// lowest when its own is lower still. Its own rate is the first audio stream's; else audioKbps,
// the audio's rate as its tags' reader finds it (FFmpeg names none for Opus); else the whole
// file's, but only when the file holds no other stream, as a cover or a video would count as
// audio. Empty when none of these is known.
QString DecodedSourceRate(const QString& output, std::optional<int> audioKbps = std::nullopt);

// The sample rate of the first audio stream in FFmpeg's description of a file ("44100 Hz"); 0
// when none is printed.
int ProbedSampleRate(const QString& output);

// The bit rate of a file's audio alone in kbit/s, as TagLib reads it; none when TagLib cannot
// read the file or tell a rate.
std::optional<int> TaggedAudioKbps(const QString& file);

// The list's rate nearest kbps at or below it; the lowest when kbps is lower still.
int ListRateAtOrBelow(int kbps);

// A probe's answer as a bit rate SoX can encode at: a whole number from 8 to 320; nothing for
// anything else (a corrupt file's "channels,", an empty answer).
std::optional<int> UsableBitrate(const QString& answer);

// Finds the bit rate a file is to be encoded at, in kbit/s as text, and the sample rate of the
// audio SoX gets from it; the answer comes through found(). What went wrong unexpectedly is told
// through unexpectedFailure(), before found().
class BitrateProbe : public QObject {
    Q_OBJECT
public:
    explicit BitrateProbe(const DeployedTools& tools, QObject* parent = nullptr);
    ~BitrateProbe() override;

    // Runs FFmpeg on the file, its diagnostic output captured in a capture file of this probe's
    // own, and reads the rate from it (an MP3's own, or DecodedSourceRate for any other source;
    // the empty text when none was found) and the sample rate (ProbedSampleRate).
    void probeFile(const QString& file);

    bool isRunning() const { return m_run.isRunning(); }
    void stop() { m_run.stop(); }

signals:
    void captionChanged(const QString& caption);
    void found(const QString& bitrate, int sampleRate);
    void unexpectedFailure(const UnexpectedFailure& failure);

private:
    void readCapture();
    void removeCapture();
    void deliver(const QString& bitrate, int sampleRate = 0);

    DeployedTools m_tools;
    ToolRun m_run;
    QString m_capture;
    PartialLock m_captureLock; // no other run's clean-up takes the capture while it is used
    QString m_file;
};
