/*
 * Turns the signals of a ConversionRun into console text. Each ended file gives one line built
 * from its outcome, and the progress line is then drawn again. fileStarted and the ticks of a
 * RunTimeLeft also redraw the progress line, and finished clears it and prints the summary. The
 * file count and the playing-time totals build up in members over the run, so one view serves one
 * run. Paths are shortened against the working folder read when the view is made.
 */
#include "cli/ConsoleRunView.h"

#include "cli/ConsoleOutput.h"
#include "dialogs/RunReport.h"
#include "engine/list/FileListModel.h"
#include "engine/loudness/Loudness.h"
#include "engine/platform/DurationText.h"
#include "engine/run/ConversionRun.h"

// The time-left estimator reads elapsed time through this callback. Because m_clock is started in
// the body below, the time counts from when the view was made, not from the first file.
ConsoleRunView::ConsoleRunView(ConversionRun& run, const FileListModel& list, ConsoleOutput& output,
                               QObject* parent)
    : QObject(parent), m_list(list), m_output(output),
      m_timeLeft(run, [this] { return m_clock.elapsed(); })
{
    m_clock.start();
    connect(&run, &ConversionRun::fileStarted, this, &ConsoleRunView::showProgress);
    connect(&run, &ConversionRun::fileFinished, this, &ConsoleRunView::fileFinished);
    // Between files the time left counts down.
    connect(&m_timeLeft, &RunTimeLeft::ticked, this, &ConsoleRunView::showProgress);
    // The progress line is removed before the summary, so no bar is drawn beneath the closing
    // lines.
    connect(&run, &ConversionRun::finished, this, [this](const RunOutcome& outcome) {
        m_output.endProgress();
        summarise(outcome);
    });
}

void ConsoleRunView::fileFinished(int row, const FileOutcome& outcome, const QString& output)
{
    // A file cut short by a stop gets no line and is not counted; the summary tells that the run
    // stopped.
    if (outcome.result == FileOutcome::Result::Stopped)
        return;
    ++m_finished;
    // Playing times are added only when both are known, so the before and after totals cover the
    // same files.
    if (outcome.sourceMs && outcome.resultMs) {
        m_sourceMs += *outcome.sourceMs;
        m_resultMs += *outcome.resultMs;
    }
    // Files ended so far against the whole list: the third file to end of 20 gives "[3/20] ...".
    QString text = QStringLiteral("[%1/%2] %3")
                       .arg(m_finished)
                       .arg(m_list.count())
                       .arg(shown(m_list.text(row)));
    // A multi-line reason goes on lines of its own, each indented four spaces under the file line.
    // Windows line breaks are made single first, so no carriage return stays at a line end:
    // "a\r\nb" becomes "\n    a\n    b".
    const auto indented = [](QString reason) {
        reason.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return QStringLiteral("\n    ") +
               reason.trimmed().replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    };
    if (outcome.result == FileOutcome::Result::Failed)
        text += QStringLiteral(": not converted:") + indented(FailureText(outcome.failure));
    // A converted percentage takes the place of the already-converted note, and only that note
    // shows the output path.
    if (outcome.madeAtPercent)
        text += QStringLiteral(": ") + ConvertedAtText(*outcome.madeAtPercent);
    else if (outcome.alreadyConverted)
        text += QStringLiteral(": already converted: ") + shown(output);
    // An empty text means there is nothing to tell about the rate, and then nothing is added.
    if (const QString rate = EncodedRateText(outcome.bitrateGuessed, outcome.rateChange);
        !rate.isEmpty())
        text += QStringLiteral(": ") + rate;
    if (outcome.loudness)
        text += QStringLiteral(": ") + LoudnessChangeText(*outcome.loudness);
    if (!outcome.tagProblem.isEmpty())
        text +=
            QStringLiteral(": converted without all of its tags:") + indented(outcome.tagProblem);
    m_output.line(text);
    // Drawn again so the bar shows the new count of ended files.
    showProgress();
}

// The bar counts files; the time left comes from the audio converted against the audio to go.
void ConsoleRunView::showProgress()
{
    QString text = ProgressBarText(m_finished, m_list.count());
    // While msLeft gives no estimate, the bar is shown without a time.
    if (const std::optional<qint64> left = m_timeLeft.estimate().msLeft(m_timeLeft.nowMs()))
        text += QStringLiteral(" · ") + TimeLeftText(*left);
    m_output.progress(text);
}

void ConsoleRunView::summarise(const RunOutcome& outcome)
{
    const auto files = [](int count) {
        return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
    };
    // The playing time before and after, then the counts.
    if (m_sourceMs > 0)
        m_output.line(QStringLiteral("%1 of audio became %2.")
                          .arg(PlayingTimeText(m_sourceMs), PlayingTimeText(m_resultMs)));
    if (outcome.pausesSavedMs > 0)
        m_output.line(PausesSavedSentence(outcome.pausesSavedMs));
    // An empty list is told first, even for a stopped run.
    if (outcome.listed == 0)
        m_output.line(QStringLiteral("No file was converted."));
    else if (outcome.stopped)
        m_output.line(QStringLiteral("Stopped: %1 of %2 converted%3.")
                          .arg(outcome.converted)
                          .arg(files(outcome.listed))
                          .arg(outcome.partialsLeft.isEmpty()
                                   ? QStringLiteral("; unfinished results were removed")
                                   : QString()));
    else if (outcome.failures.isEmpty())
        m_output.line(files(outcome.converted) + QStringLiteral(" converted."));
    else
        m_output.line(QStringLiteral("%1 of %2 converted; %3 failed.")
                          .arg(outcome.converted)
                          .arg(files(outcome.listed))
                          .arg(outcome.failures.size()));
    if (outcome.skipped > 0)
        m_output.line(SkippedSentence(outcome.skipped));
    // Results left unfinished are listed one per line, indented, with paths shortened like the
    // file lines.
    if (!outcome.partialsLeft.isEmpty()) {
        const ReportList left = ReportList::partialsLeft(outcome.partialsLeft);
        m_output.line(left.title);
        for (const ReportEntry& entry : left.entries)
            m_output.line(QStringLiteral("    ") + shown(entry.path));
    }
}

QString ConsoleRunView::shown(const QString& path) const
{
    // A working folder that already ends in a slash, such as the root "/", is used as it is, so
    // the prefix never gets two slashes. With /home/u, "/home/u/a.mp3" shows as "a.mp3" while
    // "/home/ux/a.mp3" stays whole.
    const QString prefix = m_workingFolder.endsWith(QLatin1Char('/'))
                               ? m_workingFolder
                               : m_workingFolder + QLatin1Char('/');
    // The prefix test is case-sensitive. Paths outside the folder stay absolute, and separators
    // are changed only for display.
    return QDir::toNativeSeparators(path.startsWith(prefix) ? path.mid(prefix.size()) : path);
}
