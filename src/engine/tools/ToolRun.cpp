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
    // The feeder first: the tool then reads to the end of its input and is killed too.
    for (QProcess* process : {m_feeder.get(), m_process.get()}) {
        if (process) {
            process->disconnect(this);
            process->kill();
        }
    }
}

void ToolRun::start(const ToolCommand& command)
{
    launch(command);
}

void ToolRun::startFed(const ToolCommand& feeder, const ToolCommand& command)
{
    launch(command, feeder);
}

void ToolRun::stop()
{
    if (!m_process)
        return;
    m_stopping = true;
    // The tool first: were the feeder first, the tool could end on its own at the end of its
    // input, as though it had finished.
    if (!m_result)
        m_process->kill();
    if (m_feederRunning)
        m_feeder->kill();
}

void ToolRun::launch(const ToolCommand& command, const std::optional<ToolCommand>& feeder)
{
    m_ticks = 0;
    m_stopping = false;
    m_displayText = command.displayText;
    m_program = command.program;
    m_keepsErrorOutput = command.errorOutputFile.isEmpty();
    m_result.reset();
    m_feederResult = ToolResult();
    m_feederErrors.clear();

    if (refusesToRun(command, false) || (feeder && refusesToRun(*feeder, true)))
        return;

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(command.program);
    m_process->setArguments(command.arguments);
    if (!feeder)
        m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    if (!m_keepsErrorOutput)
        m_process->setStandardErrorFile(command.errorOutputFile);
    connect(m_process.get(), &QProcess::started, this, &ToolRun::onStarted);
    connect(m_process.get(), &QProcess::errorOccurred, this, &ToolRun::onErrorOccurred);
    connect(m_process.get(), &QProcess::finished, this, &ToolRun::onFinished);
    if (feeder)
        startFeeder(*feeder);
    m_process->start();
}

// A start that fails costs QProcess a file descriptor it never gives back, so a program that is
// missing or may not run is refused before any process is made. A refused feeder ends the run as
// a refused tool does, and its own result says why.
bool ToolRun::refusesToRun(const ToolCommand& command, bool isFeeder)
{
    const QFileInfo program(command.program);
    int errorNumber = 0;
    QString why;
    if (!program.exists()) {
        errorNumber = FileNotFound;
        why = QStringLiteral("No such file or directory");
    } else if (!program.isFile() || !program.isExecutable()) {
        errorNumber = PermissionDenied;
        why = QStringLiteral("Permission denied");
    } else {
        return false;
    }
    ToolResult result;
    result.ending = ToolResult::Ending::NotStarted;
    result.code = ToolResult::LaunchFailureBase + errorNumber;
    result.diagnostics = QStringLiteral("Could not start %1: %2").arg(command.displayText, why);
    if (isFeeder)
        m_feederResult = result;
    // Reported from the event loop, as every other end, never from inside the caller's call.
    m_pendingEnd = true;
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            m_pendingEnd = false;
            emit finished(result);
        },
        Qt::QueuedConnection);
    return true;
}

void ToolRun::startFeeder(const ToolCommand& feeder)
{
    m_feederDisplayText = feeder.displayText;
    m_feeder = std::make_unique<QProcess>();
    m_feeder->setProgram(feeder.program);
    m_feeder->setArguments(feeder.arguments);
    m_feeder->setStandardInputFile(QProcess::nullDevice());
    m_feeder->setStandardOutputProcess(m_process.get());
    connect(m_feeder.get(), &QProcess::readyReadStandardError, this,
            &ToolRun::keepFeederDiagnostics);
    connect(m_feeder.get(), &QProcess::errorOccurred, this, &ToolRun::onFeederErrorOccurred);
    connect(m_feeder.get(), &QProcess::finished, this, &ToolRun::onFeederFinished);
    m_feederRunning = true;
    m_feeder->start();
}

void ToolRun::onStarted()
{
    emit waiting(m_ticks);
    m_ticker.start();
}

void ToolRun::onTick()
{
    emit waiting(++m_ticks);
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
    m_result = result;
    // Nothing reads what the feeder writes.
    if (m_feederRunning)
        m_feeder->kill();
    QMetaObject::invokeMethod(this, &ToolRun::endWhenBothEnded, Qt::QueuedConnection);
}

void ToolRun::onFinished(int exitCode, QProcess::ExitStatus status)
{
    ToolResult result;
    result.code = exitCode;
    if (status == QProcess::CrashExit)
        result.ending = m_stopping ? ToolResult::Ending::Stopped : ToolResult::Ending::Crashed;
    if (m_keepsErrorOutput)
        result.diagnostics = QString::fromLocal8Bit(m_process->readAllStandardError());
    m_ticker.stop();
    emit waitEnded();
    m_result = result;
    // A tool that failed reads no more, and its feeder would wait for ever on a full pipe.
    if (m_feederRunning && !result.succeeded())
        m_feeder->kill();
    endWhenBothEnded();
}

void ToolRun::onFeederErrorOccurred(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    m_feederRunning = false;
    m_feederResult.ending = ToolResult::Ending::NotStarted;
    m_feederResult.code = ToolResult::LaunchFailureBase + FileNotFound;
    m_feederResult.diagnostics =
        QStringLiteral("Could not start %1: %2").arg(m_feederDisplayText, m_feeder->errorString());
    // The tool would wait for input that never comes.
    if (!m_result)
        m_process->kill();
    QMetaObject::invokeMethod(this, &ToolRun::endWhenBothEnded, Qt::QueuedConnection);
}

void ToolRun::onFeederFinished(int exitCode, QProcess::ExitStatus status)
{
    keepFeederDiagnostics();
    m_feederRunning = false;
    m_feederResult.code = exitCode;
    // Ended by the run itself: by a stop, or because the tool it fed had failed.
    const bool ended = m_stopping || (m_result && !m_result->succeeded());
    if (status == QProcess::CrashExit)
        m_feederResult.ending = ended ? ToolResult::Ending::Stopped : ToolResult::Ending::Crashed;
    m_feederResult.diagnostics = QString::fromUtf8(m_feederErrors);
    endWhenBothEnded();
}

void ToolRun::keepFeederDiagnostics()
{
    m_feederErrors += m_feeder->readAllStandardError();
    if (m_feederErrors.size() > FeederDiagnosticsLimit)
        m_feederErrors.remove(0, m_feederErrors.size() - FeederDiagnosticsLimit);
}

void ToolRun::endWhenBothEnded()
{
    if (!m_process || !m_result || m_feederRunning)
        return;
    // The process objects may be the senders of the signal being handled: deleted afterwards.
    for (std::unique_ptr<QProcess>* process : {&m_feeder, &m_process}) {
        if (*process) {
            (*process)->disconnect(this);
            process->release()->deleteLater();
        }
    }
    const ToolResult result = *m_result;
    m_result.reset();
    emit finished(result);
}
