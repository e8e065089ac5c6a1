#pragma once

#include "engine/tools/ToolRun.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <memory>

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

signals:
    void pcm(const QByteArray& bytes);
    // Both runs have ended. failure: why the sound could not be made, in SoX's words; empty when
    // it was made to its end or stopped.
    void ended(const QString& failure);

private:
    std::unique_ptr<QProcess> makeProcess(const QStringList& arguments, ToolResult& result);
    void runEnded();
    QString failure() const;

    Command m_command;
    std::unique_ptr<QProcess> m_encoder;
    std::unique_ptr<QProcess> m_decoder;
    ToolResult m_encoderResult;
    ToolResult m_decoderResult;
    int m_running = 0;
    qint64 m_pcmBytes = 0;
    bool m_stopping = false;
};
