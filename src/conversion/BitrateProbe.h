#pragma once

#include "conversion/ProcessWait.h"
#include "conversion/ToolDeployment.h"

#include <QObject>
#include <QStringList>

class CaptionProgressBar;
class Dialogs;

// What FFmpeg's description of a file says about its bit rate.
struct ProbeReading {
    QString bitrate;             // from the last line holding "Audio:"; empty when there is none
    QStringList unreadableLines; // "Audio:" lines without the pieces a bit rate is read from
};

// Reads FFmpeg's diagnostic output: of each line holding "Audio:", split at every blank, the
// next-to-last piece with blanks trimmed ("... fltp, 128 kb/s" gives "128"); the last such line
// decides. A line too short for that gives itself, trimmed, and is listed as unreadable.
ProbeReading ReadProbeOutput(const QString& output);

// The number in a bit-rate entry: "kbps" removed in any case, then the leading number ("320 kbps"
// gives "320"; no number gives "0").
QString BitrateFromEntry(const QString& entry);

// Finds the bit rate a file is to be encoded at, in kbit/s as text; the answer comes through
// found(). Errors are shown in the error box of the routine that met them.
class BitrateProbe : public QObject {
    Q_OBJECT
public:
    BitrateProbe(const DeployedTools& tools, CaptionProgressBar& bar, Dialogs& dialogs,
                 QObject* parent = nullptr);

    // Runs FFmpeg on the file, its diagnostic output captured in the tools' "out.txt", and reads
    // the rate from it; the empty text when none was found.
    void GetBitrateOfMP3(const QString& file);

    // A fixed-rate entry ("64 kbps") gives its number without running anything; otherwise an
    // existing file is probed, and anything else gives "128".
    void GetBitrateCombo(const QString& entry, const QString& file);

    bool isRunning() const { return m_wait.isRunning(); }
    void stop() { m_wait.stop(); }

signals:
    void found(const QString& bitrate);

private:
    void readCapture();
    void deliver(const QString& bitrate);

    DeployedTools m_tools;
    CaptionProgressBar& m_bar;
    Dialogs& m_dialogs;
    ProcessWait m_wait;
};
