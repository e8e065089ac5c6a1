#pragma once

#include "engine/platform/Dialogs.h"

#include <QString>
#include <exception>

// The error report of guarded routines: a failing step shows the "Application Error" box,
// naming where it failed, and the routine goes on with its next step.

// Every place whose failing steps the box reports. The box names each by a location text of its
// own (e.g. "in Corvatune2021/08/31.Form1.PushButton2_Click " for StartConverting): users send
// these texts to support, so they never change; ErrorReport.cpp holds them in one table.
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

// The reason alone of a box's text, for a console: without the location and line the box names
// for support, and without the request for a screenshot of a box that is not there. Any other
// text is given back as it is.
QString reasonOf(const QString& boxText);

// The description of whatever a step threw.
QString describe(const std::exception_ptr& error);
} // namespace ErrorReport

class GuardedRoutine {
public:
    GuardedRoutine(Dialogs& dialogs, ReportingPlace place);

    // Runs one labelled step; an error is reported and swallowed. True when the step succeeded.
    template <typename Step> bool step(int line, Step&& run)
    {
        try {
            run();
            return true;
        } catch (...) {
            report(std::current_exception(), line);
            return false;
        }
    }

    void report(const std::exception_ptr& error, int line);
    void report(const QString& description, int line);

private:
    Dialogs& m_dialogs;
    QString m_location;
};
