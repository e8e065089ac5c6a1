// Converts every MP3 file of a folder twice with "Skip files already converted" on, without a
// window: the first run converts them all into OUTPUT_FOLDER, the second finds every result in
// place and skips it. Prints the milliseconds each run took from its start to its end:
// "FIRST_MS SECOND_MS". The speed is 150 %, the rate 128 kbps, files are converted one per core.
//
//   skip-converted-driver INPUT_FOLDER OUTPUT_FOLDER

#include "FolderConversion.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    if (arguments.size() != 3) {
        err << "usage: skip-converted-driver INPUT_FOLDER OUTPUT_FOLDER\n";
        return 2;
    }
    ConversionChoices choices = BenchChoices(arguments[2]);
    choices.skipConverted = true;

    FolderConversion conversion(arguments[1], choices);
    const auto [first, firstMs] = conversion.timedRun();
    const auto [second, secondMs] = conversion.timedRun();
    const int count = conversion.count();
    if (!conversion.unexpectedFailures().isEmpty() || first.converted != count ||
        second.skipped != count) {
        err << "the runs did not convert and then skip every file: converted " << first.converted
            << ", then skipped " << second.skipped << " of " << count << "; "
            << conversion.unexpectedFailures().join(" | ") << "\n";
        return 1;
    }
    QTextStream(stdout) << firstMs << ' ' << secondMs << "\n";
    return 0;
}
