/*
 * Turns stored and chosen values into what a run uses, and tells whether a run may start.
 * StartProblemOf checks the file count, ChoicesProblem then the output folder, and SpeedProblem
 * last the speed and the pitch, so only the first problem in that order is reported.
 */
#include "engine/choices/ConversionChoices.h"

#include "engine/platform/FileTests.h"

#include <QRegularExpression>
#include <QThread>
#include <algorithm>

int JobLimit(const QString& storedJobs)
{
    // At most two digits with spaces around them: "-3", "1.5" and "100" fail here, and "0" and
    // "65" fail the range check below, all falling to the core count.
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[0-9]{1,2}\\s*$"));
    if (wholeNumber.match(storedJobs).hasMatch()) {
        const int jobs = storedJobs.trimmed().toInt();
        if (jobs >= 1 && jobs <= 64)
            return jobs;
    }
    return std::max(1, QThread::idealThreadCount());
}

SaveLocation SaveLocationOf(bool toFolder, bool besideSource)
{
    if (besideSource)
        return SaveLocation::BesideSource;
    return toFolder ? SaveLocation::ToFolder : SaveLocation::Nowhere;
}

std::optional<StartProblem> ChoicesProblem(const ConversionChoices& choices)
{
    if (choices.saveLocation != SaveLocation::BesideSource) {
        if (choices.outputFolder.isEmpty())
            return StartProblem::NoOutputFolder;
        const std::optional<bool> isFolder = FolderExists(choices.outputFolder);
        // An empty answer from FolderExists fails both tests here and ends as OutputFolderMissing,
        // as does a path that names nothing.
        if (isFolder == false && FileExists(choices.outputFolder))
            return StartProblem::OutputIsNotAFolder;
        if (isFolder != true)
            return StartProblem::OutputFolderMissing;
    }
    return SpeedProblem(choices.speedPercent, choices.keepPitch);
}

std::optional<StartProblem> SpeedProblem(int speedPercent, bool keepPitch)
{
    if (speedPercent < LowestSpeed)
        return StartProblem::NoSpeed;
    if (keepPitch && speedPercent < LowestSpeedKeepingPitch)
        return StartProblem::TooSlowToKeepPitch;
    return std::nullopt;
}

std::optional<StartProblem> StartProblemOf(const ConversionChoices& choices, int listCount)
{
    if (listCount <= 0)
        return StartProblem::NoFiles;
    return ChoicesProblem(choices);
}
