// Times the planning of a run of 100,000 sources in a 5-level tree with "Keep sub-folders" on:
// the deepest common folder of the list, then for every source what a run does before its tool
// starts: making its sub-folders, the output path, placing it among the results of the run, the
// in-place test and the check for an earlier result. Each of the three is timed on its own. The
// sources exist on disk as empty files, so that every check touches the file system as a real run
// does; the output folders do not, and making them (11,110 of them) is part of the time. No tool
// runs. Prints each round's milliseconds, then the median in ms as the last line.
//
//   bench_keep_folders_planning [ROUNDS]     (default 3)

#include "engine/run/ConvertedResult.h"
#include "engine/run/OutputPath.h"
#include "engine/run/SubFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

namespace {

constexpr int Branches = 10; // folders in each of the four folder levels, files in each leaf

// Library/Author NN/Series NN/Book NN/Disc NN/NN.mp3: 10,000 leaf folders of 10 files each.
QStringList MakeTree(const QString& root)
{
    QStringList sources;
    const auto name = [](const char* what, int n) {
        return QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(n, 2, 10, QLatin1Char('0'));
    };
    for (int a = 0; a < Branches; ++a)
        for (int s = 0; s < Branches; ++s)
            for (int b = 0; b < Branches; ++b)
                for (int d = 0; d < Branches; ++d) {
                    const QString folder = root + '/' + name("Author", a) + '/' +
                                           name("Series", s) + '/' + name("Book", b) + '/' +
                                           name("Disc", d);
                    QDir().mkpath(folder);
                    for (int f = 0; f < Branches; ++f) {
                        sources.append(folder +
                                       QStringLiteral("/%1.mp3").arg(f, 2, 10, QLatin1Char('0')));
                        QFile(sources.last()).open(QIODevice::WriteOnly);
                    }
                }
    return sources;
}

// The milliseconds of one planning of the sources into out: the deepest common folder, making
// the folders, then the output paths, their places among the run's results and the checks.
struct Timings {
    qint64 commonFolder = 0;
    qint64 folders = 0;
    qint64 places = 0;
    qint64 total() const { return commonFolder + folders + places; }
};

Timings PlanOnce(const QStringList& sources, const QString& out)
{
    ConversionChoices choices;
    choices.outputFolder = out;
    choices.keepFolders = true;
    choices.skipConverted = true;
    Timings timings;
    QElapsedTimer clock;
    clock.start();
    const QString root = DeepestCommonFolder(sources);
    timings.commonFolder = clock.restart();

    int problems = 0;
    for (const QString& source : sources)
        problems += MakeSubFolders(out, RelativeFolder(source, root)) ? 1 : 0;
    timings.folders = clock.restart();

    OutputPlanner planner;
    for (const QString& source : sources)
        planner.addListed(source);
    int skipped = 0;
    for (const QString& source : sources) {
        const QString wanted = OutputPathFor(source, choices, {}, NativeSeparator(), root);
        const QString placed = planner.place(source, wanted, [&](const QString& path) {
            return IsEarlierResult(source, path);
        });
        if (!planner.isInPlace(source, placed))
            skipped += IsConvertedResult(source, placed, choices) ? 1 : 0;
        planner.reserve(source, placed);
    }
    timings.places = clock.elapsed();
    if (problems > 0 || skipped > 0)
        QTextStream(stderr) << problems << " folders could not be made, " << skipped
                            << " results were there already\n";
    return timings;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, app.arguments().value(1, QStringLiteral("3")).toInt());
    QTemporaryDir work;
    QTextStream out(stdout);
    const QStringList sources = MakeTree(work.filePath(QStringLiteral("Library")));
    out << "sources: " << sources.size() << " in " << Branches * Branches * Branches * Branches
        << " leaf folders, 5 levels deep\n";
    QList<qint64> times;
    for (int round = 1; round <= rounds; ++round) {
        const QString results = work.filePath(QStringLiteral("out%1").arg(round));
        QDir().mkpath(results);
        const Timings timings = PlanOnce(sources, results);
        times.append(timings.total());
        out << "round " << round << ": " << times.last() << " ms ("
            << double(times.last()) * 1000 / sources.size() << " us per source): common folder "
            << timings.commonFolder << " ms, making folders " << timings.folders << " ms, placing "
            << timings.places << " ms\n";
    }
    std::sort(times.begin(), times.end());
    out << "median planning time of 100,000 sources with keep sub-folders, ms:\n"
        << times[times.size() / 2] << "\n";
    return 0;
}
