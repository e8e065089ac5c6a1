#include "engine/tools/ToolRun.h"

#include <QFileInfo>
#include <algorithm>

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
    // The feeders first: the tool then reads to the end of its input and is killed too.
    for (Feeder& feeder : m_feeders) {
        if (feeder.process) {
            feeder.process->disconnect(this);
            feeder.process->kill();
        }
    }
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
    }
}

void ToolRun::start(const ToolCommand& command)
{
    launch(command);
}

void ToolRun::startFed(const ToolCommand& feeder, const ToolCommand& command)
{
    launch(command, {feeder});
}

void ToolRun::startPipe(const QList<ToolCommand>& feeders, const ToolCommand& command)
{
    launch(command, feeders);
}

const ToolResult& ToolRun::feederResult(qsizetype index) const
{
    static const ToolResult none;
    if (index < 0 || index >= qsizetype(m_feeders.size()))
        return none;
    return std::next(m_feeders.begin(), index)->result;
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
    killFeeders();
}

bool ToolRun::feedersRunning() const
{
    return std::any_of(m_feeders.begin(), m_feeders.end(),
                       [](const Feeder& feeder) { return feeder.running; });
}

void ToolRun::killFeeders(const Feeder* before)
{
    m_killedFeeders = true;
    for (Feeder& feeder : m_feeders) {
        if (&feeder == before)
            break;
        if (feeder.running)
            feeder.process->kill();
    }
}

void ToolRun::launch(const ToolCommand& command, const QList<ToolCommand>& feeders)
{
    m_ticks = 0;
    m_stopping = false;
    m_killedFeeders = false;
    m_displayText = command.displayText;
    m_program = command.program;
    m_keepsErrorOutput = command.errorOutputFile.isEmpty();
    m_result.reset();
    m_feeders.clear();
    for (const ToolCommand& feeder : feeders)
        m_feeders.push_back(Feeder{nullptr, ToolResult(), QByteArray(), feeder.displayText, false});

    if (refusesToRun(command, nullptr))
        return;
    auto refused = m_feeders.begin();
    for (const ToolCommand& each : feeders) {
        if (refusesToRun(each, &*refused++))
            return;
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(command.program);
    m_process->setArguments(command.arguments);
    if (feeders.isEmpty())
        m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    if (!m_keepsErrorOutput)
        m_process->setStandardErrorFile(command.errorOutputFile);
    connect(m_process.get(), &QProcess::started, this, &ToolRun::onStarted);
    connect(m_process.get(), &QProcess::errorOccurred, this, &ToolRun::onErrorOccurred);
    connect(m_process.get(), &QProcess::finished, this, &ToolRun::onFinished);
    // Every pipe is joined before any process starts.
    for (Feeder& feeder : m_feeders)
        feeder.process = std::make_unique<QProcess>();
    auto feeder = m_feeders.begin();
    for (const ToolCommand& each : feeders) {
        const auto next = std::next(feeder);
        prepareFeeder(*feeder++, each,
                      next == m_feeders.end() ? m_process.get() : next->process.get());
    }
    if (!m_feeders.empty())
        m_feeders.front().process->setStandardInputFile(QProcess::nullDevice());
    for (Feeder& each : m_feeders)
        each.process->start();
    m_process->start();
}

// A start that fails costs QProcess a file descriptor it never gives back, so a program that is
// missing or may not run is refused before any process is made. A refused feeder ends the run as
// a refused tool does, and its own result says why.
bool ToolRun::refusesToRun(const ToolCommand& command, Feeder* feeder)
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
    if (feeder)
        feeder->result = result;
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

// The feeder writes into reader: the next feeder, or the tool.
void ToolRun::prepareFeeder(Feeder& feeder, const ToolCommand& command, QProcess* reader)
{
    QProcess* process = feeder.process.get();
    process->setProgram(command.program);
    process->setArguments(command.arguments);
    process->setStandardOutputProcess(reader);
    connect(process, &QProcess::readyReadStandardError, this,
            [this, &feeder] { keepFeederDiagnostics(feeder); });
    connect(process, &QProcess::errorOccurred, this, [this, &feeder](QProcess::ProcessError error) {
        onFeederErrorOccurred(feeder, error);
    });
    connect(process, &QProcess::finished, this,
            [this, &feeder](int exitCode, QProcess::ExitStatus status) {
                onFeederFinished(feeder, exitCode, status);
            });
    feeder.running = true;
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
    killFeeders();
    QMetaObject::invokeMethod(this, &ToolRun::endWhenAllEnded, Qt::QueuedConnection);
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
    // A tool that failed reads no more, and its feeders would wait for ever on a full pipe.
    if (!result.succeeded())
        killFeeders();
    endWhenAllEnded();
}

void ToolRun::onFeederErrorOccurred(Feeder& feeder, QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    feeder.running = false;
    feeder.result.ending = ToolResult::Ending::NotStarted;
    feeder.result.code = ToolResult::LaunchFailureBase + FileNotFound;
    feeder.result.diagnostics = QStringLiteral("Could not start %1: %2")
                                    .arg(feeder.displayText, feeder.process->errorString());
    // The tool would wait for input that never comes, and the other feeders write to no one.
    if (!m_result)
        m_process->kill();
    killFeeders();
    QMetaObject::invokeMethod(this, &ToolRun::endWhenAllEnded, Qt::QueuedConnection);
}

void ToolRun::onFeederFinished(Feeder& feeder, int exitCode, QProcess::ExitStatus status)
{
    keepFeederDiagnostics(feeder);
    feeder.running = false;
    feeder.result.code = exitCode;
    if (status == QProcess::CrashExit)
        feeder.result.ending =
            m_killedFeeders ? ToolResult::Ending::Stopped : ToolResult::Ending::Crashed;
    feeder.result.diagnostics = QString::fromUtf8(feeder.errors);
    // A feeder that failed reads no more, and the feeders before it would wait for ever on a full
    // pipe. One that succeeded read all they wrote; they are ending by themselves.
    if (!feeder.result.succeeded())
        killFeeders(&feeder);
    endWhenAllEnded();
}

void ToolRun::keepFeederDiagnostics(Feeder& feeder)
{
    feeder.errors += feeder.process->readAllStandardError();
    if (feeder.errors.size() > FeederDiagnosticsLimit)
        feeder.errors.remove(0, feeder.errors.size() - FeederDiagnosticsLimit);
}

void ToolRun::endWhenAllEnded()
{
    if (!m_process || !m_result || feedersRunning())
        return;
    // The process objects may be the senders of the signal being handled: deleted afterwards.
    for (Feeder& feeder : m_feeders) {
        if (feeder.process) {
            feeder.process->disconnect(this);
            feeder.process.release()->deleteLater();
        }
    }
    m_process->disconnect(this);
    m_process.release()->deleteLater();
    const ToolResult result = *m_result;
    m_result.reset();
    emit finished(result);
}
