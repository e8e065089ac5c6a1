/*
 * Connects a conversion run to what the window shows of it. A RunBar drives the caption progress
 * bar, and a RunTimeLeft drives the window title, which is saved when the tracker begins and
 * restored when it ends. The run's end brings a desktop notice and the report box. Neither the
 * notice nor the box is shown once m_closing is set, and the stop flag is read and cleared at each
 * end.
 */
#include "window/run/RunProgressView.h"

#include "dialogs/Dialogs.h"
#include "dialogs/RunReport.h"
#include "engine/platform/ApplicationTitle.h"
#include "engine/run/ConversionRun.h"
#include "window/CaptionProgressBar.h"
#include "window/RunEndNotice.h"

#include <QWidget>
#include <utility>

RunProgressView::RunProgressView(ConversionRun& run, const FileListModel& list,
                                 const Surface& surface, QObject* parent)
    : QObject(parent), m_surface(surface), m_timeLeft(run, surface.clockMs)
{
    m_bar.follow(run, list);
    connect(&m_bar, &RunBar::captionChanged, &m_surface.bar, &CaptionProgressBar::setCaption);
    connect(&m_bar, &RunBar::valueChanged, &m_surface.bar, &CaptionProgressBar::setExactValue);

    // During a run the title tells the progress and the time left.
    connect(&m_timeLeft, &RunTimeLeft::began, this, [this] {
        m_usualTitle = m_surface.window.windowTitle();
        showTimeLeft();
    });
    connect(&m_timeLeft, &RunTimeLeft::ticked, this, &RunProgressView::showTimeLeft);
    connect(&run, &ConversionRun::fileFinished, this, [this](int, const FileOutcome& outcome) {
        if (outcome.result != FileOutcome::Result::Stopped)
            showTimeLeft();
    });
    // The title comes back before the box tells how the run ended.
    connect(&m_timeLeft, &RunTimeLeft::ended, this, &RunProgressView::endTimeLeft);
    connect(&run, &ConversionRun::finished, this, &RunProgressView::tellEnd);
}

void RunProgressView::showTimeLeft()
{
    // The estimate's text for the current clock goes in front of the saved title, so this relies
    // on began having stored m_usualTitle first.
    m_surface.window.setWindowTitle(m_timeLeft.estimate().text(m_timeLeft.nowMs()) +
                                    QStringLiteral(" — ") + m_usualTitle);
}

// The usual title comes back; a long run that ended unseen is told to the desktop.
void RunProgressView::endTimeLeft(const RunOutcome& outcome, qint64 tookMs)
{
    m_surface.window.setWindowTitle(m_usualTitle);
    // No notice while closing, or when WantsRunEndNotice decides, from the run's duration and
    // whether the window is active, that none is needed.
    if (m_closing || !WantsRunEndNotice(tookMs, m_surface.window.isActiveWindow()))
        return;
    m_surface.notifier.notify(
        outcome.stopped ? QStringLiteral("Stopped.") : QStringLiteral("Done."),
        QStringLiteral("%1 of %2 files converted.").arg(outcome.converted).arg(outcome.listed));
}

void RunProgressView::tellEnd(const RunOutcome& outcome)
{
    // Cleared before the early returns, so a stop pressed in this run never carries over into the
    // next run's heading.
    const bool stopPressed = std::exchange(m_stopPressed, false);
    // A run with no listed files, or one ending while the window closes, shows no box.
    if (m_closing || outcome.listed <= 0)
        return;
    // An abort names its failure and how many files were converted; otherwise a pressed stop gives
    // the stopped heading and a plain finish gives the done heading.
    QString heading = outcome.abortedBy ? FailureText(*outcome.abortedBy) +
                                              QStringLiteral("\r\n%1 of %2 files were converted.")
                                                  .arg(outcome.converted)
                                                  .arg(outcome.listed)
                      : stopPressed ? StoppedHeading(outcome.converted, outcome.listed)
                                    : DoneHeading();
    if (outcome.skipped > 0)
        heading += QStringLiteral("\r\n") + SkippedSentence(outcome.skipped);
    if (outcome.pausesSavedMs > 0)
        heading += QStringLiteral("\r\n") + PausesSavedSentence(outcome.pausesSavedMs);
    const RunReport report = MakeRunReport(
        heading, {ReportList::notConverted(FailureEntries(outcome.failures)),
                  ReportList::convertedWithoutTags(UntaggedEntries(outcome.untagged)),
                  ReportList::convertedAtFallbackBitrate(outcome.guessedRate, UsualKbps),
                  ReportList::convertedAtOtherBitrate(RateChangedEntries(outcome.changedRate)),
                  ReportList::partialsLeft(outcome.partialsLeft)});
    // Any list with entries, or an abort, shows the warning icon; only a run with nothing to
    // report shows none.
    const bool allWell = outcome.failures.isEmpty() && outcome.untagged.isEmpty() &&
                         outcome.guessedRate.isEmpty() && outcome.changedRate.isEmpty() &&
                         outcome.partialsLeft.isEmpty() && !outcome.abortedBy;
    m_surface.dialogs.message(ApplicationTitle(), report.text,
                              allWell ? Dialogs::Icon::None : Dialogs::Icon::Warning,
                              report.details);
}
