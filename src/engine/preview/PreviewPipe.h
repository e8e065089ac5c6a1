#pragma once

#include "engine/tools/FileFailure.h"
#include "engine/tools/ToolRun.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <optional>

// The tool runs of one preview: a first SoX reads the source, or the WAV FFmpeg decodes of it,
// and writes MP3 into a pipe; a second SoX decodes that and writes PCM, which comes out through
// pcm(). No shell, no file in between.
class PreviewPipe : public QObject {
    Q_OBJECT
public:
    struct Command {
        QString sox;
        QString ffmpeg;
        QString source;                     // named in the reasons of a failure
        QStringList sourceDecoderArguments; // FFmpeg's; empty when SoX reads the source itself
        QStringList encoderArguments;
        QStringList decoderArguments;
    };

    explicit PreviewPipe(const Command& command, QObject* parent = nullptr);
    ~PreviewPipe() override;

    void start();
    // Ends every run; nothing more comes through pcm(), and ended() follows with no failure.
    void stop();

    // Once ended: why the sound could not be made, in the tools' words; none when it was made to
    // its end or stopped.
    const std::optional<FileFailure>& failure() const { return m_failure; }

signals:
    void pcm(const QByteArray& bytes);
    // Every run has ended.
    void ended();

private:
    // One tool's run and how it ended.
    struct Run {
        std::unique_ptr<QProcess> process;
        ToolResult result;
        bool cut = false; // killed by this pipe
    };

    void prepare(Run& run, const QString& program, const QStringList& arguments);
    void cut(Run& run);
    void runEnded(Run& run);
    std::optional<FileFailure> findFailure() const;
    std::optional<FileFailure> soxFailure(const ToolResult& result) const;

    Command m_command;
    Run m_sourceDecoder; // FFmpeg, for a source SoX does not read itself
    Run m_encoder;
    Run m_decoder;
    int m_running = 0;
    qint64 m_pcmBytes = 0;
    bool m_stopping = false;
    std::optional<FileFailure> m_failure;
};
