#include "app/MainWindow.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindlewave"));
    // Ties the window to the installed desktop entry (its name and icon in task bars).
    QApplication::setDesktopFileName(QStringLiteral("brindlewave"));

    Form1::Environment environment;
    environment.programFolder = QCoreApplication::applicationDirPath();
    Form1 window(environment);
    window.Form_Load();

    // The window opens centred on the screen at its fixed size.
    if (const QScreen* screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();

    // Ending the program from outside closes the window as its close button does, which first
    // ends a running conversion and removes its unfinished output.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window,
                     &QWidget::close);
    return app.exec();
}
