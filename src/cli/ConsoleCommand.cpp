#include "cli/ConsoleCommand.h"

#include "cli/CommandLineRequest.h"
#include "cli/ConsoleDialogs.h"
#include "cli/ConsoleOutput.h"
#include "cli/ConsoleRunView.h"
#include "dialogs/ErrorBox.h"
#include "dialogs/RunListStates.h"
#include "dialogs/SkippedNames.h"
#include "engine/choices/SettingsStore.h"
#include "engine/choices/StoredChoices.h"
#include "engine/list/DropAdding.h"
#include "engine/list/FileListModel.h"
#include "engine/list/FolderWalk.h"
#include "engine/platform/FileNames.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/TerminationSignals.h"
#include "engine/run/ConversionRun.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

const QString ProgramName = QStringLiteral("brindlewave");

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// One --convert run: checks the choices and names, fills a list as a drop would and converts it.
class ConsoleConversion {
public:
    explicit ConsoleConversion(ConsoleOutput& output) : m_output(output), m_dialogs(output) {}

    int run(const QStringList& names, const ChoiceOverrides& overrides, bool allFiles);

private:
    int refuse(const QString& why);
    std::optional<QString> problemWith(const ConversionChoices& choices,
                                       const ChoiceOverrides& overrides) const;
    QStringList existingPaths(const QStringList& names);
    void terminate(int signalNumber);
    int convert(const ConversionChoices& choices);

    ConsoleOutput& m_output;
    ConsoleDialogs m_dialogs;
    FileListModel m_list;
    ConversionRun* m_run = nullptr;
    int m_signal = 0; // the termination signal that arrived, if any
};

int ConsoleConversion::run(const QStringList& names, const ChoiceOverrides& overrides,
                           bool allFiles)
{
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &m_list,
                     [this](int number) { terminate(number); });

    SettingsStore settings;
    if (!settings.readProblem().isEmpty())
        m_output.line(settings.readProblem());
    ConversionChoices choices = WithOverrides(ChoiceSettings(settings).read().choices(), overrides);
    if (choices.saveLocation == SaveLocation::ToFolder && !choices.outputFolder.isEmpty())
        choices.outputFolder = QDir::current().absoluteFilePath(choices.outputFolder);
    if (const std::optional<QString> problem = problemWith(choices, overrides))
        return refuse(*problem);

    const QStringList paths = existingPaths(names);
    if (paths.isEmpty())
        return refuse(QStringLiteral("No files to convert."));
    // Names given one by one are taken as they are; folders give their audio files.
    TellSkippedNames(m_dialogs, DropAdding(m_list, ErrorBoxSink(m_dialogs),
                                           allFiles ? DropAdding::FolderFiles::Every
                                                    : DropAdding::FolderFiles::Audio)
                                    .add(paths));
    if (m_signal) {
        m_output.line(QStringLiteral("Stopped before converting."));
        return ExitStatus::SignalBase + m_signal;
    }
    if (m_list.count() == 0)
        return refuse(QStringLiteral("No files to convert: the named folders hold none."));
    return convert(choices);
}

int ConsoleConversion::refuse(const QString& why)
{
    m_output.line(ProgramName + QStringLiteral(": ") + why);
    return ExitStatus::Usage;
}

// What keeps the choices from being converted with, in the words of the command line. A run
// without a save option is refused here, where no file could tell its user why it failed.
std::optional<QString> ConsoleConversion::problemWith(const ConversionChoices& choices,
                                                      const ChoiceOverrides& overrides) const
{
    const QString stored = QStringLiteral(", as stored by the window");
    if (choices.saveLocation == SaveLocation::Nowhere)
        return QStringLiteral("No save option is stored by the window; give --output FOLDER or "
                              "--beside.");
    if (overrides.keepFolders && choices.saveLocation != SaveLocation::ToFolder)
        return QStringLiteral("--keep-folders keeps sub-folders below an output folder; give "
                              "--output FOLDER.");
    const std::optional<StartProblem> problem = ChoicesProblem(choices);
    if (!problem)
        return std::nullopt;
    const QString folder = Quoted(QDir::toNativeSeparators(choices.outputFolder));
    const QString advice = overrides.outputFolder
                               ? QString()
                               : stored + QStringLiteral("; give --output FOLDER or --beside");
    switch (*problem) {
    case StartProblem::NoOutputFolder:
        return QStringLiteral("No output folder is stored by the window; give --output FOLDER or "
                              "--beside.");
    case StartProblem::OutputIsNotAFolder:
        return QStringLiteral("The output folder %1 is not a folder%2.").arg(folder, advice);
    case StartProblem::OutputFolderMissing:
        return QStringLiteral("The output folder %1 does not exist%2.").arg(folder, advice);
    case StartProblem::NoSpeed:
        return QStringLiteral("The speed is %1 %%2; give --speed PERCENT (%3 to %4).")
            .arg(choices.speedPercent)
            .arg(stored)
            .arg(LowestSpeed)
            .arg(HighestSpeed);
    case StartProblem::TooSlowToKeepPitch:
        return QStringLiteral("The pitch cannot be kept below %1 %; give a higher --speed.")
            .arg(LowestSpeedKeepingPitch);
    case StartProblem::NoFiles:
        break;
    }
    return std::nullopt;
}

// The names as absolute paths. A name that names nothing (an empty one) or does not exist is
// skipped with a warning; a name that cannot be handed to the platform is listed, so that its
// conversion reports it as a failure.
QStringList ConsoleConversion::existingPaths(const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names) {
        if (const QString reason = SkippedNameReason(name); !reason.isEmpty()) {
            m_output.line(ProgramName + QStringLiteral(": ") + reason + QLatin1Char('.'));
            continue;
        }
        const QString path = QDir::current().absoluteFilePath(name);
        if (!NameRoundTrips(path) || FileExists(path))
            paths.append(path);
        else
            m_output.line(
                ProgramName +
                QStringLiteral(": skipped %1: no such file or folder.").arg(Quoted(name)));
    }
    return paths;
}

// The first signal stops everything under way: the listing of folders, or the run, which ends
// its tools and removes their unfinished results.
void ConsoleConversion::terminate(int signalNumber)
{
    if (m_signal)
        return;
    m_signal = signalNumber;
    FolderWalk::endAll();
    if (m_run)
        m_run->stop();
}

int ConsoleConversion::convert(const ConversionChoices& choices)
{
    ConversionRun run(m_list, [choices] { return choices; });
    m_run = &run;
    QObject::connect(&run, &ConversionRun::unexpectedFailure, ErrorBoxSink(m_dialogs));
    RunListStates states(run, m_list);
    ConsoleRunView view(run, m_list, m_output);
    QEventLoop loop;
    std::optional<RunOutcome> ended;
    QObject::connect(&run, &ConversionRun::finished, &loop, [&](const RunOutcome& outcome) {
        ended = outcome;
        loop.quit();
    });
    run.start();
    if (!ended)
        loop.exec();
    m_run = nullptr;

    if (ended->stopped && m_signal)
        return ExitStatus::SignalBase + m_signal;
    const bool allConverted =
        ended->listed > 0 && ended->converted + ended->skipped == ended->listed;
    return allConverted ? ExitStatus::Converted : ExitStatus::NotConverted;
}

} // namespace

int RunConsoleCommand(const QStringList& arguments)
{
    // A reader of standard error that goes away (a closed pipe) must not end the run: the writes
    // fail quietly and the exit status still tells how the run ended.
    ::signal(SIGPIPE, SIG_IGN);
    QFile standardError;
    (void)standardError.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    ConsoleOutput output(standardError, ::isatty(STDERR_FILENO) == 1);
    const ConsoleRequest request = ParseConsoleRequest(arguments);
    switch (request.action) {
    case ConsoleRequest::Action::Help:
    case ConsoleRequest::Action::Version: {
        QFile standardOutput;
        (void)standardOutput.open(stdout, QIODevice::WriteOnly);
        standardOutput.write(request.text.toLocal8Bit());
        return ExitStatus::Converted;
    }
    case ConsoleRequest::Action::Refused:
        output.line(ProgramName + QStringLiteral(": ") + request.text +
                    QStringLiteral("\nTry \"%1 --help\" for more information.").arg(ProgramName));
        return ExitStatus::Usage;
    case ConsoleRequest::Action::Convert:
        break;
    }
    ConsoleConversion conversion(output);
    return conversion.run(request.names, request.overrides, request.allFiles);
}
