// The command line: converting without a window (the built program, started with no display),
// reading the stored choices without a window, and telling console starts from window starts.

#include "cli/CommandLineRequest.h"
#include "cli/ConsoleDialogs.h"
#include "cli/ConsoleOutput.h"
#include "dialogs/ErrorBox.h"
#include "dialogs/RunReport.h"
#include "engine/choices/SettingsStore.h"
#include "engine/choices/StoredChoices.h"
#include "engine/platform/ApplicationTitle.h"
#include "engine/platform/Paths.h"
#include "support/AudioFixtures.h"
#include "support/ConversionFixtures.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The outcome of one run as World::run collects it. A default value (exit code -1, both texts
// empty) stands for a run that did not end normally within the wait, so a test that compares the
// exit code with 0, 1 or 2 fails then instead of reading texts that were never gathered.
struct Finished {
    int exitCode = -1;
    QString output; // standard output
    QString errors; // standard error
};

// One test's world: isolated settings, and a work folder that is the program's working folder,
// with TEMP and the runtime folder inside it.
struct World {
    // The isolated settings whose configFolder() becomes XDG_CONFIG_HOME for the started program,
    // so the pairs written with store() are the stored choices that program reads.
    IsolatedSettings settings;
    // Removed with all it holds when the World goes away; every relative name in a test's
    // arguments resolves inside it, because it is also the program's working folder.
    QTemporaryDir work;

    // Makes tmp and run before any start, because start() points TEMP and XDG_RUNTIME_DIR at them
    // and the program expects both to be there.
    World()
    {
        QDir().mkpath(path(QStringLiteral("tmp")));
        QDir().mkpath(path(QStringLiteral("run")));
        // Owner-only access (0700) on the runtime folder: Qt warns on standard error about a
        // runtime folder with other permissions, and several tests compare standard error exactly,
        // so such a warning would fail them.
        QFile::setPermissions(path(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                               QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner);
    }

    // Joins a relative name onto the work folder without making anything, e.g. path("in/a.mp3")
    // for a file that makeMp3 then writes.
    QString path(const QString& relative) const { return work.filePath(relative); }

    // Makes the folder with every missing parent (mkpath also succeeds when it is already there)
    // and returns its absolute path; folder("in/sub") makes both in and in/sub.
    QString folder(const QString& relative) const
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }

    // The program as a user starts it in a terminal without any display; or, with a shell
    // script as arguments, the shell that starts it as "$0" (for names only a shell spells).
    void start(QProcess& program, const QStringList& arguments,
               const QString& executable = BuiltProgramFolder() +
                                           QStringLiteral("/brindlewave")) const
    {
        // Starts from the test's own environment and takes away every way to a display, including
        // a QT_QPA_PLATFORM the test itself may run with, so the program sees what a terminal
        // without any display gives it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        // Settings, runtime folder and temporary folder all lie inside this World, so runs in
        // different tests never share stored choices or unpacked tools.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.configFolder());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        environment.insert(QStringLiteral("TEMP"), path(QStringLiteral("tmp")));
        program.setProcessEnvironment(environment);
        // Relative names given as arguments, such as "in/sub" or "out", are found here, and the
        // program's lines name files relative to here, as the expected texts show.
        program.setWorkingDirectory(work.path());
        // Standard input reads as empty at once, so the program can never wait for an answer typed
        // on a terminal.
        program.setStandardInputFile(QProcess::nullDevice());
        // Starting is asynchronous: run() waits, while the signal tests poll the running process.
        // With /bin/sh as executable, the arguments "-c", script, program make the program's path
        // the script's "$0".
        program.start(executable, arguments);
    }

    // Starts the program and collects both streams once it has ended; the wait is up to 30 s.
    Finished run(const QStringList& arguments,
                 const QString& executable = BuiltProgramFolder() +
                                             QStringLiteral("/brindlewave")) const
    {
        QProcess program;
        start(program, arguments, executable);
        // A run that times out or ends by a signal yields the default Finished; on a timeout the
        // QProcess still running is killed as it goes out of scope.
        if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit)
            return {};
        // Both streams are decoded with the local 8-bit codec, as the program's bytes are written
        // for the terminal; they are read only at the end, so neither is cut short.
        return {program.exitCode(), QString::fromLocal8Bit(program.readAllStandardOutput()),
                QString::fromLocal8Bit(program.readAllStandardError())};
    }
};

// Entries made by their bytes (names that are no UTF-8, which Qt cannot name nor remove), removed
// again last made first, however the test ends.
class RawEntries {
public:
    // Removes entries in reverse order, so a link made inside a made folder goes before that
    // folder. unlink fails on a folder, and only then is rmdir tried; failures are ignored, and
    // paths whose making failed are tried as well.
    ~RawEntries()
    {
        for (auto entry = m_made.crbegin(); entry != m_made.crend(); ++entry)
            if (::unlink(entry->constData()) != 0)
                ::rmdir(entry->constData());
    }
    // Records the path before making it, so that the destructor tries to remove it whatever
    // happens; the link's own name is taken as raw bytes, while its target is a QString encoded
    // with QFile::encodeName. True when symlink succeeds.
    bool link(const QString& target, const QByteArray& path)
    {
        m_made.append(path);
        return ::symlink(QFile::encodeName(target).constData(), path.constData()) == 0;
    }
    // Makes one folder by its raw bytes with mode 0755 (less the umask), recorded first like
    // link(); true on success.
    bool folder(const QByteArray& path)
    {
        m_made.append(path);
        return ::mkdir(path.constData(), 0755) == 0;
    }

private:
    // The raw paths in the order they were made, which the destructor walks backwards.
    QList<QByteArray> m_made;
};

// Splits on newlines and drops empty parts, so the final newline and blank lines count for
// nothing; a lone "\r" stays inside its line.
QStringList linesOf(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The processes whose parent is pid, from /proc.
QList<pid_t> childrenOf(pid_t pid)
{
    // Scans every folder of /proc; folders without a readable stat file are skipped, and only
    // direct children are found, not their children.
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        // Cuts after the last ")" and the blank behind it, so fields[0] is the state and fields[1]
        // the parent's id: "42 (so x) S 17 ..." gives "S", "17", ... whatever blanks the name
        // holds.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == pid)
            children.append(pid_t(entry.toInt()));
    }
    return children;
}

bool running(pid_t pid)
{
    // A process has its /proc folder for as long as it exists, an unreaped one included, so this
    // turns false only once it is fully gone.
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The processor cores this test (and so the program it starts) may run on.
int usableCores()
{
    // The affinity mask of the calling thread (pid 0); the started program inherits it. Should the
    // call fail, one core is counted; storedChoices compares a stored Jobs=0 against this number.
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Hidden entries are the unfinished results of a run.
QStringList hiddenEntriesOf(const QString& folder)
{
    // Keeps the names that begin with a dot, e.g. a temporary result that SoX is still writing;
    // the signal tests wait on their count to know conversion has begun.
    return entriesOf(folder).filter(QRegularExpression(QStringLiteral("^\\.")));
}

} // namespace

// Qt Test runs these private slots in the order declared: the first group calls the parsing and
// choice functions inside this process, the second starts the built program through a World.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void consoleOrWindow_data();
    void consoleOrWindow();
    void windowNames();
    void storedChoices_data();
    void storedChoices();
    void optionsOverStoredChoices_data();
    void optionsOverStoredChoices();
    void storedLibraryChoices_data();
    void storedLibraryChoices();
    void progressLineStaysBelowTheLines();
    void messagesBecomeLines_data();
    void messagesBecomeLines();
    void onOffOptions_data();
    void onOffOptions();

    void helpAndVersion_data();
    void helpAndVersion();
    void manualPageNamesEveryOption();
    void usageErrors_data();
    void usageErrors();
    void convertsNamedFilesAndFolders();
    void failedFileIsReported();
    void undeployableToolsAreReported();
    void rateTheMp3CannotHaveIsTold();
    void folderAddsItsAudioFiles_data();
    void folderAddsItsAudioFiles();
    void keptFoldersAreSkippedTheSecondTime();
    void savedPausesComeBeforeTheCount();
    void secondRunLeavesResultsAlone_data();
    void secondRunLeavesResultsAlone();
    void resultsAreMadeAgainUnderTheirNames_data();
    void resultsAreMadeAgainUnderTheirNames();
    void oddNamesAreConvertedOrReported();
    void undecodableNameGivenDirectly();
    void sourcesThatAreNoRegularFiles_data();
    void sourcesThatAreNoRegularFiles();
    void leftOutOptionsTakeStoredChoices();
    void signalStopsTheRun_data();
    void signalStopsTheRun();
    void ignoredHangUpLeavesTheRunGoing();
    void unremovablePartialIsNamed();
    void storedKeepPitchCanBeTurnedOff();
    void closedStandardErrorDoesNotEndTheRun();

private:
    // Holds the long source made once in initTestCase; tests copy it into their own World, so it
    // stays the reference against which signalStopsTheRun checks that sources were not touched.
    QTemporaryDir m_fixtures;
    QString m_long; // a source that takes SoX a few seconds to convert at a low speed
};

// Runs before every other slot: a missing program would otherwise turn each later run into a
// default Finished with exit code -1.
void TestCli::initTestCase()
{
    QVERIFY(QFileInfo(BuiltProgramFolder() + QStringLiteral("/brindlewave")).isExecutable());
    m_long = m_fixtures.filePath(QStringLiteral("long.mp3"));
    QVERIFY(makeMp3(m_long, 60, 32));
}

// The rows show the rule: a window start has only names, or Qt's own options such as -platform;
// any other option before "--", known or not, asks for the console, even after a name.
void TestCli::consoleOrWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("console");
    QTest::newRow("no arguments") << QStringList{} << false;
    QTest::newRow("names") << QStringList{"a.mp3", "Music"} << false;
    QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen", "a.mp3"} << false;
    QTest::newRow("--convert") << QStringList{"--convert", "a.mp3"} << true;
    QTest::newRow("option after a name") << QStringList{"a.mp3", "--convert"} << true;
    QTest::newRow("an option of --convert alone") << QStringList{"--speed", "50"} << true;
    QTest::newRow("unknown long option") << QStringList{"--fast"} << true;
    QTest::newRow("-h") << QStringList{"-h"} << true;
    QTest::newRow("-v") << QStringList{"-v"} << true;
    // After "--" everything is a name, so "--convert" and "-h" there do not ask for the console.
    QTest::newRow("names after --") << QStringList{"--", "--convert", "-h"} << false;
}

void TestCli::consoleOrWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, console);
    // WantsConsole takes the whole argument list with the program's name first, as main receives
    // it, so the test puts one in front.
    QCOMPARE(WantsConsole(QStringList{"brindlewave"} + arguments), console);
}

// Relative names are made absolute against the current folder of this process; the first "--" ends
// the options, so "-d.mp3" and the second "--" after it are names.
void TestCli::windowNames()
{
    const QString here = QDir::currentPath();
    const WindowRequest names =
        ParseWindowRequest({"brindlewave", "a b.mp3", "/m/c.mp3", "--", "-d.mp3", "--"});
    QCOMPARE(names.refusal, QString());
    QCOMPARE(names.paths,
             QStringList({here + "/a b.mp3", "/m/c.mp3", here + "/-d.mp3", here + "/--"}));

    // One unknown option refuses the whole request, and the refusal quotes the option.
    const WindowRequest refused = ParseWindowRequest({"brindlewave", "a.mp3", "-x"});
    QVERIFY2(refused.refusal.contains("\"-x\""), qPrintable(refused.refusal));

    // An empty name names nothing, never the working folder; "." names it.
    const WindowRequest empty = ParseWindowRequest({"brindlewave", "", "a.mp3", "--", "", "."});
    // Both empty names, the one before "--" and the one after it, are dropped from the paths.
    QCOMPARE(empty.paths, QStringList({here + "/a.mp3", here + "/."}));
    // Each empty name gives its own skipped message, so two empty names give two equal messages.
    QCOMPARE(empty.skipped,
             QStringList({"an empty name was skipped", "an empty name was skipped"}));
}

void TestCli::storedChoices_data()
{
    // Each pair is a key and a value as the window stores them, split at the first "=".
    QTest::addColumn<QStringList>("stored"); // key=value
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("toFolder");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("folder"); // empty: the desktop folder
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<int>("jobs"); // 0: one per core

    // The first entry of the bit-rate list, stored as its text; the check turns the read number
    // back into text with BitRateEntry, so this row works whatever that first entry is.
    const QString same = BitRateEntries().first();
    // The defaults when nothing is stored: 100 %, 128 kbps, into the desktop folder, pitch not
    // kept, one job per usable core.
    QTest::newRow("nothing stored")
        << QStringList{} << 100 << "128 kbps" << true << false << "" << false << 0;
    QTest::newRow("every choice stored")
        << QStringList{"Speed=57",     "kbps=" + same,          "Option1=False",
                       "Option2=True", "Output Folder=/m/out/", "KeepPitch=True",
                       "Jobs=3"}
        << 57 << same << false << true << "/m/out/" << true << 3;
    // No value is half read: each unreadable one falls back to the same default as when nothing is
    // stored.
    QTest::newRow("values that cannot be read")
        << QStringList{"Speed=fast", "kbps=999 kbps", "Option1=maybe",
                       "Option2=x",  "KeepPitch=yes", "Jobs=many"}
        << 100 << "128 kbps" << true << false << "" << false << 0;
    QTest::newRow("speed beyond the slider")
        << QStringList{"Speed=201"} << 100 << "128 kbps" << true << false << "" << false << 0;
    // 0 is kept when read; only a console run refuses it, as the "stored speed 0" row of
    // usageErrors shows.
    QTest::newRow("speed 0, which the slider takes")
        << QStringList{"Speed=0"} << 0 << "128 kbps" << true << false << "" << false << 0;
    // Option1 and Option2 are the two save options; when both are true the second, beside the
    // source, is the one read.
    QTest::newRow("both save options, the second wins")
        << QStringList{"Option1=True", "Option2=True"} << 100 << "128 kbps" << false << true << ""
        << false << 0;
    // Neither save option leaves the location at neither value; a console run then refuses to
    // start, as the "no stored save option" row of usageErrors shows.
    QTest::newRow("neither save option") << QStringList{"Option1=0", "Option2=0"} << 100
                                         << "128 kbps" << false << false << "" << false << 0;
    // Jobs are read within 0 to 64; 64 is kept, while 65 falls back to 0, which the check turns
    // into the number of usable cores.
    QTest::newRow("the most jobs")
        << QStringList{"Jobs=64"} << 100 << "128 kbps" << true << false << "" << false << 64;
    QTest::newRow("jobs 0") << QStringList{"Jobs=0"} << 100 << "128 kbps" << true << false << ""
                            << false << 0;
    QTest::newRow("jobs beyond the most")
        << QStringList{"Jobs=65"} << 100 << "128 kbps" << true << false << "" << false << 0;
}

void TestCli::storedChoices()
{
    QFETCH(QStringList, stored);
    QFETCH(int, speed);
    QFETCH(QString, rate);
    QFETCH(bool, toFolder);
    QFETCH(bool, beside);
    QFETCH(QString, folder);
    QFETCH(bool, keepPitch);
    QFETCH(int, jobs);
    IsolatedSettings isolated;
    // section(0, 0) takes the text before the first "=" and section(1) all after it, so "Output
    // Folder=/m/out/" keeps its value and "SkipConverted=" stores an empty one.
    for (const QString& pair : stored)
        isolated.store(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));

    // Made after the pairs are written, so the store reads them from the isolated settings.
    SettingsStore store;
    const ConversionChoices choices = ChoiceSettings(store).read().choices();
    QCOMPARE(choices.speedPercent, speed);
    QCOMPARE(BitRateEntry(choices.kbps), rate);
    QCOMPARE(choices.saveLocation == SaveLocation::ToFolder, toFolder);
    QCOMPARE(choices.saveLocation == SaveLocation::BesideSource, beside);
    // An empty expected folder stands for the isolated desktop folder with a trailing "/".
    QCOMPARE(choices.outputFolder, folder.isEmpty() ? isolated.desktopFolder() + "/" : folder);
    QCOMPARE(choices.keepPitch, keepPitch);
    // A 0 in the data stands for usableCores().
    QCOMPARE(choices.jobs, jobs ? jobs : usableCores());
}

void TestCli::optionsOverStoredChoices_data()
{
    // Stored: 57 %, 64 kbps, into /m/out/, the pitch kept, 3 jobs.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("location"); // folder or beside
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<int>("jobs");
    // One case per line.
    // clang-format off
    QTest::newRow("none") << QStringList{} << 57 << "64 kbps" << "folder" << "/m/out/" << true << 3;
    // Every row changes one choice against the stored values set in the test body: 57 %, 64 kbps,
    // /m/out/, pitch kept, 3 jobs; a row's other columns repeat those values.
    QTest::newRow("speed") << QStringList{"--speed", "150"} << 150 << "64 kbps" << "folder" << "/m/out/" << true << 3;
    QTest::newRow("a fixed rate") << QStringList{"--bitrate", "320"} << 57 << "320 kbps" << "folder" << "/m/out/" << true << 3;
    // "08" is read as the decimal 8, not as an octal number.
    QTest::newRow("a rate with a leading zero") << QStringList{"--bitrate", "08"} << 57 << "8 kbps" << "folder" << "/m/out/" << true << 3;
    // "SAME" is taken whatever its case and becomes the entry of each source's own rate.
    QTest::newRow("each source's own rate") << QStringList{"--bitrate", "SAME"} << 57 << "Same bit rate as input file" << "folder" << "/m/out/" << true << 3;
    // The folder is taken as given, without the trailing "/" the stored value has.
    QTest::newRow("output") << QStringList{"--output", "/x"} << 57 << "64 kbps" << "folder" << "/x" << true << 3;
    QTest::newRow("beside") << QStringList{"--beside"} << 57 << "64 kbps" << "beside" << "/m/out/" << true << 3;
    QTest::newRow("pitch off") << QStringList{"--no-keep-pitch"} << 57 << "64 kbps" << "folder" << "/m/out/" << false << 3;
    QTest::newRow("jobs") << QStringList{"--jobs", "1"} << 57 << "64 kbps" << "folder" << "/m/out/" << true << 1;
    // clang-format on
}

// Each option given replaces its stored choice, as a number and not as a list entry's text; the
// others stay as stored.
void TestCli::optionsOverStoredChoices()
{
    QFETCH(QStringList, options);
    QFETCH(int, speed);
    QFETCH(QString, rate);
    QFETCH(QString, location);
    QFETCH(QString, folder);
    QFETCH(bool, keepPitch);
    QFETCH(int, jobs);
    // The options come between --convert and the name "a", which a console request needs to be
    // accepted.
    const ConsoleRequest request =
        ParseConsoleRequest(QStringList{"brindlewave", "--convert"} + options + QStringList{"a"});
    // No text means the request was neither refused nor a request for help or version.
    QCOMPARE(request.text, QString());
    // The save location is left at its default value; the rows expect ToFolder unless --beside is
    // given.
    ConversionChoices stored;
    stored.speedPercent = 57;
    stored.kbps = 64;
    stored.outputFolder = QStringLiteral("/m/out/");
    stored.keepPitch = true;
    stored.jobs = 3;

    // The overrides hold only what the command line gave; WithOverrides lays them over the stored
    // choices.
    const ConversionChoices choices = WithOverrides(stored, request.overrides);
    QCOMPARE(choices.speedPercent, speed);
    // The expected entry text is turned into its number, as the request carries numbers and not
    // the list's text.
    QCOMPARE(choices.kbps, BitRateOfEntry(rate).value());
    QCOMPARE(choices.saveLocation,
             location == "beside" ? SaveLocation::BesideSource : SaveLocation::ToFolder);
    QCOMPARE(choices.outputFolder, folder);
    QCOMPARE(choices.keepPitch, keepPitch);
    QCOMPARE(choices.jobs, jobs);
}

void TestCli::storedLibraryChoices_data()
{
    QTest::addColumn<QStringList>("stored"); // key=value
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("keepFolders");
    QTest::addColumn<bool>("skipConverted");
    // KeepFolders and SkipConverted are stored by the window as well; "1" reads as true, while
    // "maybe" and an empty value read as false.
    QTest::newRow("nothing stored") << QStringList{} << QStringList{} << false << false;
    QTest::newRow("both stored") << QStringList{"KeepFolders=True", "SkipConverted=1"}
                                 << QStringList{} << true << true;
    QTest::newRow("values that cannot be read")
        << QStringList{"KeepFolders=maybe", "SkipConverted="} << QStringList{} << false << false;
    // Options given replace stored false values.
    QTest::newRow("given on the command line")
        << QStringList{"KeepFolders=False", "SkipConverted=False"}
        << QStringList{"--keep-folders", "--skip-converted"} << true << true;
    // An unrelated option leaves both stored values as they are.
    QTest::newRow("stored and not given") << QStringList{"KeepFolders=True", "SkipConverted=True"}
                                          << QStringList{"--keep-pitch"} << true << true;
}

void TestCli::storedLibraryChoices()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, options);
    QFETCH(bool, keepFolders);
    QFETCH(bool, skipConverted);
    IsolatedSettings isolated;
    for (const QString& pair : stored)
        isolated.store(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    // Parsed after the pairs are written; parsing alone must already accept the request as a
    // conversion.
    const ConsoleRequest request =
        ParseConsoleRequest(QStringList{"brindlewave", "--convert"} + options + QStringList{"a"});
    QCOMPARE(request.action, ConsoleRequest::Action::Convert);

    SettingsStore store;
    // Read from the stored settings first, then the options laid over them.
    const ConversionChoices choices =
        WithOverrides(ChoiceSettings(store).read().choices(), request.overrides);
    QCOMPARE(choices.keepFolders, keepFolders);
    QCOMPARE(choices.skipConverted, skipConverted);
}

void TestCli::progressLineStaysBelowTheLines()
{
    // A carriage return and an erase to the end of the line: the terminal output sends it before
    // anything that replaces what the line shows.
    const QString erase = QStringLiteral("\r\x1b[K");
    QBuffer terminal;
    terminal.open(QIODevice::WriteOnly);
    // As a terminal: the progress line is drawn and kept below the printed lines.
    ConsoleOutput onTerminal(terminal, true);
    // ProgressBarText(done, total, width): with width 4, 0 of 2 gives "[    ] 0/2" and 1 of 2
    // gives "[==  ] 1/2".
    onTerminal.progress(ProgressBarText(0, 2, 4));
    onTerminal.line(QStringLiteral("[1/2] a.mp3"));
    onTerminal.progress(ProgressBarText(1, 2, 4));
    onTerminal.endProgress();
    onTerminal.line(QStringLiteral("done\r\nreally"));
    // Traced: the first bar is erased before the line, which ends with "\n" and is followed by the
    // bar drawn again; the next bar replaces it; endProgress only erases, so the last line follows
    // without an erase, its "\r\n" printed as "\n".
    QCOMPARE(QString::fromLocal8Bit(terminal.data()), erase + "[    ] 0/2" + erase +
                                                          "[1/2] a.mp3\n[    ] 0/2" + erase +
                                                          "[==  ] 1/2" + erase + "done\nreally\n");

    QBuffer file;
    file.open(QIODevice::WriteOnly);
    // Not a terminal: bars print nothing and endProgress adds nothing, so a file gets the lines
    // alone.
    ConsoleOutput intoFile(file, false);
    // The two-argument form, without a width.
    intoFile.progress(ProgressBarText(0, 2));
    intoFile.line(QStringLiteral("[1/2] a.mp3"));
    intoFile.endProgress();
    QCOMPARE(file.data(), QByteArray("[1/2] a.mp3\n"));
}

void TestCli::messagesBecomeLines_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");
    // clang-format off
    const QString location = ErrorReport::locationText(ReportingPlace::StartConverting);
    // Printed as "title: reason", on one line when the reason has one.
    QTest::newRow("error box") << "Application Error"
                               << ErrorReport::text("Type mismatch", location, 134)
                               << "Application Error: Type mismatch\n";
    // A reason over two lines keeps its break, with "\r\n" made "\n".
    QTest::newRow("error box, a reason of two lines") << "Application Error"
                               << ErrorReport::text("Cannot write \"/t/sox\":\r\nDisk full", location, 110)
                               << "Application Error: Cannot write \"/t/sox\":\nDisk full\n";
    // With an empty title only the text is printed; each lone "\r" becomes a line break, so "\r\r"
    // leaves an empty line in between.
    QTest::newRow("carriage returns alone") << "" << "first\r\rsecond\rthird" << "first\n\nsecond\nthird\n";
    // A box titled with the program's own title prints its text without the title.
    QTest::newRow("titled by the program") << ApplicationTitle() << "Done." << "Done.\n";
    // clang-format on
}

// A message box's text is printed as whole lines: nothing on a terminal overwrites the start of a
// line. An error box gives its reason alone: neither the location it names for support nor the
// request for a screenshot of a box that is not there.
void TestCli::messagesBecomeLines()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, printed);
    QBuffer terminal;
    terminal.open(QIODevice::WriteOnly);
    ConsoleOutput output(terminal, true);
    // The icon and the last argument do not show in the printed text; all rows pass the same ones.
    ConsoleDialogs(output).message(title, text, Dialogs::Icon::Warning, QString());
    QCOMPARE(QString::fromLocal8Bit(terminal.data()), printed);
}

void TestCli::onOffOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("keepPitch");
    // "stored" is what the choice holds before the options are laid over it; "keepPitch" the value
    // expected after.
    QTest::newRow("neither, stored on") << QStringList{} << true << true;
    QTest::newRow("neither, stored off") << QStringList{} << false << false;
    QTest::newRow("on over stored off") << QStringList{"--keep-pitch"} << false << true;
    QTest::newRow("off over stored on") << QStringList{"--no-keep-pitch"} << true << false;
    QTest::newRow("on, then off") << QStringList{"--keep-pitch", "--no-keep-pitch"} << false
                                  << false;
    QTest::newRow("off, then on") << QStringList{"--no-keep-pitch", "--keep-pitch"} << true << true;
    QTest::newRow("repeated, the last off")
        << QStringList{"--no-keep-pitch", "--keep-pitch", "--no-keep-pitch"} << true << false;
    // An on/off option after a name still counts.
    QTest::newRow("after a name") << QStringList{"a.mp3", "--no-keep-pitch"} << true << false;
    QTest::newRow("shorter pauses on over stored off")
        << QStringList{"--shorten-pauses"} << false << true;
    QTest::newRow("shorter pauses off over stored on")
        << QStringList{"--no-shorten-pauses"} << true << false;
}

// Each on/off option has its --no- form, so that a stored choice can be undone; the last given
// wins, as with most command-line programs.
void TestCli::onOffOptions()
{
    QFETCH(QStringList, options);
    QFETCH(bool, stored);
    QFETCH(bool, keepPitch);
    const ConsoleRequest request =
        ParseConsoleRequest(QStringList{"brindlewave", "--convert", "b.mp3"} + options);
    QCOMPARE(request.text, QString());
    QCOMPARE(request.action, ConsoleRequest::Action::Convert);
    // The name is kept as given, whatever options follow it.
    QCOMPARE(request.names.first(), QStringLiteral("b.mp3"));
    // The pitch rows stand for every on/off option; the shorter-pauses rows check their own.
    const bool pauses = options.join(' ').contains("shorten-pauses");
    ConversionChoices choices;
    (pauses ? choices.shortenPauses : choices.keepPitch) = stored;
    const ConversionChoices overridden = WithOverrides(choices, request.overrides);
    QCOMPARE(pauses ? overridden.shortenPauses : overridden.keepPitch, keepPitch);
}

void TestCli::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("--help") << "--help" << "Usage: brindlewave [options] FILE|FOLDER...";
    // -h is checked for an option name rather than the usage line, so it must print the whole help
    // as --help does.
    QTest::newRow("-h") << "-h" << "--keep-pitch";
    // The version is taken from the build tree's CMake cache, the value the program is built with.
    const QString version = CMakeCacheValue(BuildTree(), QStringLiteral("CMAKE_PROJECT_VERSION"));
    QTest::newRow("--version") << "--version" << "Brindlewave " + version + "\n";
    // clang-format on
}

void TestCli::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    World world;
    // A help or version run still goes through World, without a display and with empty settings.
    const Finished finished = world.run({option});
    QCOMPARE(finished.exitCode, 0);
    QVERIFY2(finished.output.contains(expected), qPrintable(finished.output));
    // Help and version go to standard output; standard error stays empty, which also needs the
    // runtime folder's permissions set in World.
    QCOMPARE(finished.errors, QString());
}

void TestCli::manualPageNamesEveryOption()
{
    World world;
    const Finished help = world.run({"--help"});
    // The manual page is read from the source tree found through the build's CMake cache.
    QFile manual(CMakeCacheValue(BuildTree(), QStringLiteral("Brindlewave_SOURCE_DIR")) +
                 QStringLiteral("/resources/brindlewave.1"));
    QVERIFY2(manual.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(manual.fileName()));
    const QString page = QString::fromUtf8(manual.readAll());
    // The lookbehind rejects a match that follows a letter, digit, "_" or "-", so
    // "--no-keep-pitch" is taken whole and not also as "-keep-pitch"; single-dash options such as
    // "-h" are taken too.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    QStringList options;
    for (const QRegularExpressionMatch& match : option.globalMatch(help.output))
        options.append(match.captured());
    // Guards against an empty or failed help run, which would find no option and pass the loop
    // with nothing checked.
    QVERIFY(options.contains(QStringLiteral("--convert")));
    for (const QString& name : options) {
        QString written = name;
        // The page writes each "-" as "\-", so "--keep-pitch" is looked for as "\-\-keep\-pitch".
        written.replace(QLatin1Char('-'), QStringLiteral("\\-"));
        QVERIFY2(page.contains(written), qPrintable(name));
    }
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("stored"); // key=value
    // The message is matched as a prefix; rows of several messages spell the program-name prefix
    // of each later line, as the test adds it only to the first.
    QTest::addColumn<QString>("message");    // how standard error begins; <work>: the work folder

    const QStringList none;
    QTest::newRow("unknown option")
        << QStringList{"--convert", "--fast", "a.mp3"} << none << "Unknown option 'fast'.";
    // The speed option takes 1 to 200; 0, 500 and a word are refused alike, each quoted.
    QTest::newRow("speed 0") << QStringList{"--convert", "--speed", "0", "a.mp3"} << none
                             << "--speed takes a whole number of percent from 1 to 200, not \"0\".";
    QTest::newRow("speed 500")
        << QStringList{"--convert", "--speed", "500", "a.mp3"} << none
        << "--speed takes a whole number of percent from 1 to 200, not \"500\".";
    QTest::newRow("speed abc")
        << QStringList{"--convert", "--speed", "abc", "a.mp3"} << none
        << "--speed takes a whole number of percent from 1 to 200, not \"abc\".";
    // An option at the end with its value missing.
    QTest::newRow("speed without a value")
        << QStringList{"--convert", "a.mp3", "--speed"} << none << "Missing value after '--speed'.";
    QTest::newRow("bit rate 999")
        << QStringList{"--convert", "--bitrate", "999", "a.mp3"} << none
        << "--bitrate takes 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224, "
           "256 or 320 (kbit/s) or \"same\", not \"999\".";
    QTest::newRow("format wav")
        << QStringList{"--convert", "--format", "wav", "a.mp3"} << none
        << "--format takes mp3, m4b or opus, not \"wav\".";
    QTest::newRow("jobs 65") << QStringList{"--convert", "--jobs", "65", "a.mp3"} << none
                             << "--jobs takes a whole number from 1 to 64, not \"65\".";
    QTest::newRow("jobs 0") << QStringList{"--convert", "--jobs", "0", "a.mp3"} << none
                            << "--jobs takes a whole number from 1 to 64, not \"0\".";
    // Loudness takes a whole number from -30 to -10, written with "=" so that the minus is not
    // read as an option; "-9.5" is refused for its fraction.
    QTest::newRow("loudness -40")
        << QStringList{"--convert", "--loudness=-40", "a.mp3"} << none
        << "--loudness takes a number of LUFS from -30 to -10 (as --loudness=-16) or "
           "\"unchanged\", not \"-40\".";
    QTest::newRow("loudness -9.5")
        << QStringList{"--convert", "--loudness=-9.5", "a.mp3"} << none
        << "--loudness takes a number of LUFS from -30 to -10 (as --loudness=-16) or "
           "\"unchanged\", not \"-9.5\".";
    QTest::newRow("loudness loud")
        << QStringList{"--convert", "--loudness", "loud", "a.mp3"} << none
        << "--loudness takes a number of LUFS from -30 to -10 (as "
           "--loudness=-16) or \"unchanged\", not \"loud\".";
    // Keeping the pitch at 5 % is refused whether the pitch comes from the command line, from the
    // stored choices or from the last of two options.
    QTest::newRow("keep pitch at speed 5")
        << QStringList{"--convert", "--keep-pitch", "--speed", "5", "--beside", "a.mp3"} << none
        << "The pitch cannot be kept below 10 %; give a higher --speed.";
    QTest::newRow("stored keep pitch at speed 5")
        << QStringList{"--convert", "--speed", "5", "--beside", "a.mp3"}
        << QStringList{"KeepPitch=True"}
        << "The pitch cannot be kept below 10 %; give a higher --speed.";
    QTest::newRow("keep pitch turned off, then on again")
        << QStringList{"--convert", "--no-keep-pitch", "--keep-pitch", "--speed", "5", "a.mp3"}
        << none << "The pitch cannot be kept below 10 %; give a higher --speed.";
    QTest::newRow("a value after an on/off option")
        << QStringList{"--convert", "--keep-pitch=no", "a.mp3"} << none
        << "Unexpected value after '--keep-pitch'.";
    QTest::newRow("output and beside")
        << QStringList{"--convert", "--output", "out", "--beside", "a.mp3"} << none
        << "--output and --beside cannot be used together.";
    // A relative output folder is resolved against the working folder and quoted whole, so
    // "<work>" is replaced with the work folder's path.
    QTest::newRow("output folder that does not exist")
        << QStringList{"--convert", "--output", "gone", "a.mp3"} << none
        << "The output folder \"<work>/gone\" does not exist.";
    // a.mp3 is the file the test writes, so it names something that exists but is no folder.
    QTest::newRow("output folder that is a file")
        << QStringList{"--convert", "--output", "a.mp3", "a.mp3"} << none
        << "The output folder \"<work>/a.mp3\" is not a folder.";
    QTest::newRow("no names") << QStringList{"--convert", "--beside"} << none
                              << "No files or folders to convert are named.";
    // When every name is skipped the run stops with exit code 2, after one line per skipped name.
    QTest::newRow("only names that do not exist")
        << QStringList{"--convert", "--beside", "gone.mp3", "gone/"} << none
        << "skipped \"gone.mp3\": no such file or folder.\n"
           "brindlewave: skipped \"gone/\": no such file or folder.\n"
           "brindlewave: No files to convert.";
    // An empty name is skipped with its own message, whatever save option is given.
    QTest::newRow("only an empty name, beside")
        << QStringList{"--convert", "--beside", "--", ""} << none
        << "an empty name was skipped.\nbrindlewave: No files to convert.";
    QTest::newRow("only an empty name, to a folder")
        << QStringList{"--convert", "--output", "empty", ""} << none
        << "an empty name was skipped.\nbrindlewave: No files to convert.";
    // Blanks and a tab are names, not empty ones, and are looked for as such.
    QTest::newRow("a name of blanks") << QStringList{"--convert", "--beside", " ", "\t"} << none
                                      << "skipped \" \": no such file or folder.\n"
                                         "brindlewave: skipped \"\t\": no such file or folder.\n"
                                         "brindlewave: No files to convert.";
    // "empty" is the folder the test makes without files.
    QTest::newRow("a folder without files") << QStringList{"--convert", "--beside", "empty"} << none
                                            << "No files to convert: the named folders hold none.";
    // Options that only a conversion takes are refused without --convert, the --no- forms too.
    QTest::newRow("an option of --convert alone")
        << QStringList{"--speed", "50", "a.mp3"} << none << "--speed works only with --convert.";
    QTest::newRow("an off option alone") << QStringList{"--no-keep-pitch", "a.mp3"} << none
                                         << "--no-keep-pitch works only with --convert.";
    // The stored output folder is checked only when neither --output nor --beside is given.
    QTest::newRow("stored output folder that does not exist")
        << QStringList{"--convert", "a.mp3"} << QStringList{"Output Folder=/gone/out"}
        << "The output folder \"/gone/out\" does not exist, as stored by the window; give "
           "--output FOLDER or --beside.";
    QTest::newRow("stored output folder that is empty")
        << QStringList{"--convert", "a.mp3"} << QStringList{"Output Folder="}
        << "No output folder is stored by the window; give --output FOLDER or --beside.";
    QTest::newRow("stored speed 0")
        << QStringList{"--convert", "--beside", "a.mp3"} << QStringList{"Speed=0"}
        << "The speed is 0 %, as stored by the window; give --speed "
           "PERCENT (1 to 200).";
    QTest::newRow("keep folders and beside")
        << QStringList{"--convert", "--keep-folders", "--beside", "a.mp3"} << none
        << "--keep-folders and --beside cannot be used together.";
    // Option1=False with Option2=True is the stored beside option, which gives no output folder
    // below which to keep sub-folders.
    QTest::newRow("keep folders with the stored beside option")
        << QStringList{"--convert", "--keep-folders", "a.mp3"}
        << QStringList{"Option1=False", "Option2=True"}
        << "--keep-folders keeps sub-folders below an output folder; give --output FOLDER.";
    QTest::newRow("no stored save option")
        << QStringList{"--convert", "a.mp3"} << QStringList{"Option1=False", "Option2=False"}
        << "No save option is stored by the window; give --output FOLDER or --beside.";
}

// Nothing is converted and nothing is written when the command line cannot be followed.
void TestCli::usageErrors()
{
    // Every row works on the same start: a file a.mp3, an empty folder, and the pairs it stores.
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, stored);
    QFETCH(QString, message);
    World world;
    for (const QString& pair : stored)
        world.settings.store(pair.section(QLatin1Char('='), 0, 0),
                             pair.section(QLatin1Char('='), 1));
    QVERIFY(WriteTestFile(world.path(QStringLiteral("a.mp3"))));
    world.folder(QStringLiteral("empty"));
    // The work folder's listing before the run, compared after it to show nothing was made or
    // removed.
    const QStringList before = entriesOf(world.work.path());

    const Finished finished = world.run(arguments);
    // Exit code 2 is what every refused command line gives, apart from the failures of a run,
    // which give 1.
    QCOMPARE(finished.exitCode, 2);
    const QString expected = QStringLiteral("brindlewave: ") +
                             message.replace(QStringLiteral("<work>"), world.work.path());
    QVERIFY2(finished.errors.startsWith(expected), qPrintable(finished.errors));
    QCOMPARE(finished.output, QString());
    QCOMPARE(entriesOf(world.work.path()), before);
    // The temporary folder must be empty too: a refused run unpacks no tools.
    QCOMPARE(entriesOf(world.path(QStringLiteral("tmp"))), QStringList());
}

// Names with blanks, quotes and a leading "-", a folder walked as a drop, and a name that does
// not exist, which is skipped.
void TestCli::convertsNamedFilesAndFolders()
{
    // Two sources of 1 s each at 192 kbps; one is in a sub-folder that is named as a folder.
    World world;
    const QString first = world.path(QStringLiteral("in/two words.mp3"));
    const QString second = world.path(QStringLiteral("in/sub/-it's \"quoted\".mp3"));
    world.folder(QStringLiteral("in/sub"));
    QVERIFY(makeMp3(first, 1.0, 192));
    QVERIFY(makeMp3(second, 1.0, 192));
    const QString out = world.folder(QStringLiteral("out"));

    // At 200 % each 1 s source becomes 0.5 s, so "2 s became 1 s"; one job keeps the order of the
    // lines fixed; "--" lets a name begin with "-".
    const Finished finished =
        world.run({"--convert", "--speed", "200", "--bitrate", "64", "--output", "out", "--jobs",
                   "1", "--", "in/two words.mp3", "gone.mp3", "in/sub"});
    // A skipped name does not make the run fail; the exit code is still 0.
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.errors));
    // The skipped name is told before the count, so the count "[n/2]" covers only the two files
    // found; the file from the folder is named with that folder's path.
    QCOMPARE(linesOf(finished.errors),
             QStringList({"brindlewave: skipped \"gone.mp3\": no such file or folder.",
                          "[1/2] in/two words.mp3", "[2/2] in/sub/-it's \"quoted\".mp3",
                          "2 s of audio became 1 s.", "2 files converted."}));
    // Without --keep-folders the results land side by side in the output folder, under their
    // source's names.
    QCOMPARE(entriesOf(out), QStringList({"-it's \"quoted\".mp3", "two words.mp3"}));
    for (const QString& result : entriesOf(out)) {
        const QString path = out + QLatin1Char('/') + result;
        QVERIFY2(qAbs(durationOf(path) - 0.5) < 0.1, qPrintable(result));
        QCOMPARE(kbpsOf(path), 64);
    }
    // The sources keep their length: results are written only into out.
    QVERIFY(qAbs(durationOf(first) - 1.0) < 0.1);
    QVERIFY(qAbs(durationOf(second) - 1.0) < 0.1);
}

void TestCli::failedFileIsReported()
{
    World world;
    QVERIFY(makeMp3(world.path(QStringLiteral("good.mp3")), 1.0));
    QVERIFY(WriteTestFile(world.path(QStringLiteral("broken.mp3")), "no sound in here"));
    const QString out = world.folder(QStringLiteral("out"));

    const Finished finished =
        world.run({"--convert", "--output", out, "--jobs", "1", "broken.mp3", "good.mp3"});
    // One failed file makes the exit code 1 though another was converted.
    QCOMPARE(finished.exitCode, 1);
    // The reason is SoX's own, on the lines below the file's.
    const QStringList lines = linesOf(finished.errors);
    QVERIFY2(lines.size() >= 4, qPrintable(finished.errors));
    QCOMPARE(lines.first(), QStringLiteral("[1/2] broken.mp3: not converted:"));
    // The reason lines are indented by four blanks and, as SoX reports it, name the file.
    QVERIFY2(lines[1].startsWith("    ") && lines[1].contains("broken.mp3"), qPrintable(lines[1]));
    // Only the converted file's audio counts.
    QCOMPARE(lines.mid(lines.size() - 3), QStringList({"[2/2] good.mp3", "1 s of audio became 1 s.",
                                                       "1 of 2 files converted; 1 failed."}));
    QCOMPARE(entriesOf(out), QStringList({"good.mp3"}));
}

// Tools that cannot be put in place end the run before any file begins: the console tells why, as
// the window's error box does, without the location the box names for support.
void TestCli::undeployableToolsAreReported()
{
    World world;
    QVERIFY(WriteTestFile(world.path(QStringLiteral("a.mp3"))));
    const QString out = world.folder(QStringLiteral("out"));
    // The per-user folder name in TEMP that the expected message names, occupied here with a file.
    const QString occupied = world.path(QStringLiteral("tmp/brindlewave-%1").arg(::geteuid()));
    QVERIFY(WriteTestFile(occupied, "not a folder"));

    const Finished finished = world.run({"--convert", "--output", out, "a.mp3"});
    QCOMPARE(finished.exitCode, 1);
    // Only the error line and the closing line are printed: no "[1/1]" line, so no file began.
    QCOMPARE(linesOf(finished.errors),
             QStringList({QStringLiteral("Application Error: The temporary folder \"%1\" cannot be "
                                         "used: it is not a folder. Remove it, or set TEMP to "
                                         "another folder.")
                              .arg(occupied),
                          "No file was converted."}));
    // Nothing was written into the output folder.
    QCOMPARE(entriesOf(out), QStringList());
}

// A rate the MP3 cannot have at its sample rate is told on the file's line, with the rate made.
void TestCli::rateTheMp3CannotHaveIsTold()
{
    World world;
    world.folder(QStringLiteral("in"));
    // SoX makes two 1 s sources at 64 kbps, one at each sample rate.
    for (const QString& rate : {QStringLiteral("44100"), QStringLiteral("22050")})
        QVERIFY(runTool("sox", {"-n", "-r", rate, "-C", "64", world.path("in/" + rate + ".mp3"),
                                "synth", "1", "sine", "440"}));
    const QString out = world.folder(QStringLiteral("out"));

    // 144 kbps exists for MPEG-2 Layer III at 22.05 kHz but not for MPEG-1 Layer III at 44.1 kHz;
    // only the 44.1 kHz file is converted at 128 kbps and told so.
    const Finished finished =
        world.run({"--convert", "--speed", "200", "--bitrate", "144", "--output", "out", "--jobs",
                   "1", "in/44100.mp3", "in/22050.mp3"});
    // A replaced rate still counts as converted, with exit code 0.
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.errors));
    QCOMPARE(linesOf(finished.errors),
             QStringList({"[1/2] in/44100.mp3: converted at 128 kbps: MP3 at 44.1 kHz has no 144 "
                          "kbps",
                          "[2/2] in/22050.mp3", "2 s of audio became 1 s.", "2 files converted."}));
    QCOMPARE(kbpsOf(out + "/44100.mp3"), 128);
    QCOMPARE(kbpsOf(out + "/22050.mp3"), 144);
}

// A stopped or finished run given again converts only what is missing.
void TestCli::folderAddsItsAudioFiles_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");
    // Without --all-files the folder gives only its two audio files; the ".M4B" in upper case
    // counts as audio.
    QTest::newRow("its audio files")
        << QStringList{} << 0
        << QStringList{"[1/2] Book/01.mp3", "[2/2] Book/cd2/02.M4B", "2 s of audio became 2 s.",
                       "2 files converted."};
    // With --all-files the cover and the notes are tried as well and fail, giving exit code 1; the
    // folder's own files come before its sub-folder's.
    QTest::newRow("--all-files") << QStringList{"--all-files"} << 1
                                 << QStringList{"[1/4] Book/01.mp3",
                                                "[2/4] Book/cover.jpg: not converted:",
                                                "[3/4] Book/info.txt: not converted:",
                                                "[4/4] Book/cd2/02.M4B",
                                                "2 s of audio became 2 s.",
                                                "2 of 4 files converted; 2 failed."};
}

// An audiobook's folder holds a cover and notes beside the book; a folder named on the command
// line adds only the audio files of its tree, unless every file is asked for.
void TestCli::folderAddsItsAudioFiles()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    World world;
    world.folder(QStringLiteral("Book/cd2"));
    QVERIFY(makeMp3(world.path(QStringLiteral("Book/01.mp3")), 1.0));
    // An AAC stream in an MP4 container under an upper-case M4B name.
    QVERIFY(makeAudio(world.path(QStringLiteral("Book/cd2/02.M4B")), 1.0,
                      {"-c:a", "aac", "-f", "mp4"}));
    QVERIFY(WriteTestFile(world.path(QStringLiteral("Book/cover.jpg")), "not audio"));
    QVERIFY(WriteTestFile(world.path(QStringLiteral("Book/info.txt")), "read by someone"));
    const QString out = world.folder(QStringLiteral("out"));

    const Finished finished = world.run(QStringList{"--convert", "--output", out, "--jobs", "1"} +
                                        options + QStringList{"Book"});
    QCOMPARE(finished.exitCode, exitCode);
    // A failed file's reason follows on lines of its own, indented.
    QCOMPARE(linesOf(finished.errors).filter(QRegularExpression(QStringLiteral("^\\S"))), lines);
    // Both results land flat in out, as MP3 files, whatever their sources were.
    QCOMPARE(entriesOf(out), QStringList({"01.mp3", "02.mp3"}));
}

void TestCli::keptFoldersAreSkippedTheSecondTime()
{
    World world;
    // Two sources of the same name in two folders, which --keep-folders keeps apart.
    for (const char* name : {"in/A/01.mp3", "in/B/01.mp3"}) {
        world.folder(GetFolderPart(QLatin1String(name)));
        QVERIFY(makeMp3(world.path(QLatin1String(name)), 1.0));
    }
    const QString out = world.folder(QStringLiteral("out"));
    const QStringList arguments = {
        "--convert", "--keep-folders", "--skip-converted", "--output", "out", "--jobs", "1", "in"};

    const Finished first = world.run(arguments);
    QVERIFY2(first.exitCode == 0, qPrintable(first.errors));
    QCOMPARE(linesOf(first.errors),
             QStringList({"[1/2] in/A/01.mp3", "[2/2] in/B/01.mp3", "2 s of audio became 2 s.",
                          "2 files converted."}));
    QCOMPARE(entriesOf(out), QStringList({"A", "B"}));
    // The modification time is compared after the second run to show that the result was not
    // written again.
    const QDateTime written = QFileInfo(out + "/B/01.mp3").lastModified();

    // The same arguments again: each source finds its result below the same sub-folder and is
    // skipped.
    const Finished second = world.run(arguments);
    QVERIFY2(second.exitCode == 0, qPrintable(second.errors));
    QCOMPARE(
        linesOf(second.errors),
        QStringList({"[1/2] in/A/01.mp3: already converted: out/A/01.mp3",
                     "[2/2] in/B/01.mp3: already converted: out/B/01.mp3", "0 files converted.",
                     "2 files were already converted and were skipped."}));
    QCOMPARE(QFileInfo(out + "/B/01.mp3").lastModified(), written);
}

// A 3 s pause keeps 1 s: the summary says what that saved, and the count stays last.
void TestCli::savedPausesComeBeforeTheCount()
{
    World world;
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    // Null input, 44.1 kHz, one channel, 16 bit: the output settings shared by both pieces.
    const QStringList made = {"-n", "-r", "44100", "-c", "1", "-b", "16"};
    const QString tone = world.path(QStringLiteral("tone.wav"));
    const QString pause = world.path(QStringLiteral("pause.wav"));
    QVERIFY(runTool(sox, made + QStringList{tone, "synth", "1", "sin", "440", "vol", "0.3"}));
    // Trimming the null input to 3 s gives 3 s of silence.
    QVERIFY(runTool(sox, made + QStringList{pause, "trim", "0", "3"}));
    // tone, pause, tone: 1 + 3 + 1 = 5 s; shortened to 1 s, the pause gives 3 s, and the 2 s saved
    // are told.
    QVERIFY(runTool(sox, {tone, pause, tone, "-C", "128", world.path(QStringLiteral("a.mp3"))}));
    const QString out = world.folder(QStringLiteral("out"));

    const Finished finished =
        world.run({"--convert", "--shorten-pauses", "--output", out, "--jobs", "1", "a.mp3"});
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.errors));
    QCOMPARE(linesOf(finished.errors),
             QStringList({"[1/1] a.mp3", "5 s of audio became 3 s.", "Shorter pauses saved 2 s.",
                          "1 file converted."}));
}

void TestCli::secondRunLeavesResultsAlone_data()
{
    // The sources made in "in", each 2 s long; where the results go; what the second run says
    // after the list's lines and "0 files converted.".
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("saving");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("results");
    // In place an MP3 is its own result; b.m4b's result, b.mp3, is listed beside it.
    QTest::newRow("beside the sources")
        << QStringList{"a.mp3", "b.m4b"} << QStringList{"--beside"}
        << QStringList{"[1/3] in/a.mp3: already converted at 150 %",
                       "[2/3] in/b.m4b: already converted: in/b.mp3",
                       "[3/3] in/b.mp3: already converted at 150 %"}
        << QStringList{"in/a.mp3", "in/b.mp3"};
    // The second result needs a number; both are found again.
    QTest::newRow("FLAC and M4B into a folder")
        << QStringList{"book.flac", "book.m4b"} << QStringList{"--output", "out"}
        << QStringList{"[1/2] in/book.flac: already converted: out/book.mp3",
                       "[2/2] in/book.m4b: already converted: out/book1.mp3"}
        << QStringList{"out/book.mp3", "out/book1.mp3"};
    // The results land in the tree the second run walks.
    QTest::newRow("output folder inside the tree")
        << QStringList{"a.mp3"} << QStringList{"--output", "in/out"}
        << QStringList{"[1/2] in/a.mp3: already converted: in/out/a.mp3",
                       "[2/2] in/out/a.mp3: already converted at 150 %"}
        << QStringList{"in/out/a.mp3"};
}

// Run again with the same choices, "Skip files already converted" leaves every result as it is:
// none is sped up once more, taken for a new source or given a numbered copy.
void TestCli::secondRunLeavesResultsAlone()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, saving);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, results);
    World world;
    // Both in/out and out exist for every row, so the listings compared after the second run cover
    // the same folders.
    world.folder(QStringLiteral("in/out"));
    world.folder(QStringLiteral("out"));
    for (const QString& name : sources)
        QVERIFY(makeAudio(world.path("in/" + name), 2));
    const QStringList arguments =
        QStringList{"--convert", "--skip-converted", "--speed", "150", "--jobs", "1"} + saving +
        QStringList{"in"};
    const Finished first = world.run(arguments);
    QVERIFY2(first.exitCode == 0, qPrintable(first.errors));
    QHash<QString, QByteArray> made;
    for (const QString& result : results) {
        // The first run's results must be sped-up ones, and their bytes are kept to be compared
        // after the second run.
        QVERIFY2(qAbs(durationOf(world.path(result)) - 2 / 1.5) < 0.1, qPrintable(result));
        made.insert(result, contentOf(world.path(result)));
    }
    // The top-level listings of in and out, which the second run must neither add to nor take
    // from.
    const QStringList entries = entriesOf(world.path("in")) + entriesOf(world.path("out"));

    const Finished second = world.run(arguments);

    QVERIFY2(second.exitCode == 0, qPrintable(second.errors));
    const QString skipped =
        QStringLiteral("%1 files were already converted and were skipped.").arg(lines.size());
    QCOMPARE(linesOf(second.errors), lines + QStringList({"0 files converted.", skipped}));
    for (const QString& result : results)
        QVERIFY2(contentOf(world.path(result)) == made.value(result), qPrintable(result));
    QCOMPARE(entriesOf(world.path("in")) + entriesOf(world.path("out")), entries);
}

void TestCli::resultsAreMadeAgainUnderTheirNames_data()
{
    // The options of the second run; the first converts at 150 %, skipping.
    QTest::addColumn<QStringList>("again");
    QTest::addColumn<double>("speed");
    // A result made at another speed is no result of this run's choices.
    QTest::newRow("skipping, at another speed")
        << QStringList{"--skip-converted", "--speed", "125"} << 1.25;
    // Without skipping, the same speed still converts everything again.
    QTest::newRow("not skipping") << QStringList{"--no-skip-converted", "--speed", "150"} << 1.5;
}

// A run that converts again replaces its earlier results, the numbered one too: no numbered copy
// is added.
void TestCli::resultsAreMadeAgainUnderTheirNames()
{
    QFETCH(QStringList, again);
    QFETCH(double, speed);
    World world;
    world.folder(QStringLiteral("in"));
    world.folder(QStringLiteral("out"));
    for (const char* name : {"book.flac", "book.m4b"})
        QVERIFY(makeAudio(world.path(QStringLiteral("in/") + name), 2));
    // Both sources are named book, so their results are book.mp3 and book1.mp3.
    const QStringList arguments = {"--convert", "--output", "out", "--jobs", "1", "in"};
    // The first run, at 150 % with skipping, makes both results.
    QVERIFY(world.run(QStringList{"--skip-converted", "--speed", "150"} + arguments).exitCode == 0);

    const Finished second = world.run(again + arguments);

    QVERIFY2(second.exitCode == 0, qPrintable(second.errors));
    QVERIFY2(second.errors.endsWith("\n2 files converted.\n"), qPrintable(second.errors));
    // Still exactly the two names: the numbered result was replaced and not given another number.
    QCOMPARE(entriesOf(world.path("out")), QStringList({"book.mp3", "book1.mp3"}));
    for (const char* name : {"out/book.mp3", "out/book1.mp3"})
        QVERIFY2(qAbs(durationOf(world.path(QLatin1String(name))) - 2 / speed) < 0.1, name);
}

// Every name of a tree is a name, whatever it holds: sub-folders with wildcards and control
// characters are walked and converted, as is such a file named directly; names that are no UTF-8
// cannot be opened and fail, so the run does too.
void TestCli::oddNamesAreConvertedOrReported()
{
    World world;
    const QString sound = world.path(QStringLiteral("sound.mp3"));
    QVERIFY(makeMp3(sound, 0.5, 64));
    // Wildcards, a bracket, a tab, a line break, DEL and U+0085: each names a folder holding one
    // copy.
    const QStringList folders = {
        "a?b", "c*d", "[e", "t\tab", "new\nline", "del\x7f", QStringLiteral("nel\u0085")};
    QStringList expected;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        // Numbered names 1.mp3 to 7.mp3, so the flat results in out never share a name.
        const QString name = QStringLiteral("%1.mp3").arg(i + 1);
        world.folder("in/" + folders[i]);
        QVERIFY(QFile::copy(sound, world.path("in/" + folders[i] + "/" + name)));
        expected.append(name);
    }
    QVERIFY(QFile::copy(sound, world.path(QStringLiteral("x?y*[z].mp3"))));
    expected.append(QStringLiteral("x?y*[z].mp3"));
    // The raw byte path of in, to which the non-UTF-8 names are joined.
    const QByteArray in = QFile::encodeName(world.path(QStringLiteral("in")));
    RawEntries raw;
    // A link and a folder with a link inside, both under names that are no UTF-8: the two files
    // that must fail.
    QVERIFY(raw.link(sound, in + "/bad\xff.mp3"));
    QVERIFY(raw.folder(in + "/worse\xfe"));
    QVERIFY(raw.link(sound, in + "/worse\xfe/x.mp3"));
    const QString out = world.folder(QStringLiteral("out"));

    // 7 folder files plus the one named directly make 8 converted; with the 2 non-UTF-8 names that
    // is 10.
    const Finished finished = world.run({"--convert", "--speed", "200", "--bitrate", "32",
                                         "--output", "out", "--", "x?y*[z].mp3", "in"});
    QCOMPARE(finished.exitCode, 1);
    // No name is skipped: each odd one is converted, and each non-UTF-8 one reported as a failed
    // file.
    QVERIFY2(!finished.errors.contains("skipped"), qPrintable(finished.errors));
    // One reason for each of the two names that are no UTF-8.
    QCOMPARE(finished.errors.count("The name is not valid UTF-8 and cannot be opened."), 2);
    QVERIFY2(finished.errors.endsWith("8 of 10 files converted; 2 failed.\n"),
             qPrintable(finished.errors));
    // The expected names are sorted to compare with the listing of out.
    expected.sort();
    QCOMPARE(entriesOf(out), expected);
}

// A name given as bytes that are no UTF-8 is never taken for another name: it fails as a name
// that cannot be opened, though a file of the name it would otherwise turn into is there.
void TestCli::undecodableNameGivenDirectly()
{
    World world;
    // The real file's name holds U+FFFD, the replacement character that a lossy decoding of the
    // bad byte would give.
    const QString sound = world.path(QStringLiteral("bad\ufffd.mp3"));
    QVERIFY(makeMp3(sound, 0.5, 64));
    RawEntries raw;
    // The raw name links to that file, so the name would open if it were taken as that decoded
    // name.
    QVERIFY(raw.link(sound, QFile::encodeName(world.work.path()) + "/bad\xff.mp3"));
    const QString out = world.folder(QStringLiteral("out"));

    // printf turns the octal escape into the single byte it names, so the program's argument holds
    // a byte that a QString argument could not carry; "$0" is the program path given after the
    // script.
    const QString script =
        QStringLiteral("exec \"$0\" --convert --output out -- \"$(printf 'bad\\377.mp3')\"");
    const Finished finished =
        world.run({"-c", script, BuiltProgramFolder() + QStringLiteral("/brindlewave")},
                  QStringLiteral("/bin/sh"));
    // Exit code 1 and no result: the name fails and is not taken for the U+FFFD file.
    QCOMPARE(finished.exitCode, 1);
    QVERIFY2(finished.errors.contains("    The name is not valid UTF-8 and cannot be opened.\n"),
             qPrintable(finished.errors));
    QVERIFY2(finished.errors.endsWith("0 of 1 file converted; 1 failed.\n"),
             qPrintable(finished.errors));
    QCOMPARE(entriesOf(out), QStringList());
}

void TestCli::sourcesThatAreNoRegularFiles_data()
{
    QTest::addColumn<QString>("name");
    // An empty target makes a named pipe, unless the name is absolute, when it is used as it
    // stands.
    QTest::addColumn<QString>(
        "target"); // what the name links to; empty: a named pipe, or the name itself
    QTest::addColumn<QString>("kind");
    // clang-format off
    QTest::newRow("a named pipe") << "p.mp3" << "" << "a named pipe";
    QTest::newRow("a link to /dev/zero") << "z.mp3" << "/dev/zero" << "a device";
    QTest::newRow("a link to /dev/urandom") << "r.mp3" << "/dev/urandom" << "a device";
    // An absolute name is given directly, with nothing made for it.
    QTest::newRow("a device by its own name") << "/dev/null" << "" << "a device";
    // clang-format on
}

// A source that is no regular file fails with its reason before any tool reads it, which would
// wait for ever on a pipe or read a device without end.
void TestCli::sourcesThatAreNoRegularFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, target);
    QFETCH(QString, kind);
    World world;
    if (!name.startsWith('/')) {
        // Made inside the work folder as raw bytes: a pipe with mkfifo, or a link to the device.
        const QByteArray path = QFile::encodeName(world.path(name));
        QCOMPARE(target.isEmpty()
                     ? ::mkfifo(path.constData(), 0644)
                     : ::symlink(QFile::encodeName(target).constData(), path.constData()),
                 0);
    }
    const QString out = world.folder(QStringLiteral("out"));

    // "--" ends the options before the name, whatever it is.
    const Finished finished = world.run({"--convert", "--output", "out", "--", name});
    QCOMPARE(finished.exitCode, 1);
    // The reason names the kind of entry found through any link.
    QCOMPARE(linesOf(finished.errors),
             QStringList({"[1/1] " + name + ": not converted:",
                          "    The source is not a regular file: it is " + kind + ".",
                          "0 of 1 file converted; 1 failed."}));
    QCOMPARE(entriesOf(out), QStringList());
}

// The window's choices are read, never written: the settings file stays as it was.
void TestCli::leftOutOptionsTakeStoredChoices()
{
    World world;
    // Speed 50, 96 kbps and the beside option are stored; nothing on the command line replaces
    // them.
    world.settings.store(QStringLiteral("Speed"), QStringLiteral("50"));
    world.settings.store(QStringLiteral("kbps"), QStringLiteral("96 kbps"));
    world.settings.store(QStringLiteral("Option1"), QStringLiteral("False"));
    world.settings.store(QStringLiteral("Option2"), QStringLiteral("True"));
    // The settings file's bytes before the run, to compare with what is there after it.
    const QByteArray settings = [&] {
        QFile file(world.settings.settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!settings.isEmpty());
    const QDateTime written = QFileInfo(world.settings.settingsFile()).lastModified();
    const QString source = world.path(QStringLiteral("in/a.mp3"));
    world.folder(QStringLiteral("in"));
    QVERIFY(makeMp3(source, 1.0, 192));

    // No --speed, --bitrate, --output or --beside: all come from the stored choices.
    const Finished finished = world.run({"--convert", "in"});
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.errors));
    // Saved beside its source under its own name, the result replaces the source.
    QCOMPARE(entriesOf(world.path(QStringLiteral("in"))), QStringList({"a.mp3"}));
    // At 50 % the 1 s source becomes 2 s, written at the stored 96 kbps.
    QVERIFY(qAbs(durationOf(source) - 2.0) < 0.1);
    QCOMPARE(kbpsOf(source), 96);

    QFile after(world.settings.settingsFile());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), settings);
    QCOMPARE(QFileInfo(after).lastModified(), written);
    // The settings folder holds only the settings file, so the run left nothing beside it.
    QCOMPARE(entriesOf(world.settings.configFolder() + "/Quillmere"),
             QStringList({"Brindlewave.conf"}));
}

void TestCli::signalStopsTheRun_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("exitCode");
    // Each exit code is 128 plus the signal's number: 2 gives 130, 15 gives 143, 1 gives 129.
    QTest::newRow("SIGINT") << SIGINT << 130;
    QTest::newRow("SIGTERM") << SIGTERM << 143;
    QTest::newRow("SIGHUP, a closed terminal") << SIGHUP << 129;
}

// The run ends at once: every SoX is ended, its unfinished result removed, the sources untouched.
void TestCli::signalStopsTheRun()
{
    QFETCH(int, number);
    QFETCH(int, exitCode);
    World world;
    // Two copies of the long source, under names with and without a blank.
    const QStringList sources = {world.path(QStringLiteral("long.mp3")),
                                 world.path(QStringLiteral("long 2.mp3"))};
    for (const QString& source : sources)
        QVERIFY(QFile::copy(m_long, source));
    const QString out = world.folder(QStringLiteral("out"));

    QProcess program;
    // 25 % and two jobs make both SoX runs take long enough to be stopped halfway.
    world.start(program, {"--convert", "--speed", "25", "--bitrate", "32", "--output", "out",
                          "--jobs", "2", "long.mp3", "long 2.mp3"});
    // Waits up to 20 s until both hidden results exist, so both SoX processes are writing when the
    // signal comes.
    QTRY_COMPARE_WITH_TIMEOUT(hiddenEntriesOf(out).size(), 2, 20000);
    const QList<pid_t> tools = childrenOf(pid_t(program.processId()));
    // Exactly one child per job; their ids are kept to check after the end that they are gone.
    QCOMPARE(tools.size(), 2);
    QCOMPARE(::kill(pid_t(program.processId()), number), 0);
    QVERIFY(program.waitForFinished(20000));
    // The program ends by itself with the exit code, not by the signal.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(errors.endsWith("Stopped: 0 of 2 files converted; unfinished results were removed.\n"),
             qPrintable(errors));
    // Both unfinished results were removed, and nothing else is in out.
    QCOMPARE(entriesOf(out), QStringList());
    for (const pid_t tool : tools)
        QTRY_VERIFY2(!running(tool), qPrintable(QString::number(tool)));
    for (const QString& source : sources)
        QCOMPARE(contentOf(source), contentOf(m_long));
}

// Started under nohup, which ignores SIGHUP, the run outlives its terminal.
void TestCli::ignoredHangUpLeavesTheRunGoing()
{
    World world;
    QVERIFY(QFile::copy(m_long, world.path(QStringLiteral("long.mp3"))));
    const QString out = world.folder(QStringLiteral("out"));

    QProcess program;
    // Runs in the child before the program starts; an ignored signal stays ignored across exec, as
    // under nohup.
    program.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    world.start(program,
                {"--convert", "--speed", "25", "--bitrate", "32", "--output", "out", "long.mp3"});
    // The hang-up is sent only once a hidden result shows that the conversion is under way.
    QTRY_VERIFY_WITH_TIMEOUT(!hiddenEntriesOf(out).isEmpty(), 20000);
    QCOMPARE(::kill(pid_t(program.processId()), SIGHUP), 0);
    // Up to 60 s, since this run goes on to the end instead of stopping.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The finished result under its source's name, with no hidden entry left.
    QCOMPARE(entriesOf(out), QStringList({"long.mp3"}));
}

// An output folder made read-only while SoX writes keeps the unfinished result: the run's last
// lines name it, so that the user can delete it.
void TestCli::unremovablePartialIsNamed()
{
    // Permission bits do not keep the root user from removing a file, so the case cannot arise
    // then.
    if (::geteuid() == 0)
        QSKIP("permissions do not bind this user");
    World world;
    QVERIFY(QFile::copy(m_long, world.path(QStringLiteral("long.mp3"))));
    const QString out = world.folder(QStringLiteral("out"));

    QProcess program;
    world.start(program,
                {"--convert", "--speed", "25", "--bitrate", "32", "--output", "out", "long.mp3"});
    QTRY_COMPARE_WITH_TIMEOUT(hiddenEntriesOf(out).size(), 1, 20000);
    // The name of the unfinished result, which the closing lines must name.
    const QString partial = hiddenEntriesOf(out).first();
    // Without write permission on out, nothing can be removed from it, so the partial stays there.
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(20000));
    // Write permission is given back before the checks, so that the World's temporary folder can
    // still be removed however the checks end.
    QFile::setPermissions(out,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(program.exitCode(), 143);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // The partial is named relative to the working folder, on an indented line of its own.
    QVERIFY2(errors.endsWith("Stopped: 0 of 1 file converted.\n"
                             "1 unfinished result could not be removed; delete it:\n    out/" +
                             partial + "\n"),
             qPrintable(errors));
    QCOMPARE(entriesOf(out), QStringList{partial});
}

// A stored "Keep pitch" is undone for one run by --no-keep-pitch: a speed that keeping the pitch
// cannot reach converts.
void TestCli::storedKeepPitchCanBeTurnedOff()
{
    World world;
    // A stored KeepPitch with speed 5 alone is refused, as a row of usageErrors shows.
    world.settings.store(QStringLiteral("KeepPitch"), QStringLiteral("True"));
    QVERIFY(makeMp3(world.path(QStringLiteral("a.mp3")), 1.0));
    const QString out = world.folder(QStringLiteral("out"));

    const Finished finished =
        world.run({"--convert", "--no-keep-pitch", "--speed", "5", "--output", "out", "a.mp3"});
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.errors));
    QCOMPARE(entriesOf(out), QStringList({"a.mp3"}));
    // At 5 % a 1 s source lasts 1 / 0.05 = 20 s.
    QVERIFY(qAbs(durationOf(out + "/a.mp3") - 20.0) < 0.5);
}

// Standard error piped into a reader that stops early (as "| head -1" does): the run goes on to
// the end, and the exit status tells that every file was converted.
void TestCli::closedStandardErrorDoesNotEndTheRun()
{
    World world;
    const QStringList names = {"a.mp3", "b.mp3", "c.mp3", "d.mp3"};
    for (const QString& name : names)
        QVERIFY(makeMp3(world.path(name), 1.0));
    const QString out = world.folder(QStringLiteral("out"));
    int ends[2] = {-1, -1};
    // Both ends close on exec, so the program gets only the end it is given below as standard
    // error.
    QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);

    QProcess program;
    // dup2 puts the write end on standard error without the close-on-exec flag, so it survives
    // exec, replacing the channel QProcess set up.
    program.setChildProcessModifier([ends] { ::dup2(ends[1], STDERR_FILENO); });
    world.start(program,
                QStringList{"--convert", "--speed", "25", "--output", "out", "--jobs", "1"} +
                    names);
    ::close(ends[1]);
    // The first line comes once the first file is done; the reader then goes away.
    pollfd reader{ends[0], POLLIN, 0};
    // poll returns 1 once the pipe can be read, waiting up to 20 s.
    QCOMPARE(::poll(&reader, 1, 20000), 1);
    char byte = 0;
    QCOMPARE(::read(ends[0], &byte, 1), ssize_t(1));
    ::close(ends[0]);

    // After the read end is closed, every later write to standard error fails; the run must still
    // finish all four files.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // All four results, under their sources' names.
    QCOMPARE(entriesOf(out), names);
}

// Runs the slots under a core application, with no window system, and gives the number of failed
// tests as the exit code.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
