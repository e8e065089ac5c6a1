// Runs the program's conversion without a window on every MP3 file of a folder and prints how
// long the run took, in milliseconds: from the start of the run to its end.
//
//   conversion-overhead-driver fixed|same JOBS INPUT_FOLDER OUTPUT_FOLDER
//
// "fixed" encodes at 128 kbps, "same" at each source's own rate (FFmpeg probe + SoX); the speed
// is 150 %, JOBS files are converted at the same time, and the results go into OUTPUT_FOLDER.

#include "conversion/ConversionRun.h"
#include "filelist/FileListModel.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

// Answers every dialog at once; remembers the messages.
class SilentDialogs : public Dialogs {
public:
    QStringList messages;

    void message(const QString&, const QString& text, Icon, const QString&) override
    {
        messages.append(text);
    }
    bool askYesNo(const QString&, const QString&) override { return false; }
    QString inputText(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
    void openFolder(const QString&) override {}
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    if (arguments.size() != 5 || (arguments[1] != "fixed" && arguments[1] != "same") ||
        arguments[2].toInt() < 1) {
        err << "usage: conversion-overhead-driver fixed|same JOBS INPUT_FOLDER OUTPUT_FOLDER\n";
        return 2;
    }

    ConversionChoices choices;
    choices.speedPercent = 150;
    const bool sameRate = arguments[1] == QLatin1String("same");
    choices.kbpsIndex = sameRate ? 0 : int(BitRateEntries().indexOf("128 kbps"));
    choices.kbpsText = BitRateEntries().at(choices.kbpsIndex);
    choices.outputFolder = QDir(arguments[4]).absolutePath();
    choices.jobs = arguments[2].toInt();

    SilentDialogs dialogs;
    FileListModel list;
    const QDir input(arguments[3]);
    for (const QString& name : input.entryList({"*.mp3"}, QDir::Files, QDir::Name))
        list.append(input.absoluteFilePath(name));
    ConversionRun run(dialogs, list, [&] { return choices; });

    QElapsedTimer clock;
    QObject::connect(&run, &ConversionRun::finished, &app, [&](const RunOutcome& outcome) {
        const qint64 elapsed = clock.elapsed();
        if (!dialogs.messages.isEmpty() || !outcome.failures.isEmpty() ||
            outcome.converted != list.count()) {
            err << "the run did not convert every file: " << dialogs.messages.join(" | ")
                << MakeRunReport(DoneHeading(), {ReportList::notConverted(outcome.failures)}).text
                << "\n";
            app.exit(1);
            return;
        }
        QTextStream(stdout) << elapsed << "\n";
        app.exit(0);
    });
    clock.start();
    run.start();
    return app.exec();
}
