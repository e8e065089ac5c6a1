#pragma once

#include "app/OptionsPanel.h"
#include "conversion/FileJob.h"
#include "conversion/OutputPath.h"
#include "conversion/ToolDeployment.h"

#include <QObject>
#include <QPointer>
#include <functional>

class CaptionProgressBar;
class Dialogs;
class FileListModel;

// What a run reads from the window and shows in it.
struct ConversionWindow {
    Dialogs& dialogs;
    FileListModel& fileList;
    CaptionProgressBar& progressBar;
    std::function<ConversionChoices()> choices;
    std::function<void(int)> setMousePointer;
};

// One file that was not converted, and why.
struct ConversionFailure {
    QString source;
    QString reason;
};

// The text of the box that ends a run: "Done.", followed by the files that failed, if any.
QString DoneText(const QList<ConversionFailure>& failures);

// "Start Converting": converts every file of the list, in list order, with the speed, bit rate
// and save option shown at the moment each file begins. The window stays responsive; each file
// is a FileJob, the next one begins as soon as the last has ended.
class ConversionRun : public QObject {
    Q_OBJECT
public:
    explicit ConversionRun(const ConversionWindow& window, QObject* parent = nullptr);
    ~ConversionRun() override;

    void PushButton2_Click();
    bool IsConverting() const { return m_converting; }

    // Ends a run at once: the running tool is ended and its unfinished output removed; the
    // remaining files are left and nothing is reported. stopped() follows.
    void stop();

signals:
    // The run has ended and IsConverting is false again (also after a refused start).
    void finished();
    // A stopped run has ended.
    void stopped();

private:
    bool checkStart();
    void nextFile();
    void onFileDone(const FileOutcome& outcome);
    void finishRun();
    void endRun();
    void scheduleNextFile();

    ConversionWindow m_window;
    bool m_converting = false;
    bool m_stopping = false;
    DeployedTools m_tools;
    int m_count = 0;
    int m_index = 0;
    QString m_output;
    QString m_source;
    std::unique_ptr<OutputPlanner> m_planner;
    QPointer<FileJob> m_job;
    QList<ConversionFailure> m_failures;
};
