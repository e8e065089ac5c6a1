#include "engine/preview/PreviewPipe.h"

#include "engine/tools/CommandLine.h"
#include "engine/tools/ToolFailures.h"

PreviewPipe::PreviewPipe(const Command& command, QObject* parent)
    : QObject(parent), m_command(command)
{
    prepare(m_encoder, command.sox, command.encoderArguments);
    prepare(m_decoder, command.sox, command.decoderArguments);
    if (command.sourceDecoderArguments.isEmpty()) {
        m_encoder.process->setStandardInputFile(QProcess::nullDevice());
    } else {
        prepare(m_sourceDecoder, command.ffmpeg, command.sourceDecoderArguments);
        m_sourceDecoder.process->setStandardInputFile(QProcess::nullDevice());
        m_sourceDecoder.process->setStandardOutputProcess(m_encoder.process.get());
    }
    m_encoder.process->setStandardOutputProcess(m_decoder.process.get());
    connect(m_decoder.process.get(), &QProcess::readyReadStandardOutput, this, [this] {
        const QByteArray bytes = m_decoder.process->readAllStandardOutput();
        m_pcmBytes += bytes.size();
        if (!m_stopping)
            emit pcm(bytes);
    });
}

PreviewPipe::~PreviewPipe()
{
    // A killed run ends at once; its process object goes once it has seen the end, so that
    // nothing waits for it here.
    for (Run* run : {&m_sourceDecoder, &m_encoder, &m_decoder}) {
        if (!run->process)
            continue;
        run->process->disconnect(this);
        if (run->process->state() == QProcess::NotRunning)
            continue;
        QProcess* process = run->process.release();
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->kill();
    }
}

void PreviewPipe::prepare(Run& run, const QString& program, const QStringList& arguments)
{
    run.process = std::make_unique<QProcess>();
    run.process->setProgram(program);
    run.process->setArguments(arguments);
    QProcess* process = run.process.get();
    connect(process, &QProcess::finished, this,
            [this, process, &run](int exitCode, QProcess::ExitStatus status) {
                run.result.code = exitCode;
                if (status == QProcess::CrashExit)
                    run.result.ending = m_stopping || run.cut ? ToolResult::Ending::Stopped
                                                              : ToolResult::Ending::Crashed;
                run.result.diagnostics = QString::fromLocal8Bit(process->readAllStandardError());
                runEnded(run);
            });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, program, &run](QProcess::ProcessError e) {
                // Every other error is followed by finished().
                if (e != QProcess::FailedToStart)
                    return;
                run.result.ending = ToolResult::Ending::NotStarted;
                run.result.diagnostics =
                    QStringLiteral("Could not start %1: %2").arg(program, process->errorString());
                runEnded(run);
            });
}

void PreviewPipe::start()
{
    m_running = m_sourceDecoder.process ? 3 : 2;
    m_decoder.process->start();
    m_encoder.process->start();
    if (m_sourceDecoder.process)
        m_sourceDecoder.process->start();
}

void PreviewPipe::stop()
{
    m_stopping = true;
    for (Run* run : {&m_sourceDecoder, &m_encoder, &m_decoder}) {
        if (run->process)
            run->process->kill();
    }
}

void PreviewPipe::cut(Run& run)
{
    if (run.process && run.process->state() != QProcess::NotRunning) {
        run.cut = true;
        run.process->kill();
    }
}

void PreviewPipe::runEnded(Run& run)
{
    // FFmpeg would wait for ever on a pipe that nobody reads, SoX for input that never comes.
    if (&run == &m_encoder && !run.result.succeeded())
        cut(m_sourceDecoder);
    if (&run == &m_sourceDecoder && run.result.ending == ToolResult::Ending::NotStarted)
        cut(m_encoder);
    if (--m_running > 0)
        return;
    if (!m_stopping)
        m_failure = findFailure();
    // Reported from the event loop: the process that ended last is still in its own signal.
    QMetaObject::invokeMethod(this, &PreviewPipe::ended, Qt::QueuedConnection);
}

std::optional<FileFailure> PreviewPipe::findFailure() const
{
    if (m_sourceDecoder.process) {
        std::optional<FileFailure> decoding =
            FedDecodingFailure(m_sourceDecoder.result, m_encoder.result, m_command.sox,
                               ToolFileArgument(m_command.source));
        if (decoding) {
            decoding->source = m_command.source;
            return decoding;
        }
    }
    // A decoder that could not start leaves the encoder writing into a closed pipe.
    if (m_decoder.result.ending == ToolResult::Ending::NotStarted)
        return soxFailure(m_decoder.result);
    if (SoxFailed(m_encoder.result, m_command.sox))
        return SoxReadFailure(m_encoder.result, m_command.sox, m_command.source);
    // An encoder that wrote nothing (the start lay past the end) leaves the decoder nothing to
    // read: there is nothing to hear, and nothing went wrong.
    if (SoxFailed(m_decoder.result, m_command.sox) && m_pcmBytes > 0)
        return soxFailure(m_decoder.result);
    return std::nullopt;
}

std::optional<FileFailure> PreviewPipe::soxFailure(const ToolResult& result) const
{
    FileFailure failure = SoxFailure(result, m_command.sox);
    failure.source = m_command.source;
    return failure;
}
