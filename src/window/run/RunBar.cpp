/*
 * Turns a conversion run's signals into caption and value changes for the bar. It keeps one
 * ProgressCreep per row under way, made from the run's last reported progress when that file
 * starts and dropped when it finishes, and each wait looks up its row's creep to pick the frame.
 * The finished handler rests the bar only when began came before it, and only once per run.
 */
#include "window/run/RunBar.h"

#include "engine/list/FileListModel.h"
#include "engine/platform/Paths.h"

#include <utility>

RunBar::RunBar(QObject* parent) : QObject(parent) {}

void RunBar::follow(ConversionRun& run, const FileListModel& list)
{
    connect(&run, &ConversionRun::began, this, [this] { m_resting = false; });
    connect(&run, &ConversionRun::progressed, this,
            [this](const RunProgress& progress) { m_progress = progress; });
    connect(&run, &ConversionRun::fileStarted, this, [this, &list](int row) {
        // The value is the run's started count over its file count, in percent: started 2 of count
        // 4 gives 50.
        begin(row, QStringLiteral("Processing: ") + GetFileNamePart(list.text(row)),
              double(m_progress.started) / m_progress.count * 100, m_progress.count);
    });
    connect(&run, &ConversionRun::waiting, this, &RunBar::wait);
    connect(&run, &ConversionRun::fileFinished, this, [this](int row) { m_creeps.erase(row); });
    // A run refused, or ended before it began, has not moved the bar.
    connect(&run, &ConversionRun::finished, this, [this] {
        if (!std::exchange(m_resting, true))
            rest();
    });
}

void RunBar::begin(int row, const QString& caption, double value, int count)
{
    m_creeps.insert_or_assign(row, ProgressCreep(caption, RoundHalfEven(value), count));
    emit valueChanged(value);
    emit captionChanged(caption);
}

void RunBar::wait(int row, const FileWait& wait)
{
    if (wait.step == FileWait::Step::Probing) {
        emit captionChanged(wait.ended ? QString() : WaitingCaption(wait.ticks + 1));
        return;
    }
    const auto creep = m_creeps.find(row);
    // Waits of a row with no creep, such as one that has already finished, change nothing.
    if (creep == m_creeps.end())
        return;
    if (wait.ended) {
        emit captionChanged(creep->second.finalCaption());
        return;
    }
    const ProgressCreep::Frame frame = creep->second.at(wait.ticks);
    if (frame.caption)
        emit captionChanged(*frame.caption);
    if (frame.value)
        emit valueChanged(*frame.value);
}

void RunBar::rest()
{
    m_creeps.clear();
    emit valueChanged(0);
    emit captionChanged(QString());
}
