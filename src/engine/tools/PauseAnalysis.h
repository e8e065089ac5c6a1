#pragma once

#include "engine/audio/PauseCuts.h"
#include "engine/audio/PauseFinder.h"
#include "engine/tools/ToolDeployment.h"

#include <QObject>
#include <QProcess>
#include <memory>

// Finds the pauses of a source to cut before it is converted: the source is decoded as the
// conversion decodes it (SoX reads an MP3, FFmpeg anything else) to mono PCM at PauseFinder's
// rate, which the finder takes as it comes; a ten-hour book is read in about the time SoX takes
// to decode it, and never held whole. The answer comes through found(): no cuts when the source
// could not be decoded (the conversion then says why) or when the analysis was stopped.
class PauseAnalysis : public QObject {
    Q_OBJECT
public:
    explicit PauseAnalysis(const DeployedTools& tools, QObject* parent = nullptr);
    ~PauseAnalysis() override;

    void analyse(const QString& source);
    bool isRunning() const { return m_process != nullptr; }
    // Ends the decoding; found() follows with no cuts.
    void stop();

signals:
    void found(const PauseCuts& cuts);

private:
    void readSamples();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void deliver(const PauseCuts& cuts);

    DeployedTools m_tools;
    std::unique_ptr<QProcess> m_process;
    PauseFinder m_finder;
    bool m_stopped = false;
};
