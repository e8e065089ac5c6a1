#pragma once

#include "engine/run/FileFailure.h"
#include "engine/tools/ToolRun.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <optional>

// The two SoX runs of one preview: the first reads the source and writes MP3 into a pipe, the
// second decodes it and writes PCM, which comes out through pcm(). No shell, no file in between.
class PreviewPipe : public QObject {
    Q_OBJECT
public:
    struct Command {
        QString sox;
        QString source; // named in the reasons of a failure
        QStringList encoderArguments;
        QStringList decoderArguments;
    };

    explicit PreviewPipe(const Command& command, QObject* parent = nullptr);
    ~PreviewPipe() override;

    void start();
    // Ends both runs; nothing more comes through pcm(), and ended() follows with no failure.
    void stop();

    // Once ended: why the sound could not be made, in SoX's words; none when it was made to its
    // end or stopped.
    const std::optional<FileFailure>& failure() const { return m_failure; }

signals:
    void pcm(const QByteArray& bytes);
    // Both runs have ended.
    void ended();

private:
    std::unique_ptr<QProcess> makeProcess(const QStringList& arguments, ToolResult& result);
    void runEnded();
    std::optional<FileFailure> findFailure() const;

    Command m_command;
    std::unique_ptr<QProcess> m_encoder;
    std::unique_ptr<QProcess> m_decoder;
    ToolResult m_encoderResult;
    ToolResult m_decoderResult;
    int m_running = 0;
    qint64 m_pcmBytes = 0;
    bool m_stopping = false;
    std::optional<FileFailure> m_failure;
};
