/*
 * Starts SoX for a source it reads itself, else FFmpeg, to decode it to raw 16-bit mono samples at
 * PauseFinder's rate. Each chunk of standard output is fed to the finder as it arrives. Each
 * analyse ends in one found(): the finder's cuts after a clean exit with code 0, or no cuts
 * otherwise. Standard error and input go to the null device, so the tool reads nothing and its
 * messages fill no pipe.
 */
#include "engine/tools/PauseAnalysis.h"

#include "engine/platform/AudioFileNames.h"
#include "engine/tools/CommandLine.h"
#include "engine/tools/ConversionChain.h"

namespace {

const QString Rate = QString::number(PauseFinder::SampleRate);

QStringList soxArguments(const QString& source)
{
    return SoxFileInput(source) + SoxRawPcmOutput(1, PauseFinder::SampleRate);
}

QStringList ffmpegArguments(const QString& source)
{
    return {QStringLiteral("-nostdin"), QStringLiteral("-v"),     QStringLiteral("error"),
            QStringLiteral("-i"),       ToolFileArgument(source), QStringLiteral("-map"),
            QStringLiteral("0:a:0"),    QStringLiteral("-vn"),    QStringLiteral("-ac"),
            QStringLiteral("1"),        QStringLiteral("-ar"),    Rate,
            QStringLiteral("-f"),       QStringLiteral("s16le"),  QStringLiteral("pipe:1")};
}

} // namespace

PauseAnalysis::PauseAnalysis(const DeployedTools& tools, QObject* parent)
    : QObject(parent), m_tools(tools)
{}

PauseAnalysis::~PauseAnalysis()
{
    if (m_process) {
        // Disconnecting first keeps the kill's finished signal from reaching deliver() on an
        // object being destroyed.
        m_process->disconnect(this);
        m_process->kill();
    }
}

void PauseAnalysis::analyse(const QString& source)
{
    // A fresh finder and flag, so nothing from an earlier analysis leaks into this one.
    m_finder = PauseFinder();
    m_stopped = false;
    m_process = std::make_unique<QProcess>();
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, &PauseAnalysis::readSamples);
    connect(m_process.get(), &QProcess::finished, this, &PauseAnalysis::onFinished);
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A process that fails to start emits no finished, so found() is sent from here instead.
        if (error == QProcess::FailedToStart)
            deliver({});
    });
    if (SoxReadsDirectly(source))
        m_process->start(m_tools.sox, soxArguments(source));
    else
        m_process->start(m_tools.ffmpeg, ffmpegArguments(source));
}

void PauseAnalysis::stop()
{
    if (!m_process)
        return;
    m_stopped = true;
    m_process->kill();
}

void PauseAnalysis::readSamples()
{
    m_finder.feed(m_process->readAllStandardOutput());
}

void PauseAnalysis::onFinished(int exitCode, QProcess::ExitStatus status)
{
    // Takes whatever is still in the pipe before the finder's cuts are read.
    readSamples();
    // After stop(), no cuts are delivered even if the tool had already exited cleanly.
    const bool decoded = !m_stopped && status == QProcess::NormalExit && exitCode == 0;
    deliver(decoded ? m_finder.cuts() : PauseCuts());
}

void PauseAnalysis::deliver(const PauseCuts& cuts)
{
    // The process is done with once this slot returns.
    m_process.release()->deleteLater();
    emit found(cuts);
}
