#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

// One run of an outside tool.
struct ToolCommand {
    QString program;
    QStringList arguments;
    QString displayText;     // the command line as a reader sees it
    QString errorOutputFile; // where the tool's diagnostic output goes; empty: kept in the result
};

struct ToolResult {
    // A launch failure's result: its error number added to hexadecimal 80040000.
    static constexpr int LaunchFailureBase = -2147221504;

    enum class Ending { Exited, Crashed, NotStarted, Stopped };

    Ending ending = Ending::Exited;
    int code = 0;        // the exit code; negative when the tool could not be started
    QString diagnostics; // the tool's diagnostic output, or why it could not be started

    bool succeeded() const { return ending == Ending::Exited && code == 0; }
};

// Runs a tool and reports its end through finished() the moment it comes, while the event loop
// goes on. Meanwhile waiting() tells how long the tool has run, in 100 ms ticks, and waitEnded()
// that it has ended, for a progress display. One tool at a time, or two joined by a pipe: a
// feeder whose standard output is the tool's standard input; then finished() comes once both
// have ended, and feederResult() tells how the feeder ended.
class ToolRun : public QObject {
    Q_OBJECT
public:
    explicit ToolRun(QObject* parent = nullptr);
    ~ToolRun() override;

    void start(const ToolCommand& command);
    // The same with feeder's standard output piped into the tool's standard input.
    void startFed(const ToolCommand& feeder, const ToolCommand& command);

    // How the feeder of the last run ended; its diagnostics keep at most the last
    // FeederDiagnosticsLimit bytes, so a tool that complains without end costs no memory.
    const ToolResult& feederResult() const { return m_feederResult; }
    static constexpr qsizetype FeederDiagnosticsLimit = 64 * 1024;

    bool isRunning() const { return m_process != nullptr || m_pendingEnd; }

    // Ends the running tool; finished() follows with the ending Stopped.
    void stop();

signals:
    // The tool has started (0), and every 100 ms since (1, 2, ...).
    void waiting(int ticks);
    // The tool that started has ended; nothing is waited for any more. Not sent for a tool that
    // could not be started.
    void waitEnded();
    void finished(const ToolResult& result);

private:
    void launch(const ToolCommand& command,
                const std::optional<ToolCommand>& feeder = std::nullopt);
    bool refusesToRun(const ToolCommand& command, bool isFeeder);
    void startFeeder(const ToolCommand& feeder);
    void onFeederFinished(int exitCode, QProcess::ExitStatus status);
    void onFeederErrorOccurred(QProcess::ProcessError error);
    void keepFeederDiagnostics();
    void endWhenBothEnded();
    void onStarted();
    void onTick();
    void onErrorOccurred(QProcess::ProcessError error);
    void onFinished(int exitCode, QProcess::ExitStatus status);

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QProcess> m_feeder;
    std::optional<ToolResult> m_result; // once the tool ended
    ToolResult m_feederResult;
    QByteArray m_feederErrors; // the last of the feeder's diagnostic output
    bool m_feederRunning = false;
    QTimer m_ticker;
    int m_ticks = 0;
    QString m_displayText;
    QString m_program;
    QString m_feederDisplayText;
    bool m_keepsErrorOutput = true;
    bool m_stopping = false;
    bool m_pendingEnd = false;
};
