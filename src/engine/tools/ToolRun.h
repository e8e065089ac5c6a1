#pragma once

#include "engine/tools/ProgressCreep.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <list>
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
// goes on. A 100 ms tick animates the progress caption and value meanwhile, through
// captionChanged() (the empty caption: idle) and valueChanged(). One tool at a time, or a pipe of
// several: feeders, each writing into the next one's standard input and the last into the tool's;
// then finished() comes once all have ended, and feederResult() tells how each feeder ended.
class ToolRun : public QObject {
    Q_OBJECT
public:
    explicit ToolRun(QObject* parent = nullptr);
    ~ToolRun() override;

    // A conversion's run: after about five seconds the caption counts and the value creeps
    // (ProgressCreep) from the caption and value given; at the end the caption is restored.
    void startWithProgress(const ToolCommand& command, const QString& caption, int value,
                           int count);
    // The same with feeder's standard output piped into the tool's standard input.
    void startFedWithProgress(const ToolCommand& feeder, const ToolCommand& command,
                              const QString& caption, int value, int count);
    // The same with a pipe of feeders, in their order, before the tool.
    void startPipeWithProgress(const QList<ToolCommand>& feeders, const ToolCommand& command,
                               const QString& caption, int value, int count);

    // How a feeder of the last run ended, by its place in the pipe; its diagnostics keep at most
    // the last FeederDiagnosticsLimit bytes, so a tool that complains without end costs no memory.
    const ToolResult& feederResult(qsizetype index = 0) const;
    static constexpr qsizetype FeederDiagnosticsLimit = 64 * 1024;

    // A short run: the caption counts "Please wait.. 1", 2, ... and ends idle (empty).
    void startCounting(const ToolCommand& command);

    bool isRunning() const { return m_process != nullptr || m_pendingEnd; }

    // Ends the running tool; finished() follows with the ending Stopped.
    void stop();

signals:
    void captionChanged(const QString& caption);
    void valueChanged(double value);
    void finished(const ToolResult& result);

private:
    enum class Display { None, Counting, Creeping };

    struct Feeder {
        std::unique_ptr<QProcess> process;
        ToolResult result;
        QByteArray errors; // the last of its diagnostic output
        QString displayText;
        bool running = false;
    };

    void launch(const ToolCommand& command, Display display,
                const QList<ToolCommand>& feeders = {});
    bool refusesToRun(const ToolCommand& command, Feeder* feeder);
    void prepareFeeder(Feeder& feeder, const ToolCommand& command, QProcess* reader);
    void onFeederFinished(Feeder& feeder, int exitCode, QProcess::ExitStatus status);
    void onFeederErrorOccurred(Feeder& feeder, QProcess::ProcessError error);
    void keepFeederDiagnostics(Feeder& feeder);
    bool feedersRunning() const;
    // Ends every feeder still running: nothing reads what they write any more.
    void killFeeders();
    void endWhenAllEnded();
    void onStarted();
    void onTick();
    void onErrorOccurred(QProcess::ProcessError error);
    void onFinished(int exitCode, QProcess::ExitStatus status);

    std::unique_ptr<QProcess> m_process;
    // In the pipe's order; a list that never moves its elements, as their signals hold them.
    std::list<Feeder> m_feeders;
    std::optional<ToolResult> m_result; // once the tool ended
    QTimer m_ticker;
    Display m_display = Display::None;
    std::optional<ProgressCreep> m_creep;
    int m_ticks = 0;
    QString m_displayText;
    QString m_program;
    bool m_keepsErrorOutput = true;
    bool m_stopping = false;
    bool m_killedFeeders = false; // by the run itself: by a stop, or as the tool failed
    bool m_pendingEnd = false;
};
