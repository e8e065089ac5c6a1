// Runs the program's conversion without a window on every audio file of a folder and prints how
// long the run took, in milliseconds, from the start of the run to its end, then the driver's
// peak resident memory in kB (its own, not the tools'), the processor time the driver itself
// used and the time its tools used, in ms: "MILLISECONDS PEAK_KB ENGINE_CPU_MS TOOLS_CPU_MS".
// Processor times hardly depend on what else the machine runs.
//
//   conversion-overhead-driver fixed|same|pitch JOBS INPUT_FOLDER OUTPUT_FOLDER
//
// "fixed" encodes at 128 kbps, "same" at each source's own rate (FFmpeg probe + SoX), "pitch" at
// 128 kbps keeping the pitch (SoX's tempo effect instead of its speed effect); the speed is 150 %,
// JOBS files are converted at the same time (0: the program's default, one per processor core), and
// the results go into OUTPUT_FOLDER.

#include "FolderConversion.h"
#include "dialogs/RunReport.h"

#include <QCoreApplication>
#include <QTextStream>
#include <sys/resource.h>

namespace {

rusage Usage(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage;
}

long CpuMs(const rusage& usage)
{
    const auto ms = [](const timeval& time) { return time.tv_sec * 1000 + time.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    bool jobsRead = false;
    const int jobs = arguments.value(2).toInt(&jobsRead);
    const QString kind = arguments.value(1);
    if (arguments.size() != 5 || !QStringList({"fixed", "same", "pitch"}).contains(kind) ||
        !jobsRead || jobs < 0) {
        err << "usage: conversion-overhead-driver fixed|same|pitch JOBS INPUT_FOLDER "
               "OUTPUT_FOLDER\n";
        return 2;
    }

    ConversionChoices choices = BenchChoices(arguments[4]);
    if (kind == QLatin1String("same"))
        choices.kbps = BitRate();
    choices.keepPitch = kind == QLatin1String("pitch");
    choices.jobs = jobs;

    FolderConversion conversion(arguments[3], choices);
    const auto [outcome, elapsed] = conversion.timedRun();
    if (!conversion.unexpectedFailures().isEmpty() || !outcome.failures.isEmpty() ||
        outcome.converted != conversion.count()) {
        err << "the run did not convert every file: " << conversion.unexpectedFailures().join(" | ")
            << MakeRunReport(DoneHeading(),
                             {ReportList::notConverted(FailureEntries(outcome.failures))})
                   .text
            << "\n";
        return 1;
    }
    const rusage own = Usage(RUSAGE_SELF);
    // ru_maxrss: the most memory this process has held at once, in kB.
    QTextStream(stdout) << elapsed << ' ' << own.ru_maxrss << ' ' << CpuMs(own) << ' '
                        << CpuMs(Usage(RUSAGE_CHILDREN)) << "\n";
    return 0;
}
