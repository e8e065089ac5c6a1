/*
 * Turns each reason a run cannot start into the text the window shows; the three output-folder
 * problems share one message, and the lowest speed that keeps pitch is filled into its sentence.
 */
#include "window/StartRefusal.h"

QString StartRefusalMessage(StartProblem problem)
{
    switch (problem) {
    case StartProblem::NoFiles:
        return QStringLiteral("No files added.");
    case StartProblem::NoOutputFolder:
    case StartProblem::OutputIsNotAFolder:
    case StartProblem::OutputFolderMissing:
        return QStringLiteral("Folder does not exist. Please select another folder.");
    case StartProblem::NoSpeed:
        return QStringLiteral("SoX cannot play a file at 0 % of its speed. Please choose a speed "
                              "above 0 %.");
    case StartProblem::TooSlowToKeepPitch:
        return QStringLiteral("SoX cannot keep the pitch below %1 % of the speed. Please choose a "
                              "higher speed, or clear \"Keep pitch\".")
            .arg(LowestSpeedKeepingPitch);
    }
    // Reached only for a value outside the listed cases, which gets the empty text.
    return QString();
}
