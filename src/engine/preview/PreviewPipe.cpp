#include "engine/preview/PreviewPipe.h"

#include "engine/run/FileJob.h"

PreviewPipe::PreviewPipe(const Command& command, QObject* parent)
    : QObject(parent), m_command(command),
      m_encoder(makeProcess(command.encoderArguments, m_encoderResult)),
      m_decoder(makeProcess(command.decoderArguments, m_decoderResult))
{
    m_encoder->setStandardInputFile(QProcess::nullDevice());
    m_encoder->setStandardOutputProcess(m_decoder.get());
    connect(m_decoder.get(), &QProcess::readyReadStandardOutput, this, [this] {
        const QByteArray bytes = m_decoder->readAllStandardOutput();
        m_pcmBytes += bytes.size();
        if (!m_stopping)
            emit pcm(bytes);
    });
}

PreviewPipe::~PreviewPipe()
{
    // A killed run ends at once; its process object goes once it has seen the end, so that
    // nothing waits for it here.
    for (std::unique_ptr<QProcess>* process : {&m_encoder, &m_decoder}) {
        (*process)->disconnect(this);
        if ((*process)->state() == QProcess::NotRunning)
            continue;
        QProcess* run = process->release();
        QObject::connect(run, &QProcess::finished, run, &QObject::deleteLater);
        run->kill();
    }
}

std::unique_ptr<QProcess> PreviewPipe::makeProcess(const QStringList& arguments, ToolResult& result)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(m_command.sox);
    process->setArguments(arguments);
    QProcess* run = process.get();
    connect(run, &QProcess::finished, this,
            [this, run, &result](int exitCode, QProcess::ExitStatus status) {
                result.code = exitCode;
                if (status == QProcess::CrashExit)
                    result.ending =
                        m_stopping ? ToolResult::Ending::Stopped : ToolResult::Ending::Crashed;
                result.diagnostics = QString::fromLocal8Bit(run->readAllStandardError());
                runEnded();
            });
    connect(run, &QProcess::errorOccurred, this, [this, run, &result](QProcess::ProcessError e) {
        // Every other error is followed by finished().
        if (e != QProcess::FailedToStart)
            return;
        result.ending = ToolResult::Ending::NotStarted;
        result.diagnostics =
            QStringLiteral("Could not start %1: %2").arg(m_command.sox, run->errorString());
        runEnded();
    });
    return process;
}

void PreviewPipe::start()
{
    m_running = 2;
    m_decoder->start();
    m_encoder->start();
}

void PreviewPipe::stop()
{
    m_stopping = true;
    m_encoder->kill();
    m_decoder->kill();
}

void PreviewPipe::runEnded()
{
    if (--m_running > 0)
        return;
    if (!m_stopping)
        m_failure = findFailure();
    // Reported from the event loop: the process that ended last is still in its own signal.
    QMetaObject::invokeMethod(this, &PreviewPipe::ended, Qt::QueuedConnection);
}

std::optional<FileFailure> PreviewPipe::findFailure() const
{
    const auto failed = [this](const ToolResult& result) {
        FileFailure failure = SoxFailure(result, m_command.sox);
        failure.source = m_command.source;
        return failure;
    };
    // A decoder that could not start leaves the encoder writing into a closed pipe.
    if (m_decoderResult.ending == ToolResult::Ending::NotStarted)
        return failed(m_decoderResult);
    if (SoxFailed(m_encoderResult, m_command.sox))
        return SoxReadFailure(m_encoderResult, m_command.sox, m_command.source);
    // An encoder that wrote nothing (the start lay past the end) leaves the decoder nothing to
    // read: there is nothing to hear, and nothing went wrong.
    if (SoxFailed(m_decoderResult, m_command.sox) && m_pcmBytes > 0)
        return failed(m_decoderResult);
    return std::nullopt;
}
