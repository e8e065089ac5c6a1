// Runs the program's conversion headless on every MP3 file of a folder and prints how long the
// run took, in milliseconds: from the click on "Start Converting" to the end of the run.
//
//   conversion-overhead-driver fixed|same INPUT_FOLDER OUTPUT_FOLDER
//
// "fixed" encodes at 128 kbps, "same" at each source's own rate (FFmpeg probe + SoX); the speed
// is 150 % and the results go into OUTPUT_FOLDER. Run with QT_QPA_PLATFORM=offscreen.

#include "app/CaptionProgressBar.h"
#include "app/OptionsPanel.h"
#include "conversion/ConversionRun.h"
#include "filelist/FileListModel.h"
#include "platform/Dialogs.h"

#include <QApplication>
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
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    if (arguments.size() != 4 || (arguments[1] != "fixed" && arguments[1] != "same")) {
        err << "usage: conversion-overhead-driver fixed|same INPUT_FOLDER OUTPUT_FOLDER\n";
        return 2;
    }

    ConversionChoices choices;
    choices.speedPercent = 150;
    const bool sameRate = arguments[1] == QLatin1String("same");
    choices.kbpsIndex = sameRate ? 0 : int(OptionsPanel::BitRateEntries().indexOf("128 kbps"));
    choices.kbpsText = OptionsPanel::BitRateEntries().at(choices.kbpsIndex);
    choices.outputFolder = QDir(arguments[3]).absolutePath();

    SilentDialogs dialogs;
    FileListModel list;
    const QDir input(arguments[2]);
    for (const QString& name : input.entryList({"*.mp3"}, QDir::Files, QDir::Name))
        list.append(input.absoluteFilePath(name));
    CaptionProgressBar bar;
    ConversionRun run({dialogs, list, bar, [&] { return choices; }, [](int) {}});

    QElapsedTimer clock;
    QObject::connect(&run, &ConversionRun::finished, &app, [&] {
        const qint64 elapsed = clock.elapsed();
        if (dialogs.messages != QStringList{"Done."}) {
            err << "the run did not end with \"Done.\": " << dialogs.messages.join(" | ") << "\n";
            app.exit(1);
            return;
        }
        QTextStream(stdout) << elapsed << "\n";
        app.exit(0);
    });
    clock.start();
    run.PushButton2_Click();
    return app.exec();
}
