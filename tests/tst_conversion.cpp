// The conversion's own logic: texts, paths, parsing, the tool table and its deployment, the
// progress creep, and waiting for a tool.

#include "dialogs/ErrorBox.h"
#include "dialogs/RunReport.h"
#include "engine/list/FileListModel.h"
#include "engine/platform/PrivateTempFolder.h"
#include "engine/platform/RunTimeError.h"
#include "engine/platform/StalePartials.h"
#include "engine/run/ConversionRun.h"
#include "engine/run/ConvertedResult.h"
#include "engine/run/FileJob.h"
#include "engine/run/OutputPath.h"
#include "engine/run/SubFolders.h"
#include "engine/tools/BitrateProbe.h"
#include "engine/tools/CommandLine.h"
#include "engine/tools/ConversionChain.h"
#include "engine/tools/ToolDeployment.h"
#include "engine/tools/ToolRun.h"
#include "support/AudioFixtures.h"
#include "support/ConversionFixtures.h"
#include "support/Id3Fixtures.h"
#include "support/ScriptedDialogs.h"
#include "window/run/ProgressCreep.h"
#include "window/run/RunBar.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Taken as the test program starts, before main() runs.
const QDateTime programRunning = QDateTime::currentDateTimeUtc();

// Sets the entry's modification time; a link's own, not its target's.
void setModified(const QString& path, const QDateTime& time)
{
    // Splits the time into whole seconds and nanoseconds for timespec: 1500 ms gives {1,
    // 500000000}. Both entries get the same value, since utimensat reads the first as the access
    // time and the second as the modification time.
    const qint64 ms = time.toMSecsSinceEpoch();
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000},
                               {ms / 1000, (ms % 1000) * 1000000}};
    // AT_SYMLINK_NOFOLLOW changes a link's own time and leaves its target alone, which
    // stalePartials needs to age a link apart from the file it leads to. A failing QCOMPARE here
    // is recorded for the running test, but it returns only from this helper, so the caller
    // carries on.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
             0);
}

// Uses lstat, so a link gives its own inode number; 0 when the entry cannot be read.
// deploysIntoPrivateFolder compares inode numbers to see that a tool file was kept rather than
// written anew.
ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    // The mask keeps the permission, set-id and sticky bits and drops the file type, so a private
    // folder reads as 0700. lstat again looks at a link itself, and 0 means the entry could not be
    // read.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Builds choices from the two save-location switches as the window holds them; SaveLocationOf
// decides what both switches off means, which the outputPathFor rows with neither switch rely on.
ConversionChoices choices(bool toFolder, bool besideSource, const QString& folder)
{
    ConversionChoices c;
    c.saveLocation = SaveLocationOf(toFolder, besideSource);
    c.outputFolder = folder;
    return c;
}

// The caption and value the progress bar last showed while a tool run of a file's step was
// waited for, from the caption and value it had as the file began (of count files).
struct ProgressSeen {
    // The defaults are a bar at rest before a single file: the caption "Progress Bar", value 0 and
    // a count of 1.
    ProgressSeen(ToolRun& run, FileWait::Step step,
                 const QString& startCaption = QStringLiteral("Progress Bar"),
                 double startValue = 0, int count = 1)
        : caption(startCaption), value(startValue)
    {
        // begin sets the bar to its start caption and value for file 0, so caption and value here
        // change only when the bar announces a change through the signals below.
        bar.begin(0, startCaption, startValue, count);
        // The lambdas capture this, so a ProgressSeen must stay where it was built. The bar is
        // their context object, so every connection ends when the bar does.
        QObject::connect(&bar, &RunBar::captionChanged, &bar,
                         [this](const QString& c) { caption = c; });
        QObject::connect(&bar, &RunBar::valueChanged, &bar, [this](double v) { value = v; });
        // Each tick the tool run reports is handed to the bar as file 0's wait at the given step,
        // the way a run passes its waits on to the window's bar.
        QObject::connect(&run, &ToolRun::waiting, &bar, [this, step](int ticks) {
            bar.wait(0, {step, ticks});
        });
        // A wait whose third field is set marks the wait's end, with ticks 0, so that the bar can
        // put back what it showed before the tool started.
        QObject::connect(&run, &ToolRun::waitEnded, &bar, [this, step] {
            bar.wait(0, {step, 0, true});
        });
    }
    RunBar bar;
    QString caption;
    double value = 0;
};

// Waits for one tool run and hands back its result.
std::optional<ToolResult> waitFor(ToolRun& wait)
{
    std::optional<ToolResult> result;
    // result is set only here, by the run's finished signal; the run is the connection's context.
    QObject::connect(&wait, &ToolRun::finished, &wait,
                     [&result](const ToolResult& r) { result = r; });
    // qWaitFor keeps the event loop turning until the result arrives or 10 s pass. On time-out the
    // empty optional is handed back and each caller's QVERIFY(result) fails.
    [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result;
}

// Stand-in tools in folder: a SoX that records what it was asked in "args" (StandInSoxPrelude) and
// then runs script, and an FFmpeg that finds no stream.
DeployedTools standInTools(const QString& folder, const QString& script)
{
    // The same folder holds both scripts and is the tools folder, so args and any capture files
    // land beside the scripts, where the tests look for them.
    DeployedTools tools;
    tools.folder = folder;
    tools.sox = folder + QStringLiteral("/sox");
    tools.ffmpeg = folder + QStringLiteral("/ffmpeg");
    const auto runnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The prelude records SoX's arguments in folder/args before the row's script runs; the scripts
    // use $output and $source for the paths SoX was given.
    writeFile(tools.sox, (QStringLiteral("#!/bin/sh\n") +
                          StandInSoxPrelude(folder + QStringLiteral("/args")) + script + '\n')
                             .toUtf8());
    // This FFmpeg prints no stream line and exits 1, so a probe finds no audio line to read a rate
    // from and a decoding produces nothing.
    writeFile(tools.ffmpeg, "#!/bin/sh\necho 'no stream' >&2\nexit 1\n");
    // Owner read, write and execute: the job must be able to start both scripts directly as
    // programs.
    QFile::setPermissions(tools.sox, runnable);
    QFile::setPermissions(tools.ffmpeg, runnable);
    return tools;
}

// A task converting source at 150 % and 64 kbps.
FileTask taskFor(const QString& source, const QString& output)
{
    // 150 % is what makes SoX's effect "speed 1.5" in the recorded arguments. The fixed 64 kbps is
    // replaced by BitRate() where a test wants the source's own rate.
    FileTask task;
    task.source = source;
    task.output = output;
    task.kbps = 64;
    task.speedPercent = 150;
    return task;
}

// Starts the job and waits for its outcome.
std::optional<FileOutcome> runJob(FileJob& job)
{
    std::optional<FileOutcome> outcome;
    // Set only by the job's finished signal; a job that never finishes leaves it empty after 20 s,
    // which each caller checks with QVERIFY.
    QObject::connect(&job, &FileJob::finished, &job,
                     [&outcome](const FileOutcome& o) { outcome = o; });
    job.start();
    [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return outcome.has_value(); }, 20000);
    return outcome;
}

// The path SoX was given as its output: where the job's partial result was.
QString partialGiven(const DeployedTools& tools)
{
    // SoxAskedOf reads what the script's prelude wrote to args. Its output is the path SoX was
    // handed: a /proc path through the held folder, not the one a user sees.
    return SoxAskedOf(tools.folder + QStringLiteral("/args")).output;
}

// The partial as the user knows it, by its name in folder, the output's folder.
QString partialShown(const DeployedTools& tools, const QString& folder)
{
    // Only the file name is kept and joined to folder, turning the /proc path into the name the
    // partial has in the output's folder.
    return folder + '/' + QFileInfo(partialGiven(tools)).fileName();
}

// The path SoX is given leads to the output's folder through the folder the job holds open.
bool namedThroughHeldFolder(const QString& partial)
{
    // Matches /proc/<this test's pid>/fd/<number>/ followed by a hidden .brindlewave- name of
    // exactly six letters and .mp3. The pid is this process's because FileJob runs inside the
    // test; static, so the pattern is built once.
    static const QRegularExpression held(
        QStringLiteral("^/proc/%1/fd/[0-9]+/\\.brindlewave-[a-zA-Z]{6}\\.mp3$")
            .arg(QCoreApplication::applicationPid()));
    return held.match(partial).hasMatch();
}

} // namespace

// QtTest runs each private slot as a test and calls a slot's _data twin first for its rows. The
// groups cover command texts, output paths, result records and parsing, progress, tool deployment,
// file jobs, tool waits and cleaning up leftovers.
class ConversionTest : public QObject {
    Q_OBJECT
private slots:
    void speedText_data();
    void speedText();
    void speedTextIgnoresTheLocale();
    void commandLinesReadAsTyped();
    void chainForRun_data();
    void chainForRun();
    void effectArgumentsAsShown_data();
    void effectArgumentsAsShown();
    void toolsGetAbsolutePaths_data();
    void toolsGetAbsolutePaths();

    void outputPathFor_data();
    void outputPathFor();
    void plannerKeepsResultsApart_data();
    void plannerKeepsResultsApart();
    void plannerSeesThroughSpellings_data();
    void plannerSeesThroughSpellings();
    void plannerGivesBackNamesNotWritten();
    void plannerTakesBackEarlierResults_data();
    void plannerTakesBackEarlierResults();
    void keptSubFolders_data();
    void keptSubFolders();
    void makeSubFolders_data();
    void makeSubFolders();
    void alreadyConverted_data();
    void alreadyConverted();
    void convertedAtTheLoudnessAsked_data();
    void convertedAtTheLoudnessAsked();

    void readProbeOutput_data();
    void readProbeOutput();
    void soxFailureReason_data();
    void soxFailureReason();
    void doneText();

    void roundHalfEven_data();
    void roundHalfEven();
    void progressCreep_data();
    void progressCreep();
    void creepCaption();
    void barFollowsTheRun();

    void deployedToolsRun_data();
    void deployedToolsRun();
    void rowsToDeploy_data();
    void rowsToDeploy();
    void deploysIntoPrivateFolder();
    void replacesToolsThatDiffer_data();
    void replacesToolsThatDiffer();
    void refusesForeignPrivateFolder_data();
    void refusesForeignPrivateFolder();
    void refusesFolderOfAnotherUser();
    void refusesNoexecFolder();

    void fileJobPutsOnlyGoodResultsInPlace_data();
    void fileJobPutsOnlyGoodResultsInPlace();
    void fileJobTellsWhyItFailed_data();
    void fileJobTellsWhyItFailed();
    void fileJobSyncsBeforeReplacing_data();
    void fileJobSyncsBeforeReplacing();
    void fileJobOwnsItsPartial();
    void capturesOfALivingRunStay_data();
    void capturesOfALivingRunStay();
    void fileJobMeasuresAFullDiskByTheWholeSource();
    void fileJobNamesAPartialItCannotRemove_data();
    void fileJobNamesAPartialItCannotRemove();
    void fileJobKeepsToItsFolder_data();
    void fileJobKeepsToItsFolder();
    void fileJobKeepsAFileThatTookItsName_data();
    void fileJobKeepsAFileThatTookItsName();

    void waitReportsHowToolEnded_data();
    void waitReportsHowToolEnded();
    void launchFailureLeavesBarAlone();
    void waitRestoresCaption_data();
    void waitRestoresCaption();
    void stopEndsTool();
    void errorOutputGoesToFile();
    void probeThatCannotStartReadsNoOldCapture();

    void stalePartials_data();
    void stalePartials();
    void processStartTime();
};

void ConversionTest::speedText_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("text");
    // The speed text is percent / 100 with trailing zeros dropped: 57 gives 0.57, 150 gives 1.5
    // and 100 gives 1.
    QTest::newRow("57") << 57 << "0.57";
    QTest::newRow("150") << 150 << "1.5";
    QTest::newRow("100") << 100 << "1";
    QTest::newRow("75") << 75 << "0.75";
    QTest::newRow("50") << 50 << "0.5";
    QTest::newRow("5") << 5 << "0.05";
    QTest::newRow("125") << 125 << "1.25";
    QTest::newRow("200") << 200 << "2";
    // 0 % still gets a text, 0, rather than an empty one.
    QTest::newRow("0") << 0 << "0";
}

void ConversionTest::speedText()
{
    QFETCH(int, percent);
    QFETCH(QString, text);
    QCOMPARE(SpeedText(percent), text);
}

void ConversionTest::speedTextIgnoresTheLocale()
{
    const QLocale old;
    // German writes decimals with a comma; the text goes onto SoX's command line and must keep its
    // dot under any default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = SpeedText(125);
    // The old default comes back before comparing, so a failing QCOMPARE, which returns at once,
    // cannot leave German in force for the tests after this one.
    QLocale::setDefault(old);
    QCOMPARE(text, QStringLiteral("1.25"));
}

void ConversionTest::commandLinesReadAsTyped()
{
    const QString windowsOutput = QStringLiteral("C:\\Out\\a.mp3");
    // The displayed line puts every path in double quotes and keeps backslashes as typed; the
    // doubled blanks after the program and after the input are part of the expected text.
    QCOMPARE(
        ChainFor(QStringLiteral("C:\\In\\a.mp3"), 150, false, 128, {windowsOutput, windowsOutput})
            .soxCommandLine(QStringLiteral("C:\\T\\sox.exe")),
        QStringLiteral("\"C:\\T\\sox.exe\"  --ignore-length \"C:\\In\\a.mp3\"  -C 128 "
                       "\"C:\\Out\\a.mp3\" speed 1.5"));
    const QString output = QStringLiteral("/out/a.mp3");
    // Keeping the pitch swaps speed for tempo -s at the same factor: 75 % gives 0.75.
    QCOMPARE(ChainFor(QStringLiteral("/in/a.mp3"), 75, true, 64, {output, output})
                 .soxCommandLine(QStringLiteral("/t/sox")),
             QStringLiteral("\"/t/sox\"  --ignore-length \"/in/a.mp3\"  -C 64 \"/out/a.mp3\" tempo "
                            "-s 0.75"));
    // The probe's line shows FFmpeg's stderr redirected into the capture file, as one would type
    // it in a shell.
    QCOMPARE(ProbeCommandLine(QStringLiteral("C:\\T\\ffmpeg.exe"), QStringLiteral("C:\\M\\a.mp3"),
                              QStringLiteral("C:\\T\\out.txt")),
             QStringLiteral("\"C:\\T\\ffmpeg.exe\" -i \"C:\\M\\a.mp3\" 2> \"C:\\T\\out.txt\""));
}

void ConversionTest::chainForRun_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<QStringList>("soxArguments");
    QTest::addColumn<QString>("soxLine");
    QTest::addColumn<QStringList>("decoderArguments"); // empty: SoX reads the source itself
    QTest::addColumn<QString>("decoderLine");
    // clang-format off
    QTest::newRow("MP3, read by SoX, at a new speed") << "/m/a.mp3" << 150 << false << 64
        << QStringList{"--ignore-length", "--no-glob", "/m/a.mp3", "-C", "64", "--no-glob", "/o/.p.mp3", "speed", "1.5"}
        << "\"/t/sox\"  --ignore-length \"/m/a.mp3\"  -C 64 \"/o/a.mp3\" speed 1.5"
        << QStringList() << QString();
    // A source SoX does not read itself is decoded by FFmpeg to WAV on pipe:1, which SoX takes as
    // "-t wav -" from stdin. The same FFmpeg run writes the tags to the metadata file as a second
    // output and its progress to pipe:2; the shown line leaves those out.
    QTest::newRow("M4B through FFmpeg, keeping the pitch") << "/m/a b.m4b" << 75 << true << 128
        << QStringList{"--ignore-length", "-t", "wav", "-", "-C", "128", "--no-glob", "/o/.p.mp3", "tempo", "-s", "0.75"}
        << "\"/t/sox\"  --ignore-length -t wav -  -C 128 \"/o/a.mp3\" tempo -s 0.75"
        << QStringList{"-nostdin", "-v", "error", "-y", "-nostats", "-progress", "pipe:2", "-stats_period", "1000000", "-i", "/m/a b.m4b", "-map", "0:a:0", "-vn", "-af", "aformat=channel_layouts=mono|stereo", "-f", "wav", "pipe:1", "-f", "ffmetadata", "/t/meta.txt"}
        << "\"/t/ffmpeg\" -nostdin -v error -i \"/m/a b.m4b\" -map 0:a:0 -vn -f wav -";
    // clang-format on
}

// What the tools are given, and what a reader is shown of it, come from one description.
void ConversionTest::chainForRun()
{
    QFETCH(QString, source);
    QFETCH(int, percent);
    QFETCH(bool, keepPitch);
    QFETCH(int, kbps);
    QFETCH(QStringList, soxArguments);
    QFETCH(QString, soxLine);
    QFETCH(QStringList, decoderArguments);
    QFETCH(QString, decoderLine);
    // The pair is the path SoX is really handed, here a hidden partial, and the output the user
    // knows: the arguments name the first, the displayed line the second.
    ConversionChain chain = ChainFor(source, percent, keepPitch, kbps, {"/o/.p.mp3", "/o/a.mp3"});
    // The MP3 row has no decoder: SoX reads the source directly and FFmpeg takes no part.
    QCOMPARE(chain.decoder.has_value(), !decoderArguments.isEmpty());
    if (chain.decoder) {
        // The row's decoder arguments end with this metadata path, so it is set before the line
        // and the arguments are built.
        chain.decoder->metadataFile = "/t/meta.txt";
        QCOMPARE(chain.decoderCommandLine("/t/ffmpeg"), decoderLine);
    }
    // Checked for both rows: a chain without a decoder gives an empty list, matching the MP3 row.
    QCOMPARE(chain.decoderArguments(), decoderArguments);
    QCOMPARE(chain.soxArguments(), soxArguments);
    QCOMPARE(chain.soxCommandLine("/t/sox"), soxLine);
}

void ConversionTest::effectArgumentsAsShown_data()
{
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("speed") << false << QStringList({"speed", "1.5"});
    QTest::newRow("keep pitch, tuned for speech") << true << QStringList({"tempo", "-s", "1.5"});
}

// SoX is given the effect the command line shows, should it be reported: its effects come last.
void ConversionTest::effectArgumentsAsShown()
{
    QFETCH(bool, keepPitch);
    QFETCH(QStringList, arguments);
    const ConversionChain chain =
        ChainFor("/in/a.mp3", 150, keepPitch, 64, {"/out/a.mp3", "/out/a.mp3"});
    const QStringList given = chain.soxArguments();
    // The effect sits at the end of SoX's arguments, where the displayed line also ends, so a line
    // shown in a failure report names the effect that ran.
    QCOMPARE(given.mid(given.size() - arguments.size()), arguments);
    // Input before output, as SoX takes its files: the last file it is given is the one it writes.
    QVERIFY(given.indexOf("/in/a.mp3") < given.indexOf("/out/a.mp3"));
    // -C carries the asked bit rate, 64, as its value.
    QCOMPARE(given.at(given.indexOf("-C") + 1), QStringLiteral("64"));
    const QString shown = chain.soxCommandLine("/t/sox");
    // The shown line ends with the quoted output followed by the same effect words joined by
    // blanks.
    QVERIFY2(shown.endsWith("\"/out/a.mp3\" " + arguments.join(' ')), qPrintable(shown));
}

void ConversionTest::toolsGetAbsolutePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("argument");
    // clang-format off
    const QString here = QDir::currentPath() + QLatin1Char('/');
    // An absolute path is passed on as it is, blanks included.
    QTest::newRow("absolute") << "/m/a b.mp3" << "/m/a b.mp3";
    QTest::newRow("relative") << "m/a.mp3" << here + "m/a.mp3";
    // A lone "-" would mean stdin to SoX and FFmpeg; made absolute it is just a file called - in
    // the current folder.
    QTest::newRow("stdin name") << "-" << here + "-";
    // A leading | would make SoX run the rest as a command; with the current folder in front it is
    // only a file name.
    QTest::newRow("pipe name") << "|rm x" << here + "|rm x";
    // A URL would be fetched by FFmpeg; prefixed with the current folder it becomes a relative
    // path made absolute.
    QTest::newRow("url") << "http://x/a.mp3" << here + "http://x/a.mp3";
    // Glob characters stay as typed: --no-glob keeps SoX from expanding them, so an absolute path
    // needs no change.
    QTest::newRow("pattern") << "/m/ch[1]?*{a,b}.mp3" << "/m/ch[1]?*{a,b}.mp3";
    // clang-format on
}

// Every tool reads and writes exactly the file it is given: by its absolute path, which SoX is
// told not to read as a pattern.
void ConversionTest::toolsGetAbsolutePaths()
{
    QFETCH(QString, path);
    QFETCH(QString, argument);
    const QString output = QStringLiteral("/o/[b].mp3");
    // SoX reading a file itself, whatever its name, or FFmpeg's WAV.
    const auto soxRun = [](const QString& source, const QString& written, bool fed) {
        // fed swaps SoX's input for FFmpeg's WAV on a pipe, so in the third run the path under
        // test can only be SoX's output.
        ConversionChain chain = ChainFor(source, 150, false, 64, {written, written});
        chain.decoder = fed ? std::optional(FfmpegDecoder{}) : std::nullopt;
        return chain.soxArguments();
    };
    // The path is tried as SoX's input, as its output, and as its output while SoX reads a pipe.
    const QList<QStringList> soxRuns{soxRun(path, output, false), soxRun(output, path, false),
                                     soxRun(output, path, true)};
    for (const QStringList& given : soxRuns) {
        const qsizetype at = given.indexOf(argument);
        // at > 0 means the path was found and is not the first argument, leaving room for the
        // --no-glob checked right before it.
        QVERIFY2(at > 0, qPrintable(given.join(' ')));
        for (const QString& file : {argument, output}) {
            // Every file SoX is handed, input or output, comes right after --no-glob; a file
            // absent from a run's list is skipped.
            if (const qsizetype fileAt = given.indexOf(file); fileAt >= 0)
                QCOMPARE(given.at(fileAt - 1), QStringLiteral("--no-glob"));
        }
    }
    // The probe's arguments name the file by the same absolute path.
    QVERIFY(ProbeArguments(path).contains(argument));
    ConversionChain decoded = ChainFor(path, 150, false, 64, {output, output});
    decoded.decoder = FfmpegDecoder{};
    decoded.decoder->metadataFile = QStringLiteral("/t/meta.txt");
    QVERIFY(decoded.decoderArguments().contains(argument));
    // With a Trim stretch the decoder takes more options, and the source must still appear as the
    // same absolute path.
    decoded.decoder->stretch = Trim{0, 1000};
    QVERIFY(decoded.decoderArguments().contains(argument));
}

void ConversionTest::outputPathFor_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("toFolder");
    QTest::addColumn<bool>("besideSource");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("output");
    // clang-format off
    const QString win = QStringLiteral("\\");
    // The result keeps the source's name and extension and takes the chosen folder.
    QTest::newRow("into folder") << "C:\\In\\a.mp3" << true << false << "C:\\Out" << "" << win << "C:\\Out\\a.mp3";
    // A folder that already ends in a separator is not given a second one.
    QTest::newRow("folder ending in separator") << "C:\\In\\a.mp3" << true << false << "C:\\Out\\" << "" << win << "C:\\Out\\a.mp3";
    QTest::newRow("dots in name") << "C:\\M\\a.b.mp3" << true << false << "C:\\Out" << "" << win << "C:\\Out\\a.b.mp3";
    // With no extension, .mp3 is added to the whole name.
    QTest::newRow("no extension") << "C:\\M\\abc" << true << false << "C:\\Out" << "" << win << "C:\\Out\\abc.mp3";
    // Beside the source, the chosen folder plays no part, even one that does not exist.
    QTest::newRow("beside source") << "C:\\M\\a.mp3" << false << true << "C:\\Missing" << "" << win << "C:\\M\\a.mp3";
    // An upper-case .MP3 is written as .mp3 beside the source.
    QTest::newRow("upper-case extension") << "C:\\M\\A.MP3" << false << true << "" << "" << win << "C:\\M\\A.mp3";
    // A network share keeps its leading double backslash.
    QTest::newRow("network share") << "\\\\srv\\share\\a.mp3" << false << true << "" << "" << win << "\\\\srv\\share\\a.mp3";
    // With neither location chosen, the previous output is used as it is, whatever the source.
    QTest::newRow("neither keeps previous") << "C:\\M\\b.mp3" << false << false << "C:\\Out" << "C:\\Out\\a.mp3" << win << "C:\\Out\\a.mp3";
    // With neither location and no previous output, the result is empty.
    QTest::newRow("neither, first file") << "C:\\M\\b.mp3" << false << false << "C:\\Out" << "" << win << "";
    QTest::newRow("linux beside source") << "/music/a.mp3" << false << true << "" << "" << "/" << "/music/a.mp3";
    // A blank in the name is kept, .MP3 is lowered, and the folder's trailing slash is not
    // doubled.
    QTest::newRow("linux folder") << "/music/x y.MP3" << true << false << "/out/" << "" << "/" << "/out/x y.mp3";
    // clang-format on
}

void ConversionTest::outputPathFor()
{
    QFETCH(QString, source);
    QFETCH(bool, toFolder);
    QFETCH(bool, besideSource);
    QFETCH(QString, folder);
    QFETCH(QString, previous);
    QFETCH(QString, separator);
    QFETCH(QString, output);
    // separator[0] turns the row's text into a QChar, so Windows and Linux rows both run on any
    // system.
    QCOMPARE(OutputPathFor(source, choices(toFolder, besideSource, folder), previous, separator[0]),
             output);
}

void ConversionTest::plannerKeepsResultsApart_data()
{
    // Each step is "source>wanted"; a step's result is recorded as written before the next.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QStringList>("outputs");
    // A source that is its own output is replaced in place, though it is listed and on disk.
    QTest::newRow("in place") << QStringList{"/m/a.mp3>/m/a.mp3"} << QStringList{"/m/a.mp3"}
                              << QStringList{"/m/a.mp3"} << false << QStringList{"/m/a.mp3"};
    // With case ignored, A.MP3 and A.mp3 name one file, so the result replaces its own source
    // under the new spelling.
    QTest::newRow("in place, case ignored")
        << QStringList{"C:\\M\\A.MP3>C:\\M\\A.mp3"} << QStringList{"C:\\M\\A.MP3"}
        << QStringList{"C:\\M\\A.MP3"} << true << QStringList{"C:\\M\\A.mp3"};
    // On a case-sensitive system A.mp3 is another, free name, which the result simply takes.
    QTest::newRow("case kept apart on linux")
        << QStringList{"/m/A.MP3>/m/A.mp3"} << QStringList{"/m/A.MP3"} << QStringList{"/m/A.MP3"}
        << false << QStringList{"/m/A.mp3"};
    // A second source wanting the name an earlier result took gets the first free number: x1.
    QTest::newRow("earlier result of another source")
        << QStringList{"/a/x.mp3>/o/x.mp3", "/b/x.mp3>/o/x.mp3"} << QStringList{} << QStringList{}
        << false << QStringList{"/o/x.mp3", "/o/x1.mp3"};
    // x1 already exists on disk, so the second source gets x2.
    QTest::newRow("numbered name already taken")
        << QStringList{"/a/x.mp3>/o/x.mp3", "/b/x.mp3>/o/x.mp3"} << QStringList{}
        << QStringList{"/o/x1.mp3"} << false << QStringList{"/o/x.mp3", "/o/x2.mp3"};
    // The same source again gets its own earlier result's name back: a repeat is no clash.
    QTest::newRow("same source twice")
        << QStringList{"/a/x.mp3>/o/x.mp3", "/a/x.mp3>/o/x.mp3"} << QStringList{} << QStringList{}
        << false << QStringList{"/o/x.mp3", "/o/x.mp3"};
    // After /b/x.mp3 took x1, its repeat gets x1 again rather than x2.
    QTest::newRow("same source twice after a clash")
        << QStringList{"/a/x.mp3>/o/x.mp3", "/b/x.mp3>/o/x.mp3", "/b/x.mp3>/o/x.mp3"}
        << QStringList{} << QStringList{} << false
        << QStringList{"/o/x.mp3", "/o/x1.mp3", "/o/x1.mp3"};
    // The name of another listed source is not taken, though the file exists: x1 instead.
    QTest::newRow("output is another listed source")
        << QStringList{"/a/x.mp3>/o/x.mp3"} << QStringList{"/a/x.mp3", "/o/x.mp3"}
        << QStringList{"/o/x.mp3"} << false << QStringList{"/o/x1.mp3"};
    // A file on disk that is neither listed nor written in this run is replaced.
    QTest::newRow("file from before the run is replaced")
        << QStringList{"/a/x.mp3>/o/x.mp3"} << QStringList{"/a/x.mp3"} << QStringList{"/o/x.mp3"}
        << false << QStringList{"/o/x.mp3"};
}

void ConversionTest::plannerKeepsResultsApart()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, existing);
    QFETCH(bool, ignoreCase);
    QFETCH(QStringList, outputs);

    const Qt::CaseSensitivity sensitivity = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The planner's view of the disk; each placed output joins it after its step, as though the
    // result had been written.
    QSet<QString> onDisk(existing.begin(), existing.end());
    // Rows written with backslashes use the Windows separator throughout.
    const QChar separator =
        steps.first().contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    // Paths stand for themselves here, in the letter case the file system compares.
    const auto identify = [&](const QString& p) {
        // Folding the case makes A.MP3 and A.mp3 one identity when case is ignored; the identity's
        // other part is left default, so it rests on the path alone.
        return FileIdentity{sensitivity == Qt::CaseSensitive ? p : p.toCaseFolded(), {}};
    };
    // The planner is given how to identify a path, whether a path exists and the separator, so
    // these rows need no real files.
    OutputPlanner planner(
        identify, [&](const QString& p) { return onDisk.contains(p); }, separator);
    // Listed sources are registered before any placing, so no result can take a source's name.
    for (const QString& path : listed)
        planner.addListed(path);
    QStringList placed;
    for (const QString& step : steps) {
        const QString source = step.section(QLatin1Char('>'), 0, 0);
        // place picks the name and reserve records it for this source, so a later source that
        // wants the same name is moved on to a number.
        const QString output = planner.place(source, step.section(QLatin1Char('>'), 1));
        planner.reserve(source, output);
        // Marked as on disk, as a written result would be, so the next step sees it.
        onDisk.insert(output);
        placed.append(output);
    }
    QCOMPARE(placed, outputs);
}

void ConversionTest::plannerSeesThroughSpellings_data()
{
    // The output folder as the user chose it; "in" holds the sources a.mp3 and b.mp3, "out" is a
    // link to "in".
    QTest::addColumn<QString>("outputFolder");
    QTest::newRow("link to the folder") << "out";
    QTest::newRow("dot-dot") << "in/../in";
    QTest::newRow("doubled separator") << "in//";
    QTest::newRow("dot") << "./in/.";
}

void ConversionTest::plannerSeesThroughSpellings()
{
    QFETCH(QString, outputFolder);
    QTemporaryDir temp;
    const QString in = temp.filePath(QStringLiteral("in"));
    QVERIFY(QDir().mkdir(in));
    // out is a link to in, so out/a.mp3 is in/a.mp3 under another spelling.
    QVERIFY(QFile::link(in, temp.filePath(QStringLiteral("out"))));
    writeFile(in + "/a.mp3", "a");
    writeFile(in + "/b.MP3", "b");
    writeFile(in + "/c.mp3", "c");
    // The output folder in the row's spelling: the link, dot-dot, a doubled separator or dots.
    const QString folder = temp.path() + '/' + outputFolder;

    // The default planner looks at the real files, so every spelling in these rows leads to in.
    OutputPlanner planner;
    for (const char* name : {"a.mp3", "b.MP3"})
        planner.addListed(in + '/' + name);
    // a.mp3's own result replaces it: that is the in-place conversion.
    const QString ownPlace = planner.place(in + "/a.mp3", folder + "/a.mp3");
    // The placed path keeps the row's spelling; only the comparison sees through it.
    QCOMPARE(ownPlace, folder + "/a.mp3");
    // isInPlace recognises the source and its result as one file despite the spelling.
    QVERIFY(planner.isInPlace(in + "/a.mp3", ownPlace));
    planner.reserve(in + "/a.mp3", ownPlace);
    // Another source's result never takes a listed source's name, nor a result's of this run.
    const QString other =
        planner.place(temp.filePath(QStringLiteral("x/a.mp3")), folder + "/a.mp3");
    // x/a.mp3 does not exist and is not listed, yet as another source it may not take in/a.mp3,
    // which is listed and reserved, by any spelling; it gets a1.mp3.
    QVERIFY(!planner.isInPlace(temp.filePath(QStringLiteral("x/a.mp3")), other));
    QCOMPARE(QFileInfo(other).fileName(), QStringLiteral("a1.mp3"));
    // A file that is not listed may be replaced.
    QCOMPARE(planner.place(temp.filePath(QStringLiteral("y/c.mp3")), folder + "/c.mp3"),
             folder + "/c.mp3");
}

void ConversionTest::plannerGivesBackNamesNotWritten()
{
    // The identity is the path itself and nothing exists on disk, so only reservations make a name
    // taken.
    const auto identify = [](const QString& p) { return FileIdentity{p, {}}; };
    OutputPlanner planner(
        identify, [](const QString&) { return false; }, QLatin1Char('/'));
    planner.reserve("/a/x.mp3", "/o/x.mp3");
    // x.mp3 is reserved for /a/x.mp3, so /b/x.mp3 is given x1.
    QCOMPARE(planner.place("/b/x.mp3", "/o/x.mp3"), QStringLiteral("/o/x1.mp3"));
    // Releasing by a source that holds no reservation frees nothing, so the next place still gives
    // x1.
    planner.release("/b/x.mp3", "/o/x.mp3"); // not the one that holds it
    QCOMPARE(planner.place("/b/x.mp3", "/o/x.mp3"), QStringLiteral("/o/x1.mp3"));
    // Once the holder releases it, x.mp3 is free again for /b/x.mp3.
    planner.release("/a/x.mp3", "/o/x.mp3");
    QCOMPARE(planner.place("/b/x.mp3", "/o/x.mp3"), QStringLiteral("/o/x.mp3"));
}

void ConversionTest::plannerTakesBackEarlierResults_data()
{
    // b.mp3's result could not take x.mp3 from a.mp3's; which numbered names hold b's own result
    // of an earlier run.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("earlier");
    QTest::addColumn<QString>("output");
    // With nothing on disk, x1 is free.
    QTest::newRow("nothing there") << QStringList{} << QStringList{} << "/o/x1.mp3";
    // x1 exists and is not b's own, so b moves on to x2.
    QTest::newRow("another file at the first number")
        << QStringList{"/o/x1.mp3"} << QStringList{} << "/o/x2.mp3";
    // x1 holds b's own earlier result and is taken back.
    QTest::newRow("its own result at the first number")
        << QStringList{"/o/x1.mp3"} << QStringList{"/o/x1.mp3"} << "/o/x1.mp3";
    // x1 belongs to something else and is skipped; x2 is b's own and is taken back.
    QTest::newRow("its own result further on")
        << QStringList{"/o/x1.mp3", "/o/x2.mp3"} << QStringList{"/o/x2.mp3"} << "/o/x2.mp3";
}

void ConversionTest::plannerTakesBackEarlierResults()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, earlier);
    QFETCH(QString, output);
    const auto identify = [](const QString& p) { return FileIdentity{p, {}}; };
    OutputPlanner planner(
        identify, [&](const QString& p) { return existing.contains(p); }, QLatin1Char('/'));
    planner.addListed("/a/x.mp3");
    planner.addListed("/b/x.mp3");
    // /a/x.mp3 holds x.mp3, pushing b onto the numbered names.
    planner.reserve("/a/x.mp3", "/o/x.mp3");
    // The third argument tells which existing files are this source's own earlier results; such a
    // file is reused rather than stepped over.
    QCOMPARE(planner.place("/b/x.mp3", "/o/x.mp3",
                           [&](const QString& p) { return earlier.contains(p); }),
             output);
    // The name of a listed source is never taken as a result, whatever it holds.
    QCOMPARE(planner.place("/o/x.mp3", "/a/x.mp3", [](const QString&) { return true; }),
             QStringLiteral("/a/x1.mp3"));
}

void ConversionTest::keptSubFolders_data()
{
    // Every source of the run, and the result each gets with "Keep sub-folders" in /out.
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QString>("separator");
    // Folders below /m/Books, the deepest folder all sources share, are rebuilt under /out.
    QTest::newRow("two books") << QStringList{"/m/Books/A/01.mp3", "/m/Books/B/cd2/01.mp3"}
                               << QStringList{"/out/A/01.mp3", "/out/B/cd2/01.mp3"} << "/";
    // Sources that share one folder land straight in /out; the extension is lowered.
    QTest::newRow("one folder lands directly")
        << QStringList{"/m/a.mp3", "/m/b.MP3"} << QStringList{"/out/a.mp3", "/out/b.mp3"} << "/";
    // A single source's own folder is the common one, so no sub-folder is made.
    QTest::newRow("one source") << QStringList{"/m/A/x.mp3"} << QStringList{"/out/x.mp3"} << "/";
    // A source in the common folder itself lands at the top, beside its sibling's folder.
    QTest::newRow("a source in the common folder")
        << QStringList{"/m/Show/a.mp3", "/m/Show/2024/b.mp3"}
        << QStringList{"/out/a.mp3", "/out/2024/b.mp3"} << "/";
    // ab and abc begin alike but are different folders: the common folder is /m, compared by whole
    // names.
    QTest::newRow("names that only begin alike")
        << QStringList{"/m/ab/x.mp3", "/m/abc/y.mp3"}
        << QStringList{"/out/ab/x.mp3", "/out/abc/y.mp3"} << "/";
    // Book and book are kept apart: letter case counts.
    QTest::newRow("letter case keeps folders apart")
        << QStringList{"/m/Book/01.mp3", "/m/book/01.mp3"}
        << QStringList{"/out/Book/01.mp3", "/out/book/01.mp3"} << "/";
    // Only / in common, so every folder below it is kept.
    QTest::newRow("only the root in common")
        << QStringList{"/a/x.mp3", "/b/c/y.mp3"} << QStringList{"/out/a/x.mp3", "/out/b/c/y.mp3"}
        << "/";
    // /m/A/../../../etc resolves to /etc, since .. at the root stays there; the common folder is
    // then /, and nothing lands above /out.
    QTest::newRow("dot-dot cannot climb out")
        << QStringList{"/m/A/../../../etc/x.mp3", "/m/B/y.mp3"}
        << QStringList{"/out/etc/x.mp3", "/out/m/B/y.mp3"} << "/";
    // Doubled separators and dots collapse: the sources read /m/A/x.mp3 and /m/B/y.mp3, common
    // folder /m.
    QTest::newRow("doubled separators and dots")
        << QStringList{"/m//A/./x.mp3", "/m/B/y.mp3"} << QStringList{"/out/A/x.mp3", "/out/B/y.mp3"}
        << "/";
    // Names beginning with a dash or holding a newline pass through as they are.
    QTest::newRow("dashes and a newline in names")
        << QStringList{"/m/-rf/x.mp3", "/m/two\nlines/-y.mp3"}
        << QStringList{"/out/-rf/x.mp3", "/out/two\nlines/-y.mp3"} << "/";
    // Windows paths keep their separator; the common folder C:\M is replaced by D:\Out.
    QTest::newRow("windows paths") << QStringList{"C:\\M\\A\\x.mp3", "C:\\M\\B\\y.mp3"}
                                   << QStringList{"D:\\Out\\A\\x.mp3", "D:\\Out\\B\\y.mp3"} << "\\";
}

void ConversionTest::keptSubFolders()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, outputs);
    QFETCH(QString, separator);
    // The root is worked out once over all sources, before any result is placed.
    const QString root = DeepestCommonFolder(sources, separator[0]);
    const QString out = separator == "/" ? QStringLiteral("/out") : QStringLiteral("D:\\Out");
    ConversionChoices keep = choices(true, false, out);
    keep.keepFolders = true;
    QStringList made;
    // The empty previous output only matters when no location is chosen; the common root is the
    // last argument.
    for (const QString& source : sources)
        made.append(OutputPathFor(source, keep, {}, separator[0], root));
    QCOMPARE(made, outputs);

    // Without "Keep sub-folders", or with results beside their sources, the tree plays no part.
    QStringList flat;
    // Without keepFolders the same root is handed over but plays no part.
    for (const QString& source : sources)
        flat.append(OutputPathFor(source, choices(true, false, out), {}, separator[0], root));
    // GetFolderPart keeps the trailing separator, hence out followed by the separator.
    for (const QString& output : flat)
        QCOMPARE(GetFolderPart(output, separator[0]), out + separator);
    // Beside the source, keepFolders and the root change nothing: the path equals a plain
    // beside-source one made without a root.
    keep.saveLocation = SaveLocation::BesideSource;
    QCOMPARE(OutputPathFor(sources.first(), keep, {}, separator[0], root),
             OutputPathFor(sources.first(), choices(false, true, out), {}, separator[0]));
}

void ConversionTest::makeSubFolders_data()
{
    // The output folder "out" and its surroundings; what stands there is set up by kind:
    // "dir:NAME", "file:NAME", "link:NAME>TARGET" (relative to the work folder).
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("problem"); // how the reason ends; empty: every folder made
    QTest::newRow("new folders, level by level") << QStringList{} << "B/cd2"
                                                 << "";
    // clang-format off
    QTest::newRow("folders that are there") << QStringList{"dir:out/B/cd2"} << "B/cd2" << "";
    QTest::newRow("dashes and a newline") << QStringList{} << "-rf/two\nlines" << "";
    // A regular file named B stands where the folder should go; the reason names that first level.
    QTest::newRow("a file in the way") << QStringList{"file:out/B"} << "B/cd2" << "\"/out/B\" cannot be made: a file of that name is in the way.";
    // B is a link to a real folder outside out, and is refused all the same.
    QTest::newRow("a link out of the output folder") << QStringList{"dir:elsewhere", "link:out/B>elsewhere"} << "B/cd2" << "\"/out/B\" is a link; results are never written through links.";
    // A link is caught at any depth; here the second level leads back to out.
    QTest::newRow("a link deeper down") << QStringList{"dir:out/B", "link:out/B/cd2>out"} << "B/cd2/x" << "\"/out/B/cd2\" is a link; results are never written through links.";
    // A dangling link is refused like any other.
    QTest::newRow("a link that leads nowhere") << QStringList{"link:out/B>gone"} << "B" << "\"/out/B\" is a link; results are never written through links.";
    // The output folder loses its write bit; the reason ends with the system's error text.
    QTest::newRow("a read-only output folder") << QStringList{"readonly:out"} << "B" << "\"/out/B\" cannot be made: Permission denied";
    // clang-format on
}

void ConversionTest::makeSubFolders()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, relative);
    QFETCH(QString, problem);
    QTemporaryDir work;
    QVERIFY(QDir().mkpath(work.filePath("out")));
    QString readOnly;
    // Each item is kind:what; a link's what is NAME>TARGET, both relative to the work folder.
    for (const QString& item : setup) {
        const QString kind = item.section(':', 0, 0);
        const QString what = item.section(':', 1);
        // section('>', 0, 0) is the whole of what when there is no >, so dir, file and readonly
        // items work through the same line.
        const QString path = work.filePath(what.section('>', 0, 0));
        if (kind == "dir")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "file")
            writeFile(path, "not a folder");
        else if (kind == "link")
            QVERIFY(QFile::link(work.filePath(what.section('>', 1)), path));
        else if (kind == "readonly")
            readOnly = path;
    }
    // Owner read and execute only: out can be entered but nothing made inside it.
    if (!readOnly.isEmpty())
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // A sorted list of every entry below work, hidden ones included; links are listed but not
    // entered, as no FollowSymlinks flag is given.
    const auto entriesBelow = [&work] {
        QStringList all;
        QDirIterator it(work.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all.append(it.next());
        all.sort();
        return all;
    };
    // The tree as set up, to show later that a refusal made nothing.
    const QStringList before = entriesBelow();

    const std::optional<FileFailure> failure = MakeSubFolders(work.filePath("out"), relative);
    const QString reason = failure ? FailureText(*failure) : QString();
    // Write permission comes back before any check, so a failing check still lets QTemporaryDir
    // remove the tree.
    if (!readOnly.isEmpty())
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
    if (problem.isEmpty()) {
        QCOMPARE(reason, QString());
        // The deepest folder exists, and as a real folder rather than a link.
        QVERIFY(QFileInfo(work.filePath("out/" + relative)).isDir());
        QVERIFY(!QFileInfo(work.filePath("out/" + relative)).isSymLink());
    } else {
        // problem starts with a quote and a path relative to work; dropping that quote leaves the
        // tail that follows work's path in the full reason.
        QVERIFY2(reason.startsWith("The folder \"" + work.path()) &&
                     reason.endsWith(problem.mid(1)),
                 qPrintable(reason));
        // Nothing was made, neither beside the obstacle nor through it.
        QCOMPARE(entriesBelow(), before);
    }
}

void ConversionTest::alreadyConverted_data()
{
    // A run at 150 %, keeping the pitch, at 64 kbps. The sources, made an hour ago: "source.mp3"
    // and "source.m4b" of 3 s, "longer.mp3" of 4 s. The result, as a name in the work folder:
    // "result.mp3" a conversion's 2 s carrying record (empty: no record); other names as they
    // say.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("converted");
    // A 3 s source at 150 % lasts 2 s, the length of result.mp3 made below; these fields match the
    // run's choices.
    const QString made = QStringLiteral("speed=150; pitch=kept; kbps=64; source-ms=3000");
    // clang-format off
    QTest::newRow("complete and newer") << "source.mp3" << "result.mp3" << made << true;
    QTest::newRow("an M4B's result") << "source.m4b" << "result.mp3" << made << true;
    // Field order and spacing do not matter, and an extra field the run does not compare, format,
    // is allowed.
    QTest::newRow("fields in another order") << "source.mp3" << "result.mp3" << "source-ms=3000;kbps=64;speed=150;pitch=kept;format=mp3" << true;
    // 147 % is not the asked 150 %.
    QTest::newRow("another speed") << "source.mp3" << "result.mp3" << "speed=147; pitch=kept; kbps=64; source-ms=3000" << false;
    // The pitch was changed, the run keeps it.
    QTest::newRow("pitch changed") << "source.mp3" << "result.mp3" << "speed=150; pitch=changed; kbps=64; source-ms=3000" << false;
    // 96 kbps is not the asked 64.
    QTest::newRow("another bit rate") << "source.mp3" << "result.mp3" << "speed=150; pitch=kept; kbps=96; source-ms=3000" << false;
    // kbps=same is not the fixed 64 asked.
    QTest::newRow("the source's own rate") << "source.mp3" << "result.mp3" << "speed=150; pitch=kept; kbps=same; source-ms=3000" << false;
    // A pauses field, even of 0 ms, marks a result made another way than this run asks.
    QTest::newRow("pauses shortened") << "source.mp3" << "result.mp3" << "speed=150; pitch=kept; kbps=64; source-ms=3000; pauses-cut-ms=0" << false;
    // A recorded loudness target while the run asks none.
    QTest::newRow("made at a loudness target") << "source.mp3" << "result.mp3" << made + "; loudness=-16" << false;
    // A result without a record is converted again.
    QTest::newRow("no record") << "source.mp3" << "result.mp3" << "" << false;
    // Without source-ms the record cannot be read.
    QTest::newRow("record that cannot be read") << "source.mp3" << "result.mp3" << "speed=150; pitch=kept; kbps=64" << false;
    // longer.mp3 lasts 4 s but the record says 3000 ms, so the source is not what the result was
    // made from.
    QTest::newRow("source no longer as recorded") << "longer.mp3" << "result.mp3" << made << false;
    // cut.mp3 keeps the record but only half of the bytes.
    QTest::newRow("an M4B's result cut short") << "source.m4b" << "cut.mp3" << made << false;
    // The same halved file for an MP3 source.
    QTest::newRow("cut short") << "source.mp3" << "cut.mp3" << made << false;
    // old.mp3 is a minute older than the source.
    QTest::newRow("older than the source") << "source.mp3" << "old.mp3" << made << false;
    // Equal times do not count as newer.
    QTest::newRow("the same age as the source") << "source.mp3" << "same age.mp3" << made << false;
    // A symbolic link to a good result is refused.
    QTest::newRow("a link to a result") << "source.mp3" << "link.mp3" << made << false;
    // The source named as its own result.
    QTest::newRow("the source itself") << "source.mp3" << "source.mp3" << made << false;
    // A hard link to the source is the source's own file under another name.
    QTest::newRow("a hard link to the source") << "source.mp3" << "hard.mp3" << made << false;
    // Text, not MP3.
    QTest::newRow("no MP3 at all") << "source.mp3" << "text.mp3" << made << false;
    // No file at that name.
    QTest::newRow("nothing there") << "source.mp3" << "missing.mp3" << made << false;
    // clang-format on
}

void ConversionTest::alreadyConverted()
{
    QFETCH(QString, source);
    QFETCH(QString, result);
    QFETCH(QString, record);
    QFETCH(bool, converted);
    QTemporaryDir work;
    const auto at = [&work](const char* name) { return work.filePath(QLatin1String(name)); };
    // An hour back, so every result made now is newer than the sources.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QVERIFY(makeMp3(at("source.mp3"), 3));
    QVERIFY(makeMp3(at("longer.mp3"), 4));
    // The M4B gets AAC audio through makeAudio's extra FFmpeg options.
    QVERIFY(makeAudio(at("source.m4b"), 3, {"-c:a", "aac"}));
    for (const char* name : {"source.mp3", "longer.mp3", "source.m4b"})
        setModified(at(name), past);
    // 2 s: the 3 s source at 150 %, 3000 / 1.5 = 2000 ms.
    QVERIFY(makeMp3(at("result.mp3"), 2));
    if (!record.isEmpty()) {
        // A TXXX frame: a text-encoding byte 0, the description ended by 0, then the record. The
        // length 24 is given because the literal holds zeros, where a plain char* would stop at
        // the first.
        const QByteArray fields = QByteArray("\0Brindlewave conversion\0", 24) + record.toLatin1();
        // The ID3v2.3 tag goes in front of the MP3 data.
        writeFile(at("result.mp3"), Id3Fixture::tagOf(3, Id3Fixture::frame(3, "TXXX", fields)) +
                                        contentOf(at("result.mp3")));
    }
    // cut.mp3 copies the result with its record, then keeps the first half of the bytes, so the
    // record is intact but the audio short.
    QVERIFY(QFile::copy(at("result.mp3"), at("cut.mp3")));
    QVERIFY(QFile::resize(at("cut.mp3"), QFileInfo(at("cut.mp3")).size() / 2));
    QVERIFY(QFile::copy(at("result.mp3"), at("old.mp3")));
    // A minute before the source's time.
    setModified(at("old.mp3"), past.addSecs(-60));
    QVERIFY(QFile::copy(at("result.mp3"), at("same age.mp3")));
    // Exactly the source's time.
    setModified(at("same age.mp3"), past);
    QVERIFY(QFile::link(at("result.mp3"), at("link.mp3")));
    // A second name for the source's own file.
    QCOMPARE(::link(QFile::encodeName(at("source.mp3")).constData(),
                    QFile::encodeName(at("hard.mp3")).constData()),
             0);
    writeFile(at("text.mp3"), "not an MP3 file\n");
    // The run's choices, as the record states them: 150 %, pitch kept, 64 kbps.
    ConversionChoices choices;
    choices.speedPercent = 150;
    choices.keepPitch = true;
    choices.kbps = 64;

    QCOMPARE(IsConvertedResult(work.filePath(source), work.filePath(result), choices), converted);
}

void ConversionTest::convertedAtTheLoudnessAsked_data()
{
    // The loudness field of the result's record (empty: none, as an earlier version wrote it);
    // the run's target as stored.
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("converted");
    // A record without loudness passes when the run keeps loudness unchanged.
    QTest::newRow("no field, unchanged") << ""
                                         << "Unchanged" << true;
    // It fails when the run asks for a target.
    QTest::newRow("no field, a target") << ""
                                        << "-16" << false;
    // An explicit unchanged matches a run that asks none.
    QTest::newRow("unchanged, said so") << "; loudness=unchanged"
                                        << "Unchanged" << true;
    // The same target passes, decimals included.
    QTest::newRow("the same target") << "; loudness=-18.5"
                                     << "-18.5" << true;
    // A different target fails.
    QTest::newRow("another target") << "; loudness=-23"
                                    << "-16" << false;
    // A recorded target fails when the run asks for none.
    QTest::newRow("a target, unchanged asked") << "; loudness=-16"
                                               << "Unchanged" << false;
}

// A result made at another loudness than the run asks for is converted again.
void ConversionTest::convertedAtTheLoudnessAsked()
{
    QFETCH(QString, recorded);
    QFETCH(QString, asked);
    QFETCH(bool, converted);
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("source.mp3"));
    const QString result = work.filePath(QStringLiteral("result.mp3"));
    QVERIFY(makeMp3(source, 3));
    // An hour old, so the result is newer.
    setModified(source, QDateTime::currentDateTimeUtc().addSecs(-3600));
    // 3 s at speed=100, the length the record's source-ms of 3000 calls for.
    QVERIFY(makeMp3(result, 3));
    // The record says speed 100 and pitch changed; the choices, left at their defaults apart from
    // kbps and loudness, must match these for the passing rows.
    const QByteArray fields = QByteArray("\0Brindlewave conversion\0", 24) +
                              "speed=100; pitch=changed; kbps=64; source-ms=3000" +
                              recorded.toLatin1();
    writeFile(result,
              Id3Fixture::tagOf(3, Id3Fixture::frame(3, "TXXX", fields)) + contentOf(result));
    ConversionChoices choices;
    choices.kbps = 64;
    // LoudnessOfText parses the stored text; value() throws if a row's text cannot be parsed.
    choices.loudness = LoudnessOfText(asked).value();
    QCOMPARE(IsConvertedResult(source, result, choices), converted);
}

void ConversionTest::readProbeOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("bitrate");
    // clang-format off
    const QString head = QStringLiteral(
        "Input #0, mp3, from '/m/a b.mp3':\n  Duration: 00:00:04.03, start: 0.025057, bitrate: "
        "192 kb/s\n");
    // The rate is the number before kb/s on the audio stream line; the Duration line's overall 192
    // is not taken.
    QTest::newRow("stream line") << head + "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n" << "128";
    // The attached picture's video line is ignored; the audio line's 192 wins.
    QTest::newRow("cover art ignored") << head + "  Stream #0:0: Audio: mp3, 48000 Hz, mono, fltp, 192 kb/s\n  Stream #0:1: Video: png, rgb24(pc), 16x16, 90k tbr, 90k tbn (attached pic)\n" << "192";
    // With two audio lines the last decides; \r\n line ends are accepted.
    QTest::newRow("last audio line decides") << "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\r\n  Stream #0:1: Audio: mp3, 44100 Hz, stereo, fltp, 96 kb/s\r\n" << "96";
    // A lone \r also ends a line.
    QTest::newRow("carriage returns alone") << "x\r  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 64 kb/s\rAt least one output" << "64";
    // A stream id and a language between the stream number and its colon are accepted.
    QTest::newRow("stream id and language") << "  Stream #0:0[0x1](eng): Audio: mp3, 48000 Hz, stereo, fltp, 160 kb/s\n" << "160";
    // As FFmpeg 5.1 describes a file whose tags read like a stream line.
    const char* tagged =
        "Input #0, mp3, from 'tagged.mp3':\n"
        "  Metadata:\n"
        "    title           : Audio: mp3, 8 kb/s\n"
        "    comment         : Audio: mp3, 8 kb/s\n"
        "    encoder         : Lavf59.27.100\n"
        "  Duration: 00:00:02.04, start: 0.011995, bitrate: 130 kb/s\n"
        "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n"
        "    Metadata:\n"
        "      encoder         : Lavf\n"
        "  Stream #0:1: Video: png, rgb24(pc), 16x16 [SAR 1:1 DAR 1:1], 90k tbr, 90k tbn (attached pic)\n"
        "    Metadata:\n"
        "      title           : Audio: mp3, 8 kb/s\n"
        "      comment         : Cover (front)\n"
        "At least one output file must be specified\n";
    // The titles read like stream lines but are tag values; only the real stream line's 128
    // counts.
    QTest::newRow("tags before and after the stream line") << tagged << "128";
    // A tag value that begins like a stream line, indented under a tag name, is ignored.
    QTest::newRow("tag naming a stream") << "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n      title           : Stream #0:0: Audio: mp3, 8 kb/s\n" << "128";
    // A continued tag value is ignored too.
    QTest::newRow("tag text over several lines") << "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n      comment         : first line\n                      : Stream #0:0: Audio: mp3, 8 kb/s\n" << "128";
    // No audio line gives an empty rate.
    QTest::newRow("no audio line") << "text.mp3: Invalid data found when processing input\n" << "";
    // Empty output gives an empty rate.
    QTest::newRow("empty") << "" << "";
    // audio: in lower case is not taken.
    QTest::newRow("letter case matters") << "  Stream #0:0: audio: mp3, 8 kb/s\n" << "";
    // Audio: outside a stream line gives nothing.
    QTest::newRow("Audio: outside a stream line") << "Audio:mp3\n" << "";
    // clang-format on
}

void ConversionTest::readProbeOutput()
{
    QFETCH(QString, output);
    QFETCH(QString, bitrate);
    QCOMPARE(ReadProbeOutput(output), bitrate);
}

void ConversionTest::soxFailureReason_data()
{
    QTest::addColumn<int>("ending");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("diagnostics");
    QTest::addColumn<QString>("reason");
    // clang-format off
    const int exited = int(ToolResult::Ending::Exited);
    // A FAIL line wins over the warning before it; the tool's path in front is cut down to sox.
    QTest::newRow("fail line chosen over warnings") << exited << 2 << "/t/sox WARN mp3-util: MAD lost sync\n/t/sox FAIL formats: can't open input file `t.mp3': Invalid argument\n" << "sox FAIL formats: can't open input file `t.mp3': Invalid argument";
    // Without FAIL, the last non-empty line is the reason.
    QTest::newRow("last line without fail") << exited << 1 << "first\n/t/sox second\n\n" << "sox second";
    // Only the exact path /t/sox is shortened; /t/soxx stays whole.
    QTest::newRow("other path kept") << exited << 1 << "/t/soxx second\n" << "/t/soxx second";
    // With no diagnostics, the exit code is told.
    QTest::newRow("silent") << exited << 3 << "" << "SoX ended with exit code 3.";
    // A crash has its own text, whatever the code.
    QTest::newRow("crash") << int(ToolResult::Ending::Crashed) << 9 << "" << "SoX stopped unexpectedly.";
    // A start failure's text is the reason as it stands.
    QTest::newRow("not started") << int(ToolResult::Ending::NotStarted) << -2147221451 << "Could not start x: no such file" << "Could not start x: no such file";
    // clang-format on
}

void ConversionTest::soxFailureReason()
{
    QFETCH(int, ending);
    QFETCH(int, code);
    QFETCH(QString, diagnostics);
    QFETCH(QString, reason);
    ToolResult result;
    result.ending = ToolResult::Ending(ending);
    result.code = code;
    result.diagnostics = diagnostics;
    // /t/sox is the program the run used, the path that is trimmed from the diagnostics.
    QCOMPARE(FailureText(SoxFailure(result, QStringLiteral("/t/sox"))), reason);
}

void ConversionTest::doneText()
{
    const auto doneText = [](const QList<ReportEntry>& failures) {
        return MakeRunReport(DoneHeading(), {ReportList::notConverted(failures)}).text;
    };
    // No failures: the heading alone.
    QCOMPARE(doneText({}), QStringLiteral("Done."));
    // Lines are joined by \r\n: the count, then each path and its reason, with a blank line
    // between entries.
    QCOMPARE(doneText({{"/m/a.mp3", "sox FAIL x"}, {"/m/b.mp3", "gone"}}),
             QStringLiteral("Done.\r\n\r\n2 files could not be converted:\r\n\r\n/m/a.mp3\r\nsox "
                            "FAIL x\r\n\r\n/m/b.mp3\r\ngone"));
}

void ConversionTest::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    // Ties go to the even neighbour: 2.5 to 2, 3.5 to 4, 0.5 to 0.
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("3.5") << 3.5 << 4;
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("12.5") << 12.5 << 12;
    // Values that are not ties round to the nearest: 33.33 to 33, 66.67 to 67.
    QTest::newRow("33.3") << 100.0 / 3 << 33;
    QTest::newRow("66.7") << 200.0 / 3 << 67;
    // Negative ties go to the even neighbour too: -2.5 to -2.
    QTest::newRow("-2.5") << -2.5 << -2;
}

void ConversionTest::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(RoundHalfEven(value), rounded);
}

void ConversionTest::progressCreep_data()
{
    // The values the bar is given, by tick, over a long wait.
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("ticks");
    QTest::addColumn<QList<double>>("values");
    // Starting at 25 with four files, the value moves by 2 per step at first and stops at 48.
    QTest::newRow("four files from 25")
        << 25 << 4 << QList<int>{50, 200, 350, 1700, 1850, 2000, 3500}
        << QList<double>{25, 27, 29, 47, 48, 48, 48};
    // One file from 100 goes up by 10 per step and stops at 190.
    QTest::newRow("one file from 100") << 100 << 1 << QList<int>{50, 200, 1250, 1400, 1550}
                                       << QList<double>{100, 110, 180, 190, 190};
    // Three files from 33 go up by 3 per step and stop at 63.
    QTest::newRow("three files from 33")
        << 33 << 3 << QList<int>{50, 200, 1400, 1550, 1700} << QList<double>{33, 36, 60, 63, 63};
    // With twenty files the value stays at 5 throughout.
    QTest::newRow("twenty files stand still")
        << 5 << 20 << QList<int>{50, 200, 3050} << QList<double>{5, 5, 5};
}

void ConversionTest::progressCreep()
{
    QFETCH(int, value);
    QFETCH(int, count);
    QFETCH(QList<int>, ticks);
    QFETCH(QList<double>, values);

    // The caption, the value the file started at, and the run's file count.
    ProgressCreep creep(QStringLiteral("Processing: a.mp3"), value, count);
    QList<double> seen;
    for (int tick = 1; tick <= ticks.last(); ++tick) {
        const ProgressCreep::Frame frame = creep.at(tick);
        // A value comes at tick 50 and every 150 ticks after, 50, 200, 350 and on, none in
        // between; each row's ticks fall on that schedule.
        QCOMPARE(frame.value.has_value(), tick >= 50 && (tick - 50) % 150 == 0);
        // -1 marks a tick without a value, which would fail the comparison.
        if (ticks.contains(tick))
            seen.append(frame.value.value_or(-1));
    }
    QCOMPARE(seen, values);
}

void ConversionTest::creepCaption()
{
    ProgressCreep named(QStringLiteral("Processing: a.mp3"), 50, 2);
    ProgressCreep unnamed(QString(), 50, 2);
    // No caption before tick 50, with or without a name.
    for (int tick = 1; tick < 50; ++tick) {
        QVERIFY(!named.at(tick).caption);
        QVERIFY(!unnamed.at(tick).caption);
    }
    // From tick 50 the caption is the file's with ", Please wait.. " and a counter from 0 that
    // rises by one a tick.
    QCOMPARE(*named.at(50).caption, QStringLiteral("Processing: a.mp3, Please wait.. 0"));
    QCOMPARE(*named.at(51).caption, QStringLiteral("Processing: a.mp3, Please wait.. 1"));
    // With no name the counter text stands alone.
    QCOMPARE(*unnamed.at(50).caption, QStringLiteral("Please wait.. 0"));
    // finalCaption is the caption without the counter.
    QCOMPARE(named.finalCaption(), QStringLiteral("Processing: a.mp3"));
    QCOMPARE(unnamed.finalCaption(), QString());
}

// The run's events as the window's bar shows them. A file that needed no tool (b, left alone)
// begins while the file before it still converts: that file's wait creeps from its own caption
// and value all the same.
void ConversionTest::barFollowsTheRun()
{
    using Step = FileWait::Step;
    FileListModel list;
    list.append(QStringList{QStringLiteral("/in/a.mp3"), QStringLiteral("/in/b.mp3")});
    // The choices come back as defaults; the run is never started, its signals are emitted by hand
    // below.
    ConversionRun run(list, [] { return ConversionChoices(); });
    RunBar bar;
    // follow ties the bar to the run's signals and the list's names.
    bar.follow(run, list);
    QStringList captions;
    QList<double> values;
    connect(&bar, &RunBar::captionChanged, [&captions](const QString& c) { captions.append(c); });
    connect(&bar, &RunBar::valueChanged, [&values](double v) { values.append(v); });

    // A run refused before it began has not moved the bar.
    emit run.finished(RunOutcome());
    // A run that finished before it began left the bar untouched.
    QCOMPARE(captions, QStringList());
    emit run.began(2);
    emit run.progressed({1, 2, 0, 2000});
    // Starting a file shows "Processing: a.mp3".
    emit run.fileStarted(0);
    // A probing wait shows its ticks plus one: 0 gives "Please wait.. 1", 1 gives 2.
    emit run.waiting(0, {Step::Probing, 0});
    emit run.waiting(0, {Step::Probing, 1});
    // The end of a probing wait leaves the caption empty.
    emit run.waiting(0, {Step::Probing, 0, true});
    emit run.progressed({2, 2, 0, 2000});
    // b begins while a still converts; its caption replaces a's.
    emit run.fileStarted(1);
    emit run.progressed({2, 2, 1000, 2000});
    // b is done without a tool.
    emit run.fileFinished(1, FileOutcome(), QString());
    // a's converting wait: ticks 0 and 49 show nothing; 50 shows a's own caption with counter 0,
    // 51 counter 1, 200 counter 150, and the value reaches 55 by then.
    for (const int ticks : {0, 49, 50, 51, 200})
        emit run.waiting(0, {Step::Converting, ticks});
    // The wait's end puts a's caption back.
    emit run.waiting(0, {Step::Converting, 0, true});
    // The run's end clears the caption and sets the value to 0.
    emit run.finished(RunOutcome());

    QCOMPARE(captions,
             QStringList({"Processing: a.mp3", "Please wait.. 1", "Please wait.. 2", "",
                          "Processing: b.mp3", "Processing: a.mp3, Please wait.. 0",
                          "Processing: a.mp3, Please wait.. 1",
                          "Processing: a.mp3, Please wait.. 150", "Processing: a.mp3", ""}));
    QCOMPARE(values, QList<double>({50, 100, 50, 55, 0}));
}

void ConversionTest::deployedToolsRun_data()
{
    QTest::addColumn<QString>("width");
    QTest::newRow("64-bit system") << "64";
    QTest::newRow("32-bit system") << "32";
}

// A run puts SoX and FFmpeg in the folder, as the program carries them, and both start there (the
// libraries SoX loads come from the system); afterwards SoX is removed and FFmpeg stays.
void ConversionTest::deployedToolsRun()
{
    QFETCH(QString, width);
    QTemporaryDir temp;
    DeployedTools tools;
    tools.folder = temp.path();
    // RowsToDeploy picks the rows for the system's width; DeployTool writes each row's tool into
    // the folder.
    for (const ToolRow& row : RowsToDeploy(width))
        DeployTool(row, tools.folder);
    const auto entries = [&tools] {
        return QDir(tools.folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };
    // Hidden files are listed too, so nothing besides the two tools was written.
    QCOMPARE(entries(), QStringList({"ffmpeg", "sox"}));
    for (const QString& name : entries()) {
        const QString tool = temp.filePath(name);
        // Byte for byte the copies carried as resources under :/tools/.
        QCOMPARE(contentOf(tool), contentOf(":/tools/" + name));
        QProcess run;
        // sox takes --version, ffmpeg -version; a clean exit shows each runs from this folder.
        run.start(tool, {name == "sox" ? "--version" : "-version"});
        QVERIFY2(run.waitForFinished(30000), qPrintable(tool));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 qPrintable(tool + ": " + run.readAllStandardError()));
    }

    // Taking a lease writes tools.lock into the folder, which stays after the tools are removed.
    tools.lease = std::make_shared<ToolLease>(tools.folder);
    RemoveToolsAfterRun(tools);
    // SoX goes; FFmpeg and the lock stay.
    QCOMPARE(entries(), QStringList({"ffmpeg", "tools.lock"}));
}

void ConversionTest::rowsToDeploy_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("ffmpegRow");
    QTest::newRow("64") << "64" << 112;
    QTest::newRow("32") << "32" << 111;
    // An unknown width gets the 32-bit rows.
    QTest::newRow("unknown") << "" << 111;
}

void ConversionTest::rowsToDeploy()
{
    QFETCH(QString, width);
    QFETCH(int, ffmpegRow);
    QList<int> ids;
    for (const ToolRow& row : RowsToDeploy(width))
        ids.append(row.id);
    // The first five ids are the same for every width; only the last depends on it.
    QCOMPARE(ids, (QList<int>{101, 102, 103, 104, 105, ffmpegRow}));
}

void ConversionTest::deploysIntoPrivateFolder()
{
    QTemporaryDir temp;
    // The private folder is made inside temp's path while this lives, as the next check shows.
    TempVariable variable(temp.path());

    DeployedTools tools = DeployTools();
    // One folder per user, named after the effective user id.
    QCOMPARE(tools.folder, temp.filePath(QStringLiteral("brindlewave-%1").arg(::geteuid())));
    // Only the owner may enter, read or write it.
    QCOMPARE(modeOf(tools.folder), mode_t(0700));
    QCOMPARE(tools.sox, tools.folder + "/sox");
    QCOMPARE(tools.ffmpeg, tools.folder + "/ffmpeg");
    for (const QString& tool : {tools.sox, tools.ffmpeg}) {
        QCOMPARE(contentOf(tool), contentOf(":/tools/" + QFileInfo(tool).fileName()));
        QVERIFY(QFileInfo(tool).isExecutable());
    }
    // The lock is there besides the two tools.
    QCOMPARE(QDir(tools.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"ffmpeg", "sox", "tools.lock"}));

    // A second run trusts the identical files it finds.
    const ino_t ffmpeg = inodeOf(tools.ffmpeg);
    // SoX stays while another run (of this or another window) holds the tools.
    DeployedTools other = DeployTools();
    // other's removal leaves SoX, since tools still holds the folder.
    RemoveToolsAfterRun(other);
    QVERIFY(QFile::exists(tools.sox));
    // With the last holder gone, SoX is removed and FFmpeg stays.
    RemoveToolsAfterRun(tools);
    QVERIFY(!QFile::exists(tools.sox));
    QVERIFY(QFile::exists(tools.ffmpeg));
    // A new deploy keeps the same FFmpeg file, same inode, and puts SoX back.
    DeployTools();
    QCOMPARE(inodeOf(tools.ffmpeg), ffmpeg);
    QVERIFY(QFile::exists(tools.sox));

    // A folder of ours that others could enter is closed again.
    ::chmod(QFile::encodeName(tools.folder).constData(), 0755);
    // A folder opened to 0755 is closed back to 0700.
    DeployTools();
    QCOMPARE(modeOf(tools.folder), mode_t(0700));

    // One that others could write to is emptied too: nothing planted there is trusted.
    const QString precious = temp.filePath(QStringLiteral("precious.txt"));
    writeFile(precious, "the user's own");
    ::chmod(QFile::encodeName(tools.folder).constData(), 0777);
    // In the world-writable folder: a link out to the user's file, nested folders, and a link up
    // to temp.
    QVERIFY(QFile::link(precious, tools.folder + "/out.txt"));
    QVERIFY(QDir().mkpath(tools.folder + "/planted/deeper"));
    QVERIFY(QFile::link(temp.path(), tools.folder + "/planted/up"));
    // The folder is emptied, closed again and the tools written afresh.
    const DeployedTools fresh = DeployTools();
    QCOMPARE(modeOf(tools.folder), mode_t(0700));
    // System is included so that broken links would show too.
    QCOMPARE(QDir(tools.folder)
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList({"ffmpeg", "sox", "tools.lock"}));
    // The links were removed, not followed: the file they led to is unchanged.
    QCOMPARE(contentOf(precious), QByteArray("the user's own"));
}

void ConversionTest::replacesToolsThatDiffer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty") << "empty";
    QTest::newRow("damaged") << "damaged";
    QTest::newRow("not runnable") << "not runnable";
    QTest::newRow("link to a copy") << "link";
}

void ConversionTest::replacesToolsThatDiffer()
{
    QFETCH(QString, kind);
    QTemporaryDir temp;
    TempVariable variable(temp.path());
    // Where deploying writes, inside temp.
    const QString folder = PrivateTempFolder();
    const QString sox = folder + "/sox";
    // The right SoX bytes, from the resource.
    const QByteArray payload = contentOf(QStringLiteral(":/tools/sox"));
    const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));

    if (kind == "empty") {
        writeFile(sox, {});
    } else if (kind == "damaged") {
        QByteArray damaged = payload;
        // One byte in the middle is XORed with 0x55: the size stays, the content differs.
        damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
        writeFile(sox, damaged);
    } else if (kind == "not runnable") {
        writeFile(sox, payload);
        // The right bytes, but no execute bit.
        QFile::setPermissions(sox, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        // The right bytes, runnable, but reached through a link.
        writeFile(elsewhere, payload);
        QFile::setPermissions(elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        QVERIFY(QFile::link(elsewhere, sox));
    }

    // The first row of the tool table deploys sox, as the checks below show.
    DeployTool(ToolTable().first(), folder);
    // The link is replaced by a real file.
    QVERIFY(!QFileInfo(sox).isSymLink());
    QCOMPARE(contentOf(sox), payload);
    QVERIFY(QFileInfo(sox).isExecutable());
    // Only sox is there: no temporary or second file was left.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"sox"}));
    // The file the link led to keeps its bytes: the link was replaced, not written through.
    if (kind == "link")
        QCOMPARE(contentOf(elsewhere), payload);
}

void ConversionTest::refusesForeignPrivateFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    // clang-format off
    QTest::newRow("link") << "link" << "it is a symbolic link";
    QTest::newRow("file") << "file" << "it is not a folder";
    // clang-format on
}

void ConversionTest::refusesForeignPrivateFolder()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir temp;
    TempVariable variable(temp.path());
    // The name the private folder would have.
    const QString path = temp.filePath(QStringLiteral("brindlewave-%1").arg(::geteuid()));
    const QString planted = temp.filePath(QStringLiteral("planted"));
    QVERIFY(QDir().mkdir(planted));
    // The name is taken by a link to planted or by a regular file.
    if (kind == "link")
        QVERIFY(QFile::link(planted, path));
    else
        writeFile(path, "x");

    // DeployTools is expected to throw RunTimeError instead of using the name.
    try {
        DeployTools();
        QFAIL("the folder was used");
    } catch (const RunTimeError& error) {
        // The description names the path and why it cannot be used.
        QVERIFY2(error.description().contains(path + "\" cannot be used: " + problem),
                 qPrintable(error.description()));
    }
    // Nothing was written through the link into planted.
    QVERIFY(QDir(planted).isEmpty());
}

void ConversionTest::refusesFolderOfAnotherUser()
{
    QTemporaryDir temp;
    // Owned by this user: no problem, an empty text.
    QCOMPARE(PrivateFolderProblem(temp.path(), ::geteuid()), QString());
    // Checked against another user id, euid + 1, the same folder is refused.
    QCOMPARE(PrivateFolderProblem(temp.path(), ::geteuid() + 1),
             QStringLiteral("it belongs to another user"));
}

void ConversionTest::refusesNoexecFolder()
{
    // Needs a file system mounted noexec: made in a namespace of its own where the system
    // allows it.
    const QByteArray folder = qgetenv("BRINDLEWAVE_NOEXEC_FOLDER");
    // Without the variable this is the outer run, which starts the program again in namespaces of
    // its own.
    if (folder.isEmpty()) {
        const QStringList isolation = {"--user", "--map-root-user", "--mount"};
        // unshare running true shows whether user and mount namespaces can be made here at all.
        if (QProcess::execute(QStringLiteral("unshare"), isolation + QStringList{"true"}) != 0)
            QSKIP("no mount namespace can be made here");
        QTemporaryDir mountPoint;
        QProcess child;
        // The child's output appears in this test's own output.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // sh mounts a noexec tmpfs on the temp folder; exit 77 marks a failed mount, apart from
        // the child's test results. Otherwise it execs this program for this function alone, with
        // the variable set.
        child.start(QStringLiteral("unshare"),
                    isolation + QStringList{"sh", "-c",
                                            "mount -t tmpfs -o noexec tmpfs \"$1\" || exit 77; "
                                            "BRINDLEWAVE_NOEXEC_FOLDER=\"$1\" exec \"$2\" "
                                            "refusesNoexecFolder",
                                            "sh", mountPoint.path(),
                                            QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(60000));
        // 77 comes only from the failed mount, so it skips rather than fails.
        if (child.exitCode() == 77)
            QSKIP("no noexec file system can be mounted here");
        // The inner run's result decides this test.
        QCOMPARE(child.exitCode(), 0);
        return;
    }
    // In the inner run the private folder goes on the noexec mount, and deploying must fail,
    // naming noexec.
    TempVariable variable(QString::fromLocal8Bit(folder));
    try {
        DeployTools();
        QFAIL("a noexec folder was accepted");
    } catch (const RunTimeError& error) {
        QVERIFY2(error.description().contains(QLatin1String("noexec")),
                 qPrintable(error.description()));
    }
}

void ConversionTest::fileJobPutsOnlyGoodResultsInPlace_data()
{
    // The stand-in SoX records its arguments in "args" and acts as the row says; its output
    // argument is the fifth. The stand-in FFmpeg prints the row's description.
    QTest::addColumn<QString>("soxScript");
    QTest::addColumn<QString>("ffmpegSays");
    QTest::addColumn<QString>("entry"); // empty: the source's own rate
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("reason"); // empty: converted
    // What the user is told of the rate, when the source's own could not be read or the MP3 cannot
    // have the one wanted.
    QTest::addColumn<QString>("told");
    // Told when the probe yields no usable rate and 128 is taken.
    const QString unread =
        QStringLiteral("converted at 128 kbps because its bit rate could not be read");
    // The script writes "converted" to the path SoX was handed as its output.
    const QString writes = QStringLiteral("printf converted > \"$output\"");
    // clang-format off
    const QString audio =
        QStringLiteral("  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 96 kb/s");
    // The probed 96 kb/s is used and nothing is told.
    QTest::newRow("probed rate") << writes << audio << "" << false << "96" << "" << "";
    // No stream line: 128, with the reason told.
    QTest::newRow("nothing probed gives 128") << writes << "no stream" << "" << false << "128" << "" << unread;
    // No FFmpeg at all while an earlier capture lies in the folder: its 96 must not be read.
    QTest::newRow("probe cannot start") << writes << "<missing>" << "" << false << "128" << "" << unread;
    // A stream line without kb/s.
    QTest::newRow("damaged stream line gives 128") << writes << "  Stream #0:0: Audio: mp3, 44100 Hz, channels, fltp" << "" << false << "128" << "" << unread;
    // 0 is no rate.
    QTest::newRow("0 kb/s gives 128") << writes << "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 0 kb/s" << "" << false << "128" << "" << unread;
    // 128 kbps is out of reach at 8 kHz, so 64, the nearest, is taken and both reasons told.
    QTest::newRow("0 kb/s at 8 kHz gives 64, as near 128 as it can") << writes << "  Stream #0:0: Audio: mp3, 8000 Hz, mono, fltp, 0 kb/s" << "" << false << "64" << "" << "converted at 64 kbps: its bit rate could not be read, and MP3 at 8 kHz has no 128 kbps";
    // 7 is below what is accepted; 8, in the next row, is kept.
    QTest::newRow("7 kb/s gives 128") << writes << "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 7 kb/s" << "" << false << "128" << "" << unread;
    QTest::newRow("8 kb/s is kept") << writes << "  Stream #0:0: Audio: mp3, 8000 Hz, mono, fltp, 8 kb/s" << "" << false << "8" << "" << "";
    // Tag text after the stream line does not replace its 96.
    QTest::newRow("tag text after the stream line") << writes << "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 96 kb/s\n      title           : Audio: mp3, 8 kb/s" << "" << false << "96" << "" << "";
    // 999 is above what is accepted.
    QTest::newRow("rate out of range gives 128") << writes << "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 999 kb/s" << "" << false << "128" << "" << unread;
    // A fixed rate is used as it is.
    QTest::newRow("fixed rate") << writes << audio << "64 kbps" << false << "64" << "" << "";
    // MP3 has no 144 at 44.1 kHz, so 128 is used and the change told.
    QTest::newRow("fixed rate the MP3 cannot have") << writes << audio << "144 kbps" << false << "128" << "" << "converted at 128 kbps: MP3 at 44.1 kHz has no 144 kbps";
    // With no sample rate known, the fixed 144 stays.
    QTest::newRow("fixed rate, no sample rate probed") << writes << "no stream" << "144 kbps" << false << "144" << "" << "";
    // In place with the probed rate.
    QTest::newRow("in place") << writes << audio << "" << true << "96" << "" << "";
    // After a warning, the FAIL line is the reason, shortened to sox, and the half-written output
    // is not put in place.
    QTest::newRow("sox fails") << "printf half > \"$output\"; echo 'sox WARN x' >&2; echo 'sox FAIL formats: bad' >&2; exit 2" << audio << "" << false << "96" << "sox FAIL formats: bad" << "";
    // SoX says FAIL when a write fails (a full disk) and still ends with 0.
    for (const bool inPlace : {false, true}) {
        // The script names itself as $0 and its output path; the reason must show the partial by
        // the name the user sees, %partial%, not the /proc path.
        QTest::addRow("FAIL with exit code 0, %s", inPlace ? "in place" : "to a file") << "printf converted > \"$output\"; echo \"$0 FAIL sox: '$output' File write failed\" >&2" << audio << "" << inPlace << "96" << "sox FAIL sox: '%partial%' File write failed" << "";
    }
    // Exit code 2 without text, in place: the source must stay.
    QTest::newRow("sox fails in place") << "printf half > \"$output\"; exit 2" << audio << "" << true << "96" << "SoX ended with exit code 2." << "";
    // Exit 0 with nothing written is still a failure.
    QTest::newRow("empty result") << "exit 0" << audio << "" << false << "96" << "SoX wrote an empty file." << "";
    // A crash after writing half.
    QTest::newRow("sox crashes") << "printf half > \"$output\"; kill -SEGV $$" << audio << "" << true << "96" << "SoX stopped unexpectedly." << "";
    // clang-format on
}

void ConversionTest::fileJobPutsOnlyGoodResultsInPlace()
{
    QFETCH(QString, soxScript);
    QFETCH(QString, ffmpegSays);
    QFETCH(QString, entry);
    QFETCH(bool, inPlace);
    QFETCH(QString, rate);
    QFETCH(QString, reason);
    QFETCH(QString, told);

    QTemporaryDir temp;
    const WorkingFolder working(temp.path());
    DeployedTools tools;
    tools.folder = temp.path();
    tools.sox = temp.filePath(QStringLiteral("sox"));
    tools.ffmpeg = temp.filePath(QStringLiteral("ffmpeg"));
    // Where a capture left by an earlier probe may lie.
    const QString capture = temp.filePath(QStringLiteral("out.txt"));
    const QString args = temp.filePath(QStringLiteral("args"));
    const auto runnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    writeFile(
        tools.sox,
        (QStringLiteral("#!/bin/sh\n") + StandInSoxPrelude(args) + soxScript + '\n').toUtf8());
    QFile::setPermissions(tools.sox, runnable);
    // For <missing> no FFmpeg is written, so starting it fails; only the earlier capture is there.
    const bool ffmpegMissing = ffmpegSays == "<missing>";
    if (ffmpegMissing) {
        // An earlier probe's capture is left over.
        writeFile(capture, "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 96 kb/s\n");
    } else {
        // FFmpeg prints the row's text to stderr, where the probe reads it, and fails.
        writeFile(tools.ffmpeg,
                  QStringLiteral("#!/bin/sh\necho '%1' >&2\nexit 1\n").arg(ffmpegSays).toUtf8());
        QFile::setPermissions(tools.ffmpeg, runnable);
    }

    const QString music = temp.filePath(QStringLiteral("music"));
    QVERIFY(QDir().mkdir(music));
    const QString source = music + "/a.mp3";
    // In place, the output is the source itself.
    const QString output = inPlace ? source : music + "/b.mp3";
    writeFile(source, "source");
    ::chmod(QFile::encodeName(source).constData(), 0640);
    // An earlier result at the output shows that a failure leaves it.
    if (!inPlace)
        writeFile(output, "earlier result");
    const QByteArray before = contentOf(output);

    FileTask task;
    task.source = source;
    task.output = output;
    // No entry means the source's own rate; BitRateOfEntry parses the row's text and value()
    // throws if it cannot.
    task.kbps = entry.isEmpty() ? BitRate() : BitRateOfEntry(entry).value();
    task.speedPercent = 150;
    ScriptedDialogs dialogs;
    FileJob job(task, tools);
    // An unexpected failure would show an error box through dialogs.
    connect(&job, &FileJob::unexpectedFailure, ErrorBoxSink(dialogs));
    std::optional<FileOutcome> outcome;
    connect(&job, &FileJob::finished, this, [&outcome](const FileOutcome& o) { outcome = o; });
    job.start();
    QTRY_VERIFY(outcome);

    // The arguments the script recorded.
    const SoxAsked asked = SoxAskedOf(args);
    QCOMPARE(asked.source, source);
    QCOMPARE(asked.rate, rate);
    QCOMPARE(asked.effect, QStringLiteral("speed 1.5"));
    // Every probe's capture file is its own and gone once read.
    QCOMPARE(QDir(temp.path()).entryList({"out-*"}, QDir::Files), QStringList());
    // No error box came up.
    QCOMPARE(dialogs.shown.size(), 0);

    // SoX wrote beside the output under a hidden name, reached through the folder the job held
    // open; the name is gone now in every case.
    QVERIFY2(namedThroughHeldFolder(asked.output), qPrintable(asked.output));
    // The source, plus the output when not in place; no hidden partial is left.
    QCOMPARE(QDir(music).entryList(QDir::Files | QDir::Hidden).size(), inPlace ? 1 : 2);
    if (reason.isEmpty()) {
        QCOMPARE(outcome->result, FileOutcome::Result::Converted);
        // A rate that could not be read, or that the MP3 cannot have, is told, so the user knows
        // why the result sounds so.
        QCOMPARE(outcome->bitrateGuessed, told.contains("could not be read"));
        // EncodedRateText turns the guessed flag and the rate change into the user's text; empty
        // when neither applies.
        QCOMPARE(EncodedRateText(outcome->bitrateGuessed, outcome->rateChange), told);
        QCOMPARE(contentOf(output), QByteArray("converted"));
        // In place, the result takes over the source's 0640 mode.
        if (inPlace)
            QCOMPARE(modeOf(output), mode_t(0640));
    } else {
        QCOMPARE(outcome->result, FileOutcome::Result::Failed);
        // %partial% becomes the partial's name in the music folder.
        QCOMPARE(
            FailureText(outcome->failure),
            QString(reason).replace("%partial%", music + '/' + QFileInfo(asked.output).fileName()));
        // The earlier output is untouched.
        QCOMPARE(contentOf(output), before);
    }
    // The source changes only when converted in place.
    QCOMPARE(contentOf(source),
             inPlace && reason.isEmpty() ? QByteArray("converted") : QByteArray("source"));
}

void ConversionTest::fileJobTellsWhyItFailed_data()
{
    // The stand-in SoX's output is "$output", its source "$source"; the result goes to the folder
    // "out" unless in place. %source%, %out% and %partial% in the reason stand for those paths.
    QTest::addColumn<QString>("source"); // "mp3", "random" or "tag claims 200 MB"
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QString>("soxScript");
    QTest::addColumn<QString>("reason");
    // clang-format off
    const QString writes = QStringLiteral("printf converted > \"$output\"; ");
    const QString changed = QStringLiteral(
        "The source changed while it was being converted. Nothing was replaced; convert it again "
        "once nothing else changes it.");
    // A FAIL line quoting the source with a backtick, and exit 2.
    const QString cannotOpen =
        QStringLiteral("echo \"$0 FAIL formats: can't open input file \\`$source': \" >&2; exit 2");
    // The output folder is resolved with pwd -P, since $output reaches it through /proc, and
    // removed.
    QTest::newRow("output folder removed") << "mp3" << false << writes + "rm -r \"$(cd \"$(dirname \"$output\")\" && pwd -P)\"" << "The folder \"%out%\" vanished while the file was being converted.";
    // The partial is deleted while SoX runs.
    QTest::newRow("partial removed") << "mp3" << false << writes + "rm \"$output\"" << "The unfinished result \"%partial%\" was removed while SoX wrote it.";
    // Appending changes the source's size.
    QTest::newRow("source grew") << "mp3" << false << writes + "printf more >> \"$source\"" << changed;
    // touch changes only the source's time.
    QTest::newRow("source touched")
        << "mp3" << false << writes + "touch -d 2001-01-01 \"$source\"" << changed;
    // Another run put its result in place: same size and time, another file.
    QTest::newRow("source replaced in place")
        << "mp3" << true << writes + "cp -p \"$source\" \"$source.new\"; mv \"$source.new\" \"$source\"" << changed;
    // Random bytes: the reason adds that the file holds no MPEG audio.
    QTest::newRow("random data") << "random" << false << cannotOpen
                                 << "sox FAIL formats: can't open input file `%source%': it holds "
                                    "no MPEG audio.";
    // The reason adds the tag's claimed size against the file's real size, %size%.
    QTest::newRow("tag claims 200 MB")
        << "tag claims 200 MB" << false << cannotOpen
        << "sox FAIL formats: can't open input file `%source%': its ID3v2 tag claims 209715210 "
           "bytes, more than the whole file holds (%size% bytes).";
    // A playable MP3 that SoX refuses gets nothing added.
    QTest::newRow("nothing known to add")
        << "mp3" << false << cannotOpen << "sox FAIL formats: can't open input file `%source%':";
    // clang-format on
}

void ConversionTest::fileJobTellsWhyItFailed()
{
    QFETCH(QString, source);
    QFETCH(bool, inPlace);
    QFETCH(QString, soxScript);
    QFETCH(QString, reason);
    QTemporaryDir temp;
    const DeployedTools tools = standInTools(temp.path(), soxScript);
    const QString input = temp.filePath(QStringLiteral("in/a.mp3"));
    const QString out = temp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    if (source == "mp3") {
        QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("in"))));
        QVERIFY(makeMp3(input, 0.5));
    } else if (source == "random") {
        writeFile(input, framelessNoise(64 * 1024));
    } else {
        // A tag of 200 MB by its size bytes (seven bits each), then a little of a tag's frame.
        writeFile(input, QByteArray("ID3\x03\0\0\x64\0\0\0TIT2\0\0\0\x03\0\0\0ab", 23));
    }
    // What an in-place failure must leave.
    const QByteArray before = contentOf(input);
    const QString output = inPlace ? input : out + "/a.mp3";

    FileJob job(taskFor(input, output), tools);
    const std::optional<FileOutcome> outcome = runJob(job);
    QVERIFY(outcome);

    QCOMPARE(outcome->result, FileOutcome::Result::Failed);
    // The placeholders become the real paths and the file's size.
    QCOMPARE(FailureText(outcome->failure), QString(reason)
                                                .replace("%source%", input)
                                                .replace("%out%", out)
                                                .replace("%partial%", partialShown(tools, out))
                                                .replace("%size%", QString::number(before.size())));
    // No hidden partial is left in the output's folder.
    QCOMPARE(entriesOf(QFileInfo(output).path()).filter(".brindlewave-"), QStringList());
    // The script may have removed out; if it is there, it is empty.
    if (!inPlace && QFileInfo::exists(out))
        QCOMPARE(entriesOf(out), QStringList());
    if (inPlace)
        QCOMPARE(contentOf(input), before);
}

void ConversionTest::fileJobSyncsBeforeReplacing_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("syncFails");
    QTest::newRow("to a file") << false << false;
    QTest::newRow("in place") << true << false;
    QTest::newRow("sync fails, to a file") << false << true;
    QTest::newRow("sync fails, in place") << true << true;
}

void ConversionTest::fileJobSyncsBeforeReplacing()
{
    QFETCH(bool, inPlace);
    QFETCH(bool, syncFails);
    QTemporaryDir temp;
    // SoX writes "converted" and succeeds.
    const DeployedTools tools = standInTools(temp.path(), "printf converted > \"$output\"");
    const QString music = temp.filePath(QStringLiteral("music"));
    const QString source = music + "/a.mp3";
    const QString output = inPlace ? source : music + "/b.mp3";
    writeFile(source, "source");
    if (!inPlace)
        writeFile(output, "earlier result");
    const QByteArray before = contentOf(output);

    FileJob job(taskFor(source, output), tools);
    // What each sync was asked for, and what the output held at that moment.
    QStringList synced;
    QList<QByteArray> outputThen;
    // The job syncs through this recorder instead of the disk; returning text makes the sync fail
    // with that text.
    job.setDiskSync([&](const QString& path) {
        synced.append(path);
        // The output's content at each sync.
        outputThen.append(contentOf(output));
        return syncFails ? QStringLiteral("Input/output error") : QString();
    });
    const std::optional<FileOutcome> outcome = runJob(job);
    QVERIFY(outcome);

    // The result itself is written through while the output still holds what it held.
    const QString partial = partialGiven(tools);
    QVERIFY(!synced.isEmpty());
    // The first sync is of the partial, while the output still holds what it held.
    QCOMPARE(synced.first(), partial);
    QCOMPARE(outputThen.first(), before);
    if (syncFails) {
        QCOMPARE(outcome->result, FileOutcome::Result::Failed);
        QCOMPARE(FailureText(outcome->failure),
                 "The result could not be written: Input/output error");
        // After a failed sync nothing more is synced, and the output is left.
        QCOMPARE(synced.size(), 1);
        QCOMPARE(contentOf(output), before);
    } else {
        QCOMPARE(outcome->result, FileOutcome::Result::Converted);
        // Then the folder held open, so that the rename lasts as well.
        QCOMPARE(synced, QStringList({partial, QFileInfo(partial).path() + '/'}));
        QCOMPARE(contentOf(output), QByteArray("converted"));
    }
    // The source changes only on an in-place success.
    QCOMPARE(contentOf(source), inPlace && !syncFails ? QByteArray("converted") : "source");
    // The partial is gone whether the job succeeded or not.
    QVERIFY(!QFileInfo::exists(partialShown(tools, music)));
}

void ConversionTest::fileJobOwnsItsPartial()
{
    // SoX writes, makes its partial look as old as one a killed run left, and waits for "go".
    QTemporaryDir temp;
    const QString go = temp.filePath(QStringLiteral("go"));
    // SoX writes, ages its partial to 2001 and waits for go.
    const DeployedTools tools = standInTools(
        temp.path(),
        QStringLiteral("printf converted > \"$output\"; touch -d 2001-01-01 \"$output\"; "
                       "while [ ! -e '%1' ]; do sleep 0.05; done")
            .arg(go));
    const QString music = temp.filePath(QStringLiteral("music"));
    writeFile(music + "/a.mp3", "source");
    FileJob job(taskFor(music + "/a.mp3", music + "/b.mp3"), tools);
    std::optional<FileOutcome> outcome;
    connect(&job, &FileJob::finished, this, [&outcome](const FileOutcome& o) { outcome = o; });
    job.start();
    // The partial now looks stale by its age.
    QTRY_VERIFY(QFileInfo(partialGiven(tools)).lastModified().date().year() == 2001);

    // Another run, started later, cleans the folder while this job's SoX is still at work.
    const QString partial = partialGiven(tools);
    // RemoveStalePartials counts what it removed: none, since this living job's partial is kept
    // despite its age.
    QCOMPARE(RemoveStalePartials(music, QDateTime::currentDateTimeUtc()), 0);
    QVERIFY(QFileInfo::exists(partial));
    // Lets SoX end.
    writeFile(go, {});
    QTRY_VERIFY(outcome);
    QCOMPARE(outcome->result, FileOutcome::Result::Converted);
    QCOMPARE(contentOf(music + "/b.mp3"), QByteArray("converted"));

    // A partial that no living run owns is still removed.
    const QString leftOver = music + "/.brindlewave-AbCdEf.mp3";
    // A partial of the same name shape, six letters, no owner, a day old: removed.
    writeFile(leftOver, "partial");
    setModified(leftOver, QDateTime::currentDateTimeUtc().addDays(-1));
    QCOMPARE(RemoveStalePartials(music, QDateTime::currentDateTimeUtc()), 1);
}

void ConversionTest::capturesOfALivingRunStay_data()
{
    QTest::addColumn<QString>("source"); // any but an MP3 is decoded by FFmpeg
    QTest::addColumn<bool>("probed");    // at the source's own rate, else at 64 kbps
    QTest::addColumn<QString>("capture");
    // An MP3 at its own rate makes the job probe; the capture is out-*.txt.
    QTest::newRow("a probe's capture") << "a.mp3" << true << "out-*.txt";
    // An Ogg file is decoded by FFmpeg, which writes a meta-*.txt.
    QTest::newRow("a decoding's metadata") << "a.ogg" << false << "meta-*.txt";
}

// FFmpeg makes its capture look as old as one a killed run left, and waits for "go": another run,
// started later, cleans the private folder meanwhile.
void ConversionTest::capturesOfALivingRunStay()
{
    QFETCH(QString, source);
    QFETCH(bool, probed);
    QFETCH(QString, capture);
    QTemporaryDir temp;
    const QString go = temp.filePath(QStringLiteral("go"));
    // SoX only drains its stdin, where a decoder's WAV arrives. The FFmpeg script written next
    // takes its last argument; a run with ffmetadata decodes, else it probes with its stderr as
    // capture; capture.section('-', 0, 0), out or meta, picks which run waits.
    const DeployedTools tools = standInTools(temp.path(), "cat > /dev/null");
    // The metadata is FFmpeg's last argument; a probe's capture is its diagnostic output. Only the
    // run that makes the row's capture waits.
    writeFile(tools.ffmpeg,
              QStringLiteral("#!/bin/sh\nfor last; do :; done\n"
                             "case \"$*\" in *ffmetadata*) made=meta;; *) made=out "
                             "last=/proc/self/fd/2;; esac\n"
                             "[ $made = %2 ] || exit 1\ntouch -d 2001-01-01 \"$last\"\n"
                             "while [ ! -e '%1' ]; do sleep 0.05; done\nexit 1\n")
                  .arg(go, capture.section('-', 0, 0))
                  .toUtf8());
    const QString music = temp.filePath(QStringLiteral("music"));
    writeFile(music + '/' + source, "source");
    FileTask task = taskFor(music + '/' + source, music + "/b.mp3");
    // BitRate() asks for the source's own rate, which makes the job probe.
    if (probed)
        task.kbps = BitRate();
    FileJob job(task, tools);
    std::optional<FileOutcome> outcome;
    connect(&job, &FileJob::finished, this, [&outcome](const FileOutcome& o) { outcome = o; });
    job.start();
    const auto captured = [&] { return QDir(temp.path()).entryInfoList({capture}, QDir::Files); };
    // Exactly one capture, aged to 2001, while FFmpeg waits.
    QTRY_VERIFY(captured().size() == 1 && captured().first().lastModified().date().year() == 2001);

    // The living job's capture is not removed.
    QCOMPARE(RemoveStaleCaptures(temp.path(), QDateTime::currentDateTimeUtc()), 0);
    QCOMPARE(captured().size(), 1);
    writeFile(go, {});
    QTRY_VERIFY(outcome);
    // Once the job ends, its capture is gone.
    QCOMPARE(captured().size(), 0);
}

// With several jobs on one disk, the jobs that failed first have freed their room by the time a
// later one looks: SoX's write failure is put down to a full disk when the whole result would not
// fit. FFmpeg, ended with SoX, decoded only a second of this source, whose header tells 139 hours:
// no disk holds that at 1 % and 320 kbps.
void ConversionTest::fileJobMeasuresAFullDiskByTheWholeSource()
{
    QTemporaryDir temp;
    // SoX drains the pipe, writes half, and reports a write failure without a real full disk.
    const DeployedTools tools = standInTools(
        temp.path(), "cat > /dev/null; printf half > \"$output\"; "
                     "echo \"$0 FAIL sox: \\`$output' File write failed: Unknown error -1\" >&2");
    // FFmpeg reports 1000000 µs, one second, decoded, and the end of its progress.
    writeFile(tools.ffmpeg, "#!/bin/sh\necho out_time_us=1000000 >&2\necho progress=end >&2\n");
    // A WAV of 8000 bytes a second, its data sparse.
    const quint32 dataBytes = 4000000000U;
    // The 44-byte WAV header; its two size fields are filled in below.
    QByteArray header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0"
                      "\x08\0data\0\0\0\0",
                      44);
    // The RIFF size counts everything after its first 8 bytes: 36 header bytes plus the data.
    qToLittleEndian(dataBytes + 36, header.data() + 4);
    // The data chunk's size.
    qToLittleEndian(dataBytes, header.data() + 40);
    const QString source = temp.filePath(QStringLiteral("book.wav"));
    writeFile(source, header);
    // Resizing makes the file 4 GB long without writing the data; at 8000 bytes a second it lasts
    // 500000 s, about 139 hours.
    QVERIFY(QFile(source).resize(44 + qint64(dataBytes)));
    const QString out = temp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    FileTask task = taskFor(source, out + "/book.mp3");
    // At 1 % the result would last 100 times as long, 50000000 s; at 320 kbps, 40000 bytes a
    // second, that is 2×10^12 bytes.
    task.kbps = 320;
    task.speedPercent = 1;
    FileJob job(task, tools);
    const std::optional<FileOutcome> outcome = runJob(job);
    QVERIFY(outcome);
    QCOMPARE(outcome->result, FileOutcome::Result::Failed);
    // The reason names the output folder with a trailing separator.
    QCOMPARE(FailureText(outcome->failure),
             "No space left on the device that holds \"" + out +
                 "/\". Nothing was replaced; make room there and convert the file again.");
    // Nothing is left in out.
    QCOMPARE(entriesOf(out), QStringList());
}

void ConversionTest::fileJobNamesAPartialItCannotRemove_data()
{
    // The stand-in SoX writes its partial and takes the write permission of its folder away.
    QTest::addColumn<QString>("soxScript");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("reason"); // empty when stopped
    // SoX writes its partial and then takes write permission from its folder, so the job can
    // neither rename nor delete the partial.
    const QString readOnly =
        QStringLiteral("printf converted > \"$output\"; chmod a-w \"$(dirname \"$output\")\"");
    QTest::newRow("the result cannot be put in place")
        << readOnly << false
        << "The result could not be saved as \"%out%/a.mp3\": Permission denied";
    // The same, then SoX sleeps, so the job can be stopped while the folder is read-only.
    QTest::newRow("stopped") << readOnly + "; exec sleep 30" << true << "";
}

// An output folder that became read-only while SoX wrote keeps the partial: the outcome names it,
// so that the user can delete it.
void ConversionTest::fileJobNamesAPartialItCannotRemove()
{
    QFETCH(QString, soxScript);
    QFETCH(bool, stopped);
    QFETCH(QString, reason);
    // Permissions do not bind root, so the folder would stay writable.
    if (::geteuid() == 0)
        QSKIP("permissions do not bind this user");
    QTemporaryDir temp;
    const DeployedTools tools = standInTools(temp.path(), soxScript);
    const QString music = temp.filePath(QStringLiteral("music"));
    const QString out = temp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    writeFile(music + "/a.mp3", "source");
    FileJob job(taskFor(music + "/a.mp3", out + "/a.mp3"), tools);
    std::optional<FileOutcome> outcome;
    connect(&job, &FileJob::finished, this, [&outcome](const FileOutcome& o) { outcome = o; });
    job.start();
    if (stopped) {
        // Stops only once the folder is read-only.
        QTRY_VERIFY(!QFileInfo(out).isWritable());
        job.stop();
    }
    QTRY_VERIFY(outcome);
    const QString partial = partialShown(tools, out);
    // Write permission returns before the checks, so a failing check still lets the folder be
    // removed.
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner));

    QCOMPARE(outcome->result, stopped ? FileOutcome::Result::Stopped : FileOutcome::Result::Failed);
    if (!stopped)
        QCOMPARE(FailureText(outcome->failure), QString(reason).replace("%out%", out));
    // The outcome names the partial by its shown path, so the user can delete it.
    QCOMPARE(outcome->partialLeft, partial);
    // The partial is the one file left.
    QCOMPARE(entriesOf(out), QStringList{QFileInfo(partial).fileName()});
    QCOMPARE(contentOf(music + "/a.mp3"), QByteArray("source"));
}

void ConversionTest::fileJobKeepsToItsFolder_data()
{
    // The run made out/A for the result out/A/a.mp3 ("Keep sub-folders"); then something takes
    // the folder's place: %link% puts a link to "elsewhere" there, %other% another folder, each
    // keeping the folder the run made as out/A-moved.
    QTest::addColumn<bool>("beforeStart"); // the change comes before the job begins
    QTest::addColumn<QString>("soxScript");
    QTest::addColumn<QString>("reason"); // %out% stands for the output folder; empty: converted
    const QString writes = QStringLiteral("printf converted > \"$output\"");
    // The reason when the folder was replaced by a link.
    const QString isLink = QStringLiteral(
        "The folder \"%out%/A\" is a link; results are never written through links.");
    // clang-format off
    QTest::newRow("nothing changes") << false << writes << "";
    // The link is in place before the job starts.
    QTest::newRow("a link before the job begins") << true << writes << isLink;
    // The link comes after the job started but before SoX writes.
    QTest::newRow("a link before SoX writes") << false << "%link%; " + writes << isLink;
    // SoX writes first, then the folder is replaced.
    QTest::newRow("a link once SoX has written") << false << writes + "; %link%" << isLink;
    // A fresh folder in A's place is not the folder the run made.
    QTest::newRow("another folder before SoX writes") << false << "%other%; " + writes << "The folder \"%out%/A\" vanished while the file was being converted.";
    // clang-format on
}

// A folder the run made below the output folder may be replaced meanwhile: the result is never
// written through a link to another place, nor put where the folder no longer is.
void ConversionTest::fileJobKeepsToItsFolder()
{
    QFETCH(bool, beforeStart);
    QFETCH(QString, soxScript);
    QFETCH(QString, reason);
    QTemporaryDir temp;
    const QString out = temp.filePath(QStringLiteral("out"));
    const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
    const QString moved = out + "/A-moved";
    QVERIFY(QDir().mkpath(out + "/A"));
    QVERIFY(QDir().mkpath(elsewhere));
    // Moves A away and puts a link to elsewhere at its name.
    const QString link =
        QStringLiteral("mv '%1/A' '%2' && ln -s '%3' '%1/A'").arg(out, moved, elsewhere);
    // Moves A away and makes a new folder of the same name.
    const QString other = QStringLiteral("mv '%1/A' '%2' && mkdir '%1/A'").arg(out, moved);
    const DeployedTools tools = standInTools(
        temp.path(), QString(soxScript).replace("%link%", link).replace("%other%", other));
    const QString source = temp.filePath(QStringLiteral("in/a.mp3"));
    writeFile(source, "source");

    FileTask task = taskFor(source, out + "/A/a.mp3");
    // keptFolders names A as the folder the run made below out.
    task.keptFolders = QStringLiteral("A");
    FileJob job(task, tools);
    // The job has been built but not started.
    if (beforeStart)
        QVERIFY(QProcess::execute("/bin/sh", {"-c", link}) == 0);
    const std::optional<FileOutcome> outcome = runJob(job);
    QVERIFY(outcome);

    // Nothing reaches elsewhere, in any row.
    QCOMPARE(entriesOf(elsewhere), QStringList());
    if (reason.isEmpty()) {
        QCOMPARE(outcome->result, FileOutcome::Result::Converted);
        QCOMPARE(contentOf(out + "/A/a.mp3"), QByteArray("converted"));
        return;
    }
    QCOMPARE(outcome->result, FileOutcome::Result::Failed);
    QCOMPARE(FailureText(outcome->failure), QString(reason).replace("%out%", out));
    // Nothing is left in the folder the run made, nor in the one now in its place.
    if (QFileInfo::exists(moved))
        QCOMPARE(entriesOf(moved), QStringList());
    // A link in A's place is not entered; a folder there must be empty.
    if (!QFileInfo(out + "/A").isSymLink())
        QCOMPARE(entriesOf(out + "/A"), QStringList());
}

void ConversionTest::fileJobKeepsAFileThatTookItsName_data()
{
    // What stands at the output path as the job begins ("" for nothing), and what SoX does; %out%
    // stands for the output path. Another run putting its result in place at the same name acts
    // as the scripts do.
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("soxScript");
    QTest::addColumn<bool>("taken");
    const QString writes = QStringLiteral("printf converted > \"$output\"; ");
    // Writes beside the name, then renames over it, as a result being put in place would.
    const QString another =
        QStringLiteral("printf another > '%out%.new' && mv '%out%.new' '%out%'");
    // clang-format off
    QTest::newRow("a file takes the free name") << "" << writes + another << true;
    // A dangling link takes the free name.
    QTest::newRow("a link takes the free name") << "" << writes + "ln -s '%out%.gone' '%out%'" << true;
    // Another file replaces the earlier one that stood there when the job began.
    QTest::newRow("a file replaces the earlier one") << "earlier" << writes + another << true;
    // The earlier file stays as it was and is replaced by the result.
    QTest::newRow("the earlier file stays as it was") << "earlier" << writes << false;
    // Removing the earlier file frees the name, which the result then takes.
    QTest::newRow("the earlier file is removed") << "earlier" << writes + "rm '%out%'" << false;
    // The free name stays free.
    QTest::newRow("the name stays free") << "" << writes << false;
    // clang-format on
}

// A result takes the place of what stood at its name as the job began, never of a file that came
// meanwhile (another run's result of the same name): that file is kept and the job fails.
void ConversionTest::fileJobKeepsAFileThatTookItsName()
{
    QFETCH(QString, earlier);
    QFETCH(QString, soxScript);
    QFETCH(bool, taken);
    QTemporaryDir temp;
    const QString output = temp.filePath(QStringLiteral("out/a.mp3"));
    const DeployedTools tools =
        standInTools(temp.path(), QString(soxScript).replace("%out%", output));
    const QString source = temp.filePath(QStringLiteral("in/a.mp3"));
    writeFile(source, "source");
    QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("out"))));
    // earlier's text is the file's content.
    if (!earlier.isEmpty())
        writeFile(output, earlier.toUtf8());

    FileJob job(taskFor(source, output), tools);
    const std::optional<FileOutcome> outcome = runJob(job);
    QVERIFY(outcome);

    // No hidden partial is left, either way.
    QCOMPARE(entriesOf(temp.filePath(QStringLiteral("out"))).filter(".brindlewave-"),
             QStringList());
    if (!taken) {
        QCOMPARE(outcome->result, FileOutcome::Result::Converted);
        QCOMPARE(contentOf(output), QByteArray("converted"));
        return;
    }
    QCOMPARE(outcome->result, FileOutcome::Result::Failed);
    QCOMPARE(FailureText(outcome->failure),
             "Another file took the name \"" + output +
                 "\" while this one was being converted; that file was kept and the result was "
                 "not saved.");
    // What took the name is still there: the link itself or the other file's content.
    QVERIFY(QFileInfo(output).isSymLink() || contentOf(output) == "another");
}

void ConversionTest::waitReportsHowToolEnded_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("ending");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("diagnostics");
    QTest::newRow("success") << "exit 0" << int(ToolResult::Ending::Exited) << 0 << "";
    QTest::newRow("exit code and message")
        << "echo oops >&2; exit 3" << int(ToolResult::Ending::Exited) << 3 << "oops\n";
    // A crash's code is -1 in the row and is not compared.
    QTest::newRow("crash") << "kill -SEGV $$" << int(ToolResult::Ending::Crashed) << -1 << "";
}

void ConversionTest::waitReportsHowToolEnded()
{
    QFETCH(QString, script);
    QFETCH(int, ending);
    QFETCH(int, code);
    QFETCH(QString, diagnostics);
    ToolRun wait;
    // shellCommand runs the script in a shell.
    wait.start(shellCommand(script));
    const std::optional<ToolResult> result = waitFor(wait);
    QVERIFY(result);
    QCOMPARE(int(result->ending), ending);
    // Only codes of 0 and up are compared.
    if (code >= 0)
        QCOMPARE(result->code, code);
    QCOMPARE(result->diagnostics, diagnostics);
    // Only exit 0 counts as success.
    QCOMPARE(result->succeeded(), script == "exit 0");
    // The run has ended once finished was sent.
    QVERIFY(!wait.isRunning());
}

void ConversionTest::launchFailureLeavesBarAlone()
{
    QTemporaryDir temp;
    const QString notRunnable = temp.filePath(QStringLiteral("sox"));
    // A script without the execute bit.
    writeFile(notRunnable, "#!/bin/sh\n");
    for (const QString& program : {QStringLiteral("/nonexistent/sox"), notRunnable}) {
        for (bool probe : {false, true}) {
            ToolRun wait;
            using Step = FileWait::Step;
            // The bar starts at "before", value 40, of two files.
            ProgressSeen bar(wait, probe ? Step::Probing : Step::Converting,
                             QStringLiteral("before"), 40, 2);
            ToolCommand command;
            command.program = program;
            // The displayed text starts the diagnostics of a start failure.
            command.displayText = QStringLiteral("\"sox\"  \"a.mp3\"");
            wait.start(command);
            const std::optional<ToolResult> result = waitFor(wait);
            QVERIFY(result);
            QCOMPARE(result->ending, ToolResult::Ending::NotStarted);
            // LaunchFailureBase plus a number that differs between a missing program and one that
            // may not run.
            QCOMPARE(result->code,
                     ToolResult::LaunchFailureBase + (program == notRunnable ? 70 : 53));
            // Below 0, apart from any exit code.
            QVERIFY(result->code < 0);
            QVERIFY2(result->diagnostics.startsWith("Could not start \"sox\"  \"a.mp3\": "),
                     qPrintable(result->diagnostics));
            // The bar was not touched by a run that never started.
            QCOMPARE(bar.caption, QStringLiteral("before"));
            QCOMPARE(bar.value, 40.0);
        }
    }
}

void ConversionTest::waitRestoresCaption_data()
{
    QTest::addColumn<bool>("probe");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("during");
    QTest::addColumn<QString>("after"); // empty: idle
    // clang-format off
    QTest::newRow("probe") << true << "Processing: a.mp3" << "Please wait.. 1" << "";
    // A short SoX wait shows the file's caption during and after.
    QTest::newRow("sox") << false << "Processing: a.mp3" << "Processing: a.mp3" << "Processing: a.mp3";
    // With no caption, nothing during or after.
    QTest::newRow("sox without caption") << false << "" << "" << "";
    // clang-format on
}

void ConversionTest::waitRestoresCaption()
{
    QFETCH(bool, probe);
    QFETCH(QString, caption);
    QFETCH(QString, during);
    QFETCH(QString, after);
    ToolRun wait;
    // The bar starts at the row's caption.
    ProgressSeen bar(wait, probe ? FileWait::Step::Probing : FileWait::Step::Converting, caption);
    // The tool waits for a file that the test creates once it has seen the running caption.
    QTemporaryDir temp;
    const QString go = temp.filePath(QStringLiteral("go"));
    const ToolCommand command =
        shellCommand(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.01; done").arg(go));
    wait.start(command);
    // Waits until the running caption shows, before letting the tool end.
    QTRY_COMPARE(bar.caption, during);
    writeFile(go, {});
    const std::optional<ToolResult> result = waitFor(wait);
    QVERIFY(result && result->succeeded());
    // The caption after the wait ends.
    QCOMPARE(bar.caption, after);
}

void ConversionTest::stopEndsTool()
{
    ToolRun wait;
    ProgressSeen bar(wait, FileWait::Step::Probing);
    // exec makes sleep the process itself, so stopping ends it rather than only the shell.
    wait.start(shellCommand(QStringLiteral("exec sleep 60")));
    // The first tick shows the tool is running before stop.
    QTRY_COMPARE(bar.caption, QStringLiteral("Please wait.. 1"));
    wait.stop();
    const std::optional<ToolResult> result = waitFor(wait);
    QVERIFY(result);
    // A stopped run ends as Stopped, not as a crash or exit.
    QCOMPARE(result->ending, ToolResult::Ending::Stopped);
    QVERIFY(!result->succeeded());
}

void ConversionTest::errorOutputGoesToFile()
{
    QTemporaryDir temp;
    const QString capture = temp.filePath(QStringLiteral("out.txt"));
    // Longer than what comes, so the file must be cut, not just overwritten from the start.
    writeFile(capture, "left over from an earlier probe, longer than the new output\n");
    ToolRun wait;
    ProgressSeen bar(wait, FileWait::Step::Probing, QStringLiteral("before"));
    ToolCommand command = shellCommand(QStringLiteral("echo ' Audio: 96 kb/s' >&2; exit 1"));
    // The tool's stderr goes to capture.
    command.errorOutputFile = capture;
    wait.start(command);
    const std::optional<ToolResult> result = waitFor(wait);
    QVERIFY(result);
    QCOMPARE(result->code, 1);
    // Only the new output remains.
    QCOMPARE(contentOf(capture), QByteArray(" Audio: 96 kb/s\n"));
    // The probing wait ended, leaving the bar idle.
    QCOMPARE(bar.caption, QString()); // idle
}

void ConversionTest::probeThatCannotStartReadsNoOldCapture()
{
    QTemporaryDir temp;
    DeployedTools tools;
    tools.folder = temp.path();
    // No file of this name exists.
    tools.ffmpeg = temp.filePath(QStringLiteral("missing-ffmpeg"));
    // An earlier probe's capture lies in the tools folder.
    writeFile(temp.filePath(QStringLiteral("out.txt")),
              "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 96 kb/s\n");
    ScriptedDialogs dialogs;
    BitrateProbe probe(tools);
    connect(&probe, &BitrateProbe::unexpectedFailure, ErrorBoxSink(dialogs));
    QSignalSpy found(&probe, &BitrateProbe::found);

    probe.probeFile(temp.filePath(QStringLiteral("a.mp3")));
    QVERIFY(found.wait(5000));
    // found carries no rate instead of the old capture's 96.
    QCOMPARE(found.first().first().value<std::optional<int>>(), std::nullopt);
    // A tool that cannot start is no unexpected failure.
    QVERIFY(dialogs.errorReports().isEmpty());
}

void ConversionTest::stalePartials_data()
{
    QTest::addColumn<QString>("cleaned"); // "partials" in an output folder, or "captures"
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "file", "link" (to a file) or "folder"
    QTest::addColumn<bool>("stale");   // last modified before the process started
    QTest::addColumn<bool>("locked");  // by a living run (a lock taken here stands for it)
    QTest::addColumn<bool>("removed");
    // clang-format off
    const QString partial = QStringLiteral(".brindlewave-qWeRty.mp3");
    // A capture of a decoding's metadata.
    const QString metadata = QStringLiteral("meta-qWeRty.txt");
    // Older than the process start and unlocked: removed.
    QTest::newRow("left by an earlier run") << "partials" << partial << "file" << true << false << true;
    // Newer than the process start.
    QTest::newRow("being written by this run") << "partials" << partial << "file" << false << false << false;
    // Old but locked by a living run.
    QTest::newRow("old, written by a living run") << "partials" << partial << "file" << true << true << false;
    // Only exact names are removed.
    QTest::newRow("longer name") << "partials" << partial + ".bak" << "file" << true << false << false;
    // The name must be hidden.
    QTest::newRow("not hidden") << "partials" << "brindlewave-abcdef.mp3" << "file" << true << false << false;
    // Six characters are needed.
    QTest::newRow("three characters") << "partials" << ".brindlewave-abc.mp3" << "file" << true << false << false;
    // Only the folder itself is searched, not its sub-folders.
    QTest::newRow("in a sub-folder") << "partials" << "sub/" + partial << "file" << true << false << false;
    // Links are kept.
    QTest::newRow("link") << "partials" << partial << "link" << true << false << false;
    // Folders are kept.
    QTest::newRow("folder") << "partials" << partial << "folder" << true << false << false;
    // A capture name in an output folder is not a partial.
    QTest::newRow("a capture in an output folder") << "partials" << metadata << "file" << true << false << false;
    // A run killed while FFmpeg decoded or described a source leaves its captures behind.
    QTest::newRow("metadata left by an earlier run") << "captures" << metadata << "file" << true << false << true;
    // The probe capture out-AbCdEf.txt.
    QTest::newRow("probe's capture left by an earlier run") << "captures" << "out-AbCdEf.txt" << "file" << true << false << true;
    // Metadata newer than the process start.
    QTest::newRow("metadata being written by this run") << "captures" << metadata << "file" << false << false << false;
    // Old metadata, locked by a living run.
    QTest::newRow("old metadata of a living run") << "captures" << metadata << "file" << true << true << false;
    // A tool beside the captures is not removed.
    QTest::newRow("a tool beside the captures") << "captures" << "ffmpeg" << "file" << true << false << false;
    // The tools' lock is not removed.
    QTest::newRow("the tools' lock") << "captures" << "tools.lock" << "file" << true << false << false;
    // Digits instead of letters in a capture's name.
    QTest::newRow("a capture's name with digits") << "captures" << "meta-123456.txt" << "file" << true << false << false;
    // A link named as a capture is kept.
    QTest::newRow("a link named as a capture") << "captures" << metadata << "link" << true << false << false;
    // A partial among the captures is kept.
    QTest::newRow("a partial among the captures") << "captures" << partial << "file" << true << false << false;
    // clang-format on
}

void ConversionTest::stalePartials()
{
    QFETCH(QString, cleaned);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, stale);
    QFETCH(bool, locked);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    // The process is taken to have started a minute ago.
    const QDateTime processStart = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QString path = dir.filePath(name);
    const QString target = dir.filePath(QStringLiteral("target.mp3"));
    writeFile(target, "audio");
    if (kind == QLatin1String("file"))
        writeFile(path, "partial");
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(target, path));
    else
        QVERIFY(QDir().mkpath(path));
    // Stale: an hour before that start; else half a minute after.
    const QDateTime modified = stale ? processStart.addSecs(-3600) : processStart.addSecs(30);
    setModified(path, modified);
    // The target gets the same time, so a link row is not told apart by its target's age.
    setModified(target, modified);
    QFile owner(path);
    if (locked) {
        QVERIFY(owner.open(QIODevice::ReadWrite));
        // An exclusive flock taken without blocking, held while owner stays open; the locked rows
        // expect the file kept.
        QCOMPARE(::flock(owner.handle(), LOCK_EX | LOCK_NB), 0);
    }

    // Partials are cleaned in output folders, captures in the private folder.
    const int count = cleaned == "partials" ? RemoveStalePartials(dir.path(), processStart)
                                            : RemoveStaleCaptures(dir.path(), processStart);
    QCOMPARE(count, removed ? 1 : 0);
    // exists() follows links, so isSymLink is asked too, to see a link that remains.
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
    // A link stays a link; nothing replaced it.
    QCOMPARE(kind == QLatin1String("link"), QFileInfo(path).isSymLink());
    // The target is never removed or changed.
    QCOMPARE(contentOf(target), QByteArray("audio"));
}

void ConversionTest::processStartTime()
{
    // ProcessStartTime reads when this process began.
    const QDateTime start = ProcessStartTime();
    QVERIFY(start.isValid());
    // At or before programRunning, taken during static start-up, and less than a minute before it.
    QVERIFY2(start <= programRunning && start.secsTo(programRunning) < 60,
             qPrintable(start.toString(Qt::ISODateWithMs) + " / " +
                        programRunning.toString(Qt::ISODateWithMs)));
}

QTEST_MAIN(ConversionTest)
#include "tst_conversion.moc"
