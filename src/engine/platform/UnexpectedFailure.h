#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

// Every place whose steps can fail unexpectedly. Whoever shows a failure names the place in its
// own words; the engine only tells which place and which step it was.
enum class ReportingPlace {
    StartUp,
    AddFiles,
    StartConverting,
    AddFolderTree,
    clear,
    LoadSamples,
    ChooseOutputFolder,
    FolderWalk,
    BitrateProbe,
};

// A step that failed where nothing was expected to fail: the place, the step's line label and
// what went wrong. The work goes on with its next step.
struct UnexpectedFailure {
    ReportingPlace place = ReportingPlace::StartUp;
    int line = 0;
    QString description;
};

// Takes each unexpected failure of a piece of work that is not a QObject, as it happens.
using FailureSink = std::function<void(const UnexpectedFailure&)>;

// The description of whatever a step threw.
QString DescribeFailure(const std::exception_ptr& error);

// Runs one labelled step of place; whatever it throws is caught and described. Nothing when the
// step succeeded.
template <typename Step>
std::optional<UnexpectedFailure> RunStep(ReportingPlace place, int line, Step&& run)
{
    try {
        run();
        return std::nullopt;
    } catch (...) {
        return UnexpectedFailure{place, line, DescribeFailure(std::current_exception())};
    }
}
