/*
 * Drives a conversion run as a chain of queued steps: the start checks and tool deployment, then
 * one FileJob per list row. Each job is begun from the event loop after the previous job's
 * finished signal. The run's state (row index, count, last output path, failures and the
 * OutputPlanner) is reset at the start, and the planner is freed in endRun. Every way out passes
 * through endRun, which clears the converting flag and emits finished, preceded by stopped when a
 * stop was asked. A run that reaches the end of the list goes through finishRun first, for tool
 * removal and the closing box.
 */
#include "conversion/ConversionRun.h"

#include "app/ApplicationTitle.h"
#include "app/CaptionProgressBar.h"
#include "app/ErrorReport.h"
#include "app/MainWindow.h"
#include "filelist/FileListModel.h"
#include "platform/FileTests.h"
#include "platform/Paths.h"

#include <QTimer>

// Each failure adds a blank line, then its source and its reason, with Windows line breaks. Two
// failures give "Done.", then "2 files could not be converted:" and two such blocks.
QString DoneText(const QList<ConversionFailure>& failures)
{
    QString text = QStringLiteral("Done.");
    if (failures.isEmpty())
        return text;
    text += failures.size() == 1
                ? QStringLiteral("\r\n\r\n1 file could not be converted:")
                : QStringLiteral("\r\n\r\n%1 files could not be converted:").arg(failures.size());
    for (const ConversionFailure& failure : failures)
        text +=
            QStringLiteral("\r\n\r\n") + failure.source + QStringLiteral("\r\n") + failure.reason;
    return text;
}

ConversionRun::ConversionRun(const ConversionWindow& window, QObject* parent)
    : QObject(parent), m_window(window)
{}

ConversionRun::~ConversionRun()
{
    delete m_job;
}

void ConversionRun::PushButton2_Click()
{
    // A click during a run is ignored. The flag is set before the checks, so a refused start also
    // passes through endRun and emits finished.
    if (m_converting)
        return;
    m_converting = true;
    if (!checkStart())
        return endRun();

    m_window.setMousePointer(WindowPointer::Hourglass);
    GuardedRoutine routine(m_window.dialogs, QStringLiteral("Form1"),
                           QStringLiteral("PushButton2_Click"));
    // The step gives false when deployment failed and was reported; the pointer set just before is
    // then put back.
    if (!routine.step(110, [&] { m_tools = DeployTools(); })) {
        // Without the tools no file could be converted: one report is enough.
        m_window.setMousePointer(WindowPointer::Default);
        return endRun();
    }

    const FileListModel& list = m_window.fileList;
    // The planner asks the list whether a path is one of its sources, and the file system whether
    // an entry stands there. The list is read at each placement.
    m_planner = std::make_unique<OutputPlanner>(
        [&list](const QString& path) { return list.contains(path); },
        [](const QString& path) { return FileAttributeWord(path).has_value(); });
    // The count is fixed here; a list that shrinks during the run ends it early, in nextFile.
    m_count = list.count();
    m_index = 0;
    // Cleared so that, with neither save option chosen, no output path from an earlier run reaches
    // the first file.
    m_output.clear();
    m_failures.clear();
    m_stopping = false;
    scheduleNextFile();
}

bool ConversionRun::checkStart()
{
    Dialogs& dialogs = m_window.dialogs;
    if (m_window.fileList.count() <= 0) {
        dialogs.message(ApplicationTitle(), QStringLiteral("No files added."));
        return false;
    }
    const ConversionChoices choices = m_window.choices();
    if (!FolderExists(choices.outputFolder).value_or(false) && !choices.saveBesideSource) {
        dialogs.message(ApplicationTitle(),
                        QStringLiteral("Folder does not exist. Please select another folder."));
        return false;
    }
    if (choices.speedPercent <= 0) {
        dialogs.message(ApplicationTitle(),
                        QStringLiteral("SoX cannot play a file at 0 % of its speed. Please choose "
                                       "a speed above 0 %."));
        return false;
    }
    return true;
}

void ConversionRun::scheduleNextFile()
{
    // The window handles its pending events before each file; no time passes otherwise.
    QMetaObject::invokeMethod(this, &ConversionRun::nextFile, Qt::QueuedConnection);
}

void ConversionRun::nextFile()
{
    // A stop asked between files ends the run here, before the next job is made.
    if (m_stopping)
        return endRun();
    const FileListModel& list = m_window.fileList;
    // m_index is one-based once increased: for 3 files it goes 1, 2, 3, and the fourth call
    // finishes the run.
    if (++m_index > m_count || m_index > list.count())
        return finishRun();

    m_source = list.text(m_index - 1);
    CaptionProgressBar& bar = m_window.progressBar;
    // The bar shows the file being started, so the first of 4 shows 25 % and the last shows 100 %.
    bar.setExactValue(double(m_index) / m_count * 100);
    bar.setCaption(QStringLiteral("Processing: ") + GetFileNamePart(m_source));
    m_window.setMousePointer(WindowPointer::Hourglass);

    // Choices are read again for each file, so a change made during the run applies from the next
    // file on.
    const ConversionChoices choices = m_window.choices();
    m_output = OutputPathFor(m_source, choices, m_output);
    FileTask task;
    task.source = m_source;
    // An empty path is passed on unplaced; any other is checked by the planner against the list
    // and this run's earlier results.
    task.output = m_output.isEmpty() ? m_output : m_planner->place(m_source, m_output);
    // A bit-rate choice at index 0 or below means the rate is probed from the file.
    task.probeBitrate = choices.kbpsIndex <= 0;
    task.bitrateEntry = choices.kbpsText;
    task.speedPercent = choices.speedPercent;
    task.count = m_count;

    m_job = new FileJob(task, m_tools, bar, m_window.dialogs, this);
    // The output is captured by value, so the result is recorded under the path this job used.
    // Only a converted file is recorded, so a failed one never claims its path.
    connect(m_job, &FileJob::finished, this, [this, output = task.output](const FileOutcome& o) {
        if (o.result == FileOutcome::Result::Converted)
            m_planner->recordWritten(m_source, output);
        onFileDone(o);
    });
    m_job->start();
}

void ConversionRun::onFileDone(const FileOutcome& outcome)
{
    // deleteLater, because this runs from the job's own signal. Clearing the pointer keeps stop()
    // from reaching the ended job.
    m_job->deleteLater();
    m_job = nullptr;
    if (outcome.result == FileOutcome::Result::Failed)
        m_failures.append({m_source, outcome.reason});
    // A stop, whether asked for or reported by the job, ends the run without tool removal or the
    // closing box.
    if (m_stopping || outcome.result == FileOutcome::Result::Stopped)
        return endRun();
    scheduleNextFile();
}

void ConversionRun::finishRun()
{
    GuardedRoutine routine(m_window.dialogs, QStringLiteral("Form1"),
                           QStringLiteral("PushButton2_Click"));
    // A failure to remove the tools is reported, and the closing box still follows.
    routine.step(160, [&] { RemoveToolsAfterRun(m_tools.folder); });
    m_window.setMousePointer(WindowPointer::Default);
    m_window.progressBar.setExactValue(0);
    m_window.progressBar.setCaption(QStringLiteral("Progress Bar"));
    m_window.dialogs.message(ApplicationTitle(), DoneText(m_failures),
                             m_failures.isEmpty() ? Dialogs::Icon::None : Dialogs::Icon::Warning);
    endRun();
}

void ConversionRun::endRun()
{
    m_planner.reset();
    m_converting = false;
    // stopped() comes before finished(), and the flag is cleared so the next run starts unstopped.
    if (m_stopping) {
        m_stopping = false;
        emit stopped();
    }
    emit finished();
}

void ConversionRun::stop()
{
    if (!m_converting)
        return;
    m_stopping = true;
    // With a job running, the stop reaches its tool, and the run ends when the job reports back.
    if (m_job)
        m_job->stop();
    // Otherwise the next file's turn sees the flag.
}
