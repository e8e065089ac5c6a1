#include "engine/tools/ToolRun.h"

#include <QFileInfo>

namespace {

constexpr int TickMilliseconds = 100;

// The error numbers a launch failure is reported with: the program is missing, or it exists but
// may not be run.
constexpr int FileNotFound = 53;
constexpr int PermissionDenied = 70;

} // namespace

ToolRun::ToolRun(QObject* parent) : QObject(parent)
{
    m_ticker.setInterval(TickMilliseconds);
    connect(&m_ticker, &QTimer::timeout, this, &ToolRun::onTick);
}

ToolRun::~ToolRun()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
    }
}

void ToolRun::startWithProgress(const ToolCommand& command, const QString& caption, int value,
                                int count)
{
    m_creep.emplace(caption, value, count);
    launch(command, Display::Creeping);
}

void ToolRun::startCounting(const ToolCommand& command)
{
    m_creep.reset();
    launch(command, Display::Counting);
}

void ToolRun::stop()
{
    if (!m_process)
        return;
    m_stopping = true;
    m_process->kill();
}

void ToolRun::launch(const ToolCommand& command, Display display)
{
    m_display = display;
    m_ticks = 0;
    m_stopping = false;
    m_displayText = command.displayText;
    m_program = command.program;
    m_keepsErrorOutput = command.errorOutputFile.isEmpty();

    // A start that fails costs QProcess a file descriptor it never gives back, so a program that
    // is missing or may not run is refused before any process is made.
    const QFileInfo program(command.program);
    if (!program.exists())
        return refuseLaunch(FileNotFound, QStringLiteral("No such file or directory"));
    if (!program.isFile() || !program.isExecutable())
        return refuseLaunch(PermissionDenied, QStringLiteral("Permission denied"));

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(command.program);
    m_process->setArguments(command.arguments);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    if (!m_keepsErrorOutput)
        m_process->setStandardErrorFile(command.errorOutputFile);
    connect(m_process.get(), &QProcess::started, this, &ToolRun::onStarted);
    connect(m_process.get(), &QProcess::errorOccurred, this, &ToolRun::onErrorOccurred);
    connect(m_process.get(), &QProcess::finished, this, &ToolRun::onFinished);
    m_process->start();
}

void ToolRun::refuseLaunch(int errorNumber, const QString& why)
{
    ToolResult result;
    result.ending = ToolResult::Ending::NotStarted;
    result.code = ToolResult::LaunchFailureBase + errorNumber;
    result.diagnostics = QStringLiteral("Could not start %1: %2").arg(m_displayText, why);
    // Reported from the event loop, as every other end, never from inside the caller's call.
    m_pendingEnd = true;
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            m_pendingEnd = false;
            emit finished(result);
        },
        Qt::QueuedConnection);
}

void ToolRun::onStarted()
{
    if (m_display == Display::Counting)
        emit captionChanged(WaitingCaption(++m_ticks));
    m_ticker.start();
}

void ToolRun::onTick()
{
    if (m_display == Display::Counting) {
        emit captionChanged(WaitingCaption(++m_ticks));
        return;
    }
    const ProgressCreep::Frame frame = m_creep->tick();
    if (frame.caption)
        emit captionChanged(*frame.caption);
    if (frame.value)
        emit valueChanged(*frame.value);
}

void ToolRun::onErrorOccurred(QProcess::ProcessError error)
{
    // Every other error is followed by finished().
    if (error != QProcess::FailedToStart)
        return;
    ToolResult result;
    result.ending = ToolResult::Ending::NotStarted;
    result.code = ToolResult::LaunchFailureBase +
                  (QFileInfo::exists(m_program) ? PermissionDenied : FileNotFound);
    result.diagnostics =
        QStringLiteral("Could not start %1: %2").arg(m_displayText, m_process->errorString());
    QMetaObject::invokeMethod(
        this, [this, result] { end(result); }, Qt::QueuedConnection);
}

void ToolRun::onFinished(int exitCode, QProcess::ExitStatus status)
{
    ToolResult result;
    result.code = exitCode;
    if (status == QProcess::CrashExit)
        result.ending = m_stopping ? ToolResult::Ending::Stopped : ToolResult::Ending::Crashed;
    if (m_keepsErrorOutput)
        result.diagnostics = QString::fromLocal8Bit(m_process->readAllStandardError());
    emit captionChanged(m_creep ? m_creep->finalCaption() : QString());
    end(result);
}

void ToolRun::end(const ToolResult& result)
{
    if (!m_process)
        return;
    m_ticker.stop();
    m_process->disconnect(this);
    // The process object may be the sender of the signal being handled: delete it afterwards.
    m_process.release()->deleteLater();
    emit finished(result);
}
