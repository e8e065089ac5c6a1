#pragma once

#include "dialogs/Dialogs.h"
#include "engine/platform/UnexpectedFailure.h"

#include <QString>
#include <optional>
#include <utility>

// The "Application Error" box: an unexpected failure is shown naming where it failed, and the
// work goes on with its next step.

// The box names each place by a location text of its own (e.g.
// "in Corvatune2021/08/31.Form1.PushButton2_Click " for StartConverting): users send these texts
// to support, so they never change; ErrorBox.cpp holds them in one table.
namespace ErrorReport {
inline constexpr auto ProjectTag = "Corvatune";
inline constexpr auto WalkTag = "Dunmarrow";
inline constexpr auto Title = "Application Error";
inline constexpr auto SupportAddress = "support@brindlewave.example";

// The location text the box shows for place: "in " + tag + build date + "." + module + "." +
// routine + " ".
QString locationText(ReportingPlace place);

// The whole text of the box.
QString text(const QString& description, const QString& location, int line);
QString text(const UnexpectedFailure& failure);

// The reason alone of a box's text, for a console: without the location and line the box names
// for support, and without the request for a screenshot of a box that is not there. Any other
// text is given back as it is.
QString reasonOf(const QString& boxText);
} // namespace ErrorReport

// Shows the box for the failure.
void ShowErrorBox(Dialogs& dialogs, const UnexpectedFailure& failure);

// Shows each failure it takes in the box, for work that reports through a FailureSink.
FailureSink ErrorBoxSink(Dialogs& dialogs);

// Runs the labelled steps of one place; a step that fails is shown in the box and the routine
// goes on with its next step.
class GuardedRoutine {
public:
    GuardedRoutine(Dialogs& dialogs, ReportingPlace place) : m_dialogs(dialogs), m_place(place) {}

    // Runs one labelled step. True when the step succeeded.
    template <typename Step> bool step(int line, Step&& run)
    {
        const std::optional<UnexpectedFailure> failure =
            RunStep(m_place, line, std::forward<Step>(run));
        if (failure)
            ShowErrorBox(m_dialogs, *failure);
        return !failure;
    }

private:
    Dialogs& m_dialogs;
    ReportingPlace m_place;
};
