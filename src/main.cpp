#include "cli/CommandLineRequest.h"
#include "cli/ConsoleCommand.h"
#include "engine/platform/FileNames.h"
#include "engine/platform/TerminationSignals.h"
#include "window/MainWindow.h"
#include "window/RunningInstance.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>

namespace {

// The arguments, decoded the way file names are, so that a name that is not valid UTF-8 is
// reported as such rather than taken for another name.
QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(DecodeFileName(argv[i]));
    return arguments;
}

int RunWindow(const WindowRequest& request)
{
    // A window already open takes the names, even when every one was skipped; without names a
    // second window opens.
    const QStringList& paths = request.paths;
    if ((!paths.isEmpty() || !request.skipped.isEmpty()) && HandToRunningInstance(paths))
        return 0;

    MainWindow::Environment environment;
    environment.programFolder = QCoreApplication::applicationDirPath();
    MainWindow window(environment);
    // Listening starts before the start-up sequence, whose message boxes must not hold up a
    // later start.
    RunningInstance instance;
    if (instance.listen()) {
        QObject::connect(&instance, &RunningInstance::pathsReceived, &window,
                         [&window](const QStringList& received) {
                             window.addPaths(received);
                             window.raise();
                             window.activateWindow();
                         });
    }
    window.startUp();

    // The window opens centred on the screen at its fixed size.
    if (const QScreen* screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    window.addPaths(paths);

    // Ending the program from outside closes the window as its close button does, which first
    // ends a running conversion and removes its unfinished output.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window,
                     &QWidget::close);
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Brindlewave"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRINDLEWAVE_VERSION));

    // Converting needs no display: nothing of the window's kind may start before this.
    if (WantsConsole(ArgumentsOf(argc, argv))) {
        QCoreApplication app(argc, argv);
        return RunConsoleCommand(ArgumentsOf(argc, argv));
    }

    QApplication app(argc, argv);
    // Ties the window to the installed desktop entry (its name and icon in task bars).
    QApplication::setDesktopFileName(QStringLiteral("brindlewave"));
    // What is left once Qt has taken its own options.
    const WindowRequest request = ParseWindowRequest(ArgumentsOf(argc, argv));
    if (!request.refusal.isEmpty()) {
        std::fprintf(stderr, "brindlewave: %s\n", qPrintable(request.refusal));
        return ExitStatus::Usage;
    }
    for (const QString& reason : request.skipped)
        std::fprintf(stderr, "brindlewave: %s.\n", qPrintable(reason));
    return RunWindow(request);
}
