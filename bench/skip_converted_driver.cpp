// Converts every MP3 file of a folder twice with "Skip files already converted" on, without a
// window: the first run converts them all into OUTPUT_FOLDER, the second finds every result in
// place and skips it. Prints the milliseconds each run took from its start to its end:
// "FIRST_MS SECOND_MS". The speed is 150 %, the rate 128 kbps, files are converted one per core.
//
//   skip-converted-driver INPUT_FOLDER OUTPUT_FOLDER

#include "engine/list/FileListModel.h"
#include "engine/run/ConversionRun.h"
#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <optional>

namespace {

// The run's outcome and its milliseconds.
std::pair<RunOutcome, qint64> TimedRun(ConversionRun& run)
{
    QEventLoop loop;
    std::optional<RunOutcome> outcome;
    QObject::connect(&run, &ConversionRun::finished, &loop, [&](const RunOutcome& ended) {
        outcome = ended;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    run.start();
    if (!outcome)
        loop.exec();
    return {*outcome, clock.elapsed()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    if (arguments.size() != 3) {
        err << "usage: skip-converted-driver INPUT_FOLDER OUTPUT_FOLDER\n";
        return 2;
    }
    ConversionChoices choices;
    choices.speedPercent = 150;
    choices.kbpsIndex = int(BitRateEntries().indexOf("128 kbps"));
    choices.kbpsText = BitRateEntries().at(choices.kbpsIndex);
    choices.outputFolder = QDir(arguments[2]).absolutePath();
    choices.skipConverted = true;

    ScriptedDialogs dialogs;
    FileListModel list;
    const QDir input(arguments[1]);
    for (const QString& name : input.entryList({"*.mp3"}, QDir::Files, QDir::Name))
        list.append(input.absoluteFilePath(name));
    ConversionRun run(dialogs, list, [&] { return choices; });

    const auto [first, firstMs] = TimedRun(run);
    const auto [second, secondMs] = TimedRun(run);
    if (!dialogs.shown.isEmpty() || first.converted != list.count() ||
        second.skipped != list.count()) {
        err << "the runs did not convert and then skip every file: converted " << first.converted
            << ", then skipped " << second.skipped << " of " << list.count() << "; "
            << dialogs.messages().join(" | ") << "\n";
        return 1;
    }
    QTextStream(stdout) << firstMs << ' ' << secondMs << "\n";
    return 0;
}
