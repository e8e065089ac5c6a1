#pragma once

#include "conversion/ProgressCreep.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

class CaptionProgressBar;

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

// Runs a tool and reports its end through finished() the moment it comes, while the window goes
// on working. A 100 ms tick animates the progress bar meanwhile. One tool at a time.
class ProcessWait : public QObject {
    Q_OBJECT
public:
    explicit ProcessWait(QObject* parent = nullptr);
    ~ProcessWait() override;

    // SoX's wait: after about five seconds the bar's caption counts and its value creeps
    // (ProgressCreep); at the end the caption is restored. Without a bar it only waits.
    void ShellAndWaitProgress(const ToolCommand& command, CaptionProgressBar* bar,
                              const QString& caption, int value, int count);

    // The probe's wait: the bar's caption counts "Please wait.. 1", 2, ... and ends as
    // "Progress Bar".
    void ShellAndWait(const ToolCommand& command, CaptionProgressBar& bar);

    bool isRunning() const { return m_process != nullptr; }

    // Ends the running tool; finished() follows with the ending Stopped.
    void stop();

signals:
    void finished(const ToolResult& result);

private:
    void launch(const ToolCommand& command);
    void onStarted();
    void onTick();
    void onErrorOccurred(QProcess::ProcessError error);
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void end(const ToolResult& result);

    std::unique_ptr<QProcess> m_process;
    QTimer m_ticker;
    QPointer<CaptionProgressBar> m_bar;
    std::optional<ProgressCreep> m_creep; // set for SoX's wait, unset for the probe's
    int m_ticks = 0;
    QString m_displayText;
    QString m_program;
    bool m_keepsErrorOutput = true;
    bool m_stopping = false;
};
