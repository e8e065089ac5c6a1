#pragma once

#include "engine/run/RunTimeLeft.h"
#include "window/run/RunBar.h"

#include <QObject>
#include <functional>

class CaptionProgressBar;
class ConversionRun;
class Dialogs;
class FileListModel;
class QWidget;
class RunEndNotifier;
struct RunOutcome;

// What the window shows of a run: the progress bar (RunBar), the share done and the time left in
// the window's title while files convert, a desktop notice when a long run ends unseen, and the
// box that tells how the run ended.
class RunProgressView : public QObject {
    Q_OBJECT
public:
    struct Surface {
        QWidget& window;
        CaptionProgressBar& bar;
        Dialogs& dialogs;
        RunEndNotifier& notifier;
        std::function<qint64()> clockMs; // a steady clock in ms
    };

    RunProgressView(ConversionRun& run, const FileListModel& list, const Surface& surface,
                    QObject* parent = nullptr);

    // The run ends because the user pressed Stop: the box says it was stopped.
    void stopPressed() { m_stopPressed = true; }
    // The run ends because the window closes: nothing more is said.
    void windowCloses() { m_closing = true; }

private:
    void showTimeLeft();
    void endTimeLeft(const RunOutcome& outcome, qint64 tookMs);
    void tellEnd(const RunOutcome& outcome);

    Surface m_surface;
    RunBar m_bar;
    RunTimeLeft m_timeLeft;
    QString m_usualTitle; // the title without the progress, while a run shows it
    bool m_stopPressed = false;
    bool m_closing = false;
};
