/*
 * Runs one external tool at a time without blocking, and reports its end through finished as a
 * ToolResult. While the tool runs, a 100 ms timer updates the progress bar: a waiting caption with
 * a tick count, or the frames of a ProgressCreep when a caption and values were given. Standard
 * input and output go to the null device. Standard error goes to a file when the command names
 * one, and otherwise is read back as diagnostics. end() lets only the first ending of a launch
 * through and deletes the process after the signal being handled.
 */
#include "conversion/ProcessWait.h"

#include "app/CaptionProgressBar.h"

#include <QFileInfo>

namespace {

constexpr int TickMilliseconds = 100;

// The error numbers a launch failure is reported with: the program is missing, or it exists but
// may not be run.
constexpr int FileNotFound = 53;
constexpr int PermissionDenied = 70;

} // namespace

ProcessWait::ProcessWait(QObject* parent) : QObject(parent)
{
    m_ticker.setInterval(TickMilliseconds);
    connect(&m_ticker, &QTimer::timeout, this, &ProcessWait::onTick);
}

ProcessWait::~ProcessWait()
{
    // The process is disconnected first, so its signals while dying never reach this object.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
    }
}

void ProcessWait::ShellAndWaitProgress(const ToolCommand& command, CaptionProgressBar* bar,
                                       const QString& caption, int value, int count)
{
    m_bar = bar;
    // A creep left from an earlier launch is dropped; with no bar, no creep is made.
    m_creep.reset();
    if (bar)
        m_creep.emplace(caption, value, count);
    launch(command);
}

void ProcessWait::ShellAndWait(const ToolCommand& command, CaptionProgressBar& bar)
{
    m_bar = &bar;
    m_creep.reset();
    launch(command);
}

void ProcessWait::stop()
{
    if (!m_process)
        return;
    // The flag lets onFinished tell a killed process from one that crashed by itself.
    m_stopping = true;
    m_process->kill();
}

void ProcessWait::launch(const ToolCommand& command)
{
    m_ticks = 0;
    m_stopping = false;
    m_displayText = command.displayText;
    m_program = command.program;
    // Without an error file, standard error stays in the pipe and is read when the tool ends.
    m_keepsErrorOutput = command.errorOutputFile.isEmpty();

    // A new QProcess for each launch, with its signals connected before start so that none is
    // missed.
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(command.program);
    m_process->setArguments(command.arguments);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    if (!m_keepsErrorOutput)
        m_process->setStandardErrorFile(command.errorOutputFile);
    connect(m_process.get(), &QProcess::started, this, &ProcessWait::onStarted);
    connect(m_process.get(), &QProcess::errorOccurred, this, &ProcessWait::onErrorOccurred);
    connect(m_process.get(), &QProcess::finished, this, &ProcessWait::onFinished);
    m_process->start();
}

void ProcessWait::onStarted()
{
    // The first waiting caption, counting 1, appears at start, before the first tick.
    if (m_bar && !m_creep)
        m_bar->setCaption(WaitingCaption(++m_ticks));
    m_ticker.start();
}

void ProcessWait::onTick()
{
    if (!m_bar)
        return;
    if (!m_creep) {
        m_bar->setCaption(WaitingCaption(++m_ticks));
        return;
    }
    // A frame may change the caption, the value, both or neither.
    const ProgressCreep::Frame frame = m_creep->tick();
    if (frame.caption)
        m_bar->setCaption(*frame.caption);
    if (frame.value)
        m_bar->setExactValue(*frame.value);
}

void ProcessWait::onErrorOccurred(QProcess::ProcessError error)
{
    // Every other error is followed by finished().
    if (error != QProcess::FailedToStart)
        return;
    ToolResult result;
    result.ending = ToolResult::Ending::NotStarted;
    // The code added to the launch-failure base tells a missing program from one that exists but
    // could not be started.
    result.code = ToolResult::LaunchFailureBase +
                  (QFileInfo::exists(m_program) ? PermissionDenied : FileNotFound);
    result.diagnostics =
        QStringLiteral("Could not start %1: %2").arg(m_displayText, m_process->errorString());
    // Reported from the event loop, as every other end, never from inside the caller's call.
    QMetaObject::invokeMethod(
        this, [this, result] { end(result); }, Qt::QueuedConnection);
}

void ProcessWait::onFinished(int exitCode, QProcess::ExitStatus status)
{
    ToolResult result;
    result.code = exitCode;
    // A normal exit leaves the ending at its default; a crash counts as Stopped only when stop()
    // asked for it.
    if (status == QProcess::CrashExit)
        result.ending = m_stopping ? ToolResult::Ending::Stopped : ToolResult::Ending::Crashed;
    if (m_keepsErrorOutput)
        result.diagnostics = QString::fromLocal8Bit(m_process->readAllStandardError());
    // The bar's caption is put back: the creep's closing caption, or the default text.
    if (m_bar)
        m_bar->setCaption(m_creep ? m_creep->finalCaption() : QStringLiteral("Progress Bar"));
    end(result);
}

void ProcessWait::end(const ToolResult& result)
{
    // A second ending for the same launch finds no process and is ignored.
    if (!m_process)
        return;
    m_ticker.stop();
    m_process->disconnect(this);
    // The process object may be the sender of the signal being handled: delete it afterwards.
    m_process.release()->deleteLater();
    emit finished(result);
}
