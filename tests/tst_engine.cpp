// The conversion engine on its own: no window and no widget (only the progress bar's words come
// from the window's library), a QCoreApplication, the real SoX and FFmpeg, and several files
// converted at the same time.

#include "dialogs/ErrorBox.h"
#include "dialogs/RunReport.h"
#include "dialogs/SkippedNames.h"
#include "engine/list/DropAdding.h"
#include "support/AudioFixtures.h"
#include "support/EngineFixture.h"
#include "window/run/RunBar.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>
#include <optional>
#include <sched.h>
#include <unistd.h>

namespace {

QStringList sourcesOf(const QList<FileFailure>& failures)
{
    QStringList sources;
    for (const FileFailure& failure : failures)
        sources.append(failure.source);
    return sources;
}

// Every entry below folder, hidden ones included, as paths relative to it, sorted; links are
// listed but not entered.
QStringList treeOf(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

// A tone of the given length at path, its folders made as needed.
bool makeMp3At(const QString& path, double seconds)
{
    return QDir().mkpath(QFileInfo(path).path()) && makeMp3(path, seconds);
}

bool lastsAbout(const QString& path, double seconds)
{
    return qAbs(durationOf(path) - seconds) < 0.1;
}

QDateTime modifiedAt(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}
// Lets this thread use only the first cores of the processors it may use now, while it lives.
class AllowedCores {
public:
    explicit AllowedCores(int cores)
    {
        sched_getaffinity(0, sizeof m_before, &m_before);
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        for (int cpu = 0; cpu < CPU_SETSIZE && m_count < cores; ++cpu) {
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &allowed);
                ++m_count;
            }
        }
        sched_setaffinity(0, sizeof allowed, &allowed);
    }
    ~AllowedCores() { sched_setaffinity(0, sizeof m_before, &m_before); }
    AllowedCores(const AllowedCores&) = delete;
    AllowedCores& operator=(const AllowedCores&) = delete;

    int count() const { return m_count; }

private:
    cpu_set_t m_before{};
    int m_count = 0;
};

} // namespace

class EngineTest : public QObject {
    Q_OBJECT
private slots:
    void jobLimit_data();
    void jobLimit();
    void convertsWithoutWindow_data();
    void convertsWithoutWindow();
    void badFilesFailAloneWithSeveralJobs_data();
    void badFilesFailAloneWithSeveralJobs();
    void failuresReadInListOrder();
    void unreadableSourcesExplained_data();
    void unreadableSourcesExplained();
    void listedSourceBehindLinkKept_data();
    void listedSourceBehindLinkKept();
    void ownRateIgnoresTagTexts_data();
    void ownRateIgnoresTagTexts();
    void encodesAtARateItsMp3CanHave_data();
    void encodesAtARateItsMp3CanHave();
    void stopEndsEveryJob();
    void runWithoutSoxEndsAtOnce();
    void undeployableToolsAreOneFailure();
    void keepsTheTreeOfTheList();
    void keptFolderReplacedByALink();
    void sourceListedTwiceReplacesItsOwnResult();
    void folderThatCannotBeMadeFailsOnlyItsFiles_data();
    void folderThatCannotBeMadeFailsOnlyItsFiles();
    void skipsOnlyCompleteNewerResults();
    void stoppedRunPicksUpWhereItStopped();
};

void EngineTest::jobLimit_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("cores"); // the processors the program may use
    QTest::addColumn<int>("jobs");
    QTest::newRow("none stored, one core") << "" << 1 << 1;
    QTest::newRow("none stored, two cores") << "" << 2 << 2;
    QTest::newRow("one") << "1" << 2 << 1;
    QTest::newRow("sixty-four") << "64" << 1 << 64;
    QTest::newRow("blanks around") << " 3 " << 1 << 3;
    QTest::newRow("zero") << "0" << 2 << 2;
    QTest::newRow("too many") << "65" << 1 << 1;
    QTest::newRow("negative") << "-2" << 2 << 2;
    QTest::newRow("fraction") << "2.5" << 1 << 1;
    QTest::newRow("text") << "many" << 2 << 2;
}

void EngineTest::jobLimit()
{
    QFETCH(QString, stored);
    QFETCH(int, cores);
    QFETCH(int, jobs);
    const AllowedCores allowed(cores);
    if (allowed.count() < cores)
        QSKIP("This system lets the program use fewer processors");
    QCOMPARE(JobLimit(stored), jobs);
}

void EngineTest::convertsWithoutWindow_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("three at a time") << 3;
}

void EngineTest::convertsWithoutWindow()
{
    QFETCH(int, jobs);
    QCOMPARE(QCoreApplication::instance()->metaObject()->className(), "QCoreApplication");
    Engine engine;
    engine.choices.jobs = jobs;
    // What the window's progress bar is told.
    RunBar bar;
    bar.follow(engine.run, engine.list);
    QStringList captions;
    QList<double> values;
    connect(&bar, &RunBar::captionChanged, [&captions](const QString& c) { captions.append(c); });
    connect(&bar, &RunBar::valueChanged, [&values](double v) { values.append(v); });
    const QString in = engine.folder(QStringLiteral("in"));
    QStringList names;
    for (int i = 1; i <= 5; ++i) {
        names.append(QStringLiteral("track %1.mp3").arg(i));
        QVERIFY(makeMp3(in + '/' + names.last(), 1.5));
        engine.list.append(in + '/' + names.last());
    }
    // A hidden partial result that an earlier, killed run of the program left behind.
    const QString stale = engine.choices.outputFolder + "/.brindlewave-AbCdEf.mp3";
    writeFile(stale, "unfinished");
    QFile file(stale);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-1),
                             QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(engine.convert());

    QCOMPARE(engine.outcome->listed, 5);
    QCOMPARE(engine.outcome->converted, 5);
    QVERIFY(engine.outcome->failures.isEmpty());
    QVERIFY(!engine.outcome->stopped);
    QCOMPARE(engine.mostRunning, jobs);
    QCOMPARE(engine.dialogs.shown.size(), 0);
    for (const QString& name : names) {
        const QString result = engine.choices.outputFolder + '/' + name;
        QVERIFY(qAbs(durationOf(result) - 1.0) < 0.1);
        QCOMPARE(kbpsOf(result), 64);
    }
    QCOMPARE(entriesOf(engine.choices.outputFolder), names);
    // Each entry tells where its result went.
    for (int row = 0; row < names.size(); ++row) {
        QCOMPARE(engine.list.state(row), FileListModel::EntryState::Converted);
        QCOMPARE(engine.list.detail(row), engine.choices.outputFolder + '/' + names[row]);
    }

    // The bar only moves forward while files begin, then rests at 0 with its idle caption.
    QCOMPARE(engine.busy, QList<bool>({true, false}));
    QList<double> starts = values;
    starts.removeLast();
    QVERIFY(std::is_sorted(starts.begin(), starts.end()));
    QCOMPARE(starts.last(), 100.0);
    QCOMPARE(values.last(), 0.0);
    QCOMPARE(captions.last(), QString()); // idle
    for (const QString& name : names)
        QVERIFY(captions.contains("Processing: " + name));
}

void EngineTest::badFilesFailAloneWithSeveralJobs_data()
{
    QTest::addColumn<bool>("besideSource");
    QTest::newRow("into a folder") << false;
    QTest::newRow("beside the sources") << true;
}

void EngineTest::badFilesFailAloneWithSeveralJobs()
{
    QFETCH(bool, besideSource);
    Engine engine;
    engine.choices.jobs = 3;
    engine.choices.saveLocation =
        besideSource ? SaveLocation::BesideSource : SaveLocation::ToFolder;
    const QString a = engine.folder(QStringLiteral("a"));
    const QString b = engine.folder(QStringLiteral("b"));
    const QString out = engine.choices.outputFolder;
    const QString text = a + "/text.mp3";
    const QString empty = a + "/empty.mp3";
    const QString gone = a + "/gone.mp3";
    writeFile(text, "This is a text file, not an MP3 file.\n");
    writeFile(empty, {});
    QVERIFY(makeMp3(gone, 1));
    QVERIFY(makeMp3(a + "/same.mp3", 1));
    QVERIFY(makeMp3(b + "/same.mp3", 2));
    QVERIFY(makeMp3(a + "/twice.mp3", 1));
    const QByteArray textBefore = contentOf(text);

    engine.list.append(
        {text, a + "/same.mp3", empty, b + "/same.mp3", gone, a + "/twice.mp3", a + "/twice.mp3"});
    if (!besideSource) {
        // A source listed after its own output path: its result goes beside it, numbered.
        QVERIFY(makeMp3(out + "/twice.mp3", 3));
        engine.list.append(out + "/twice.mp3");
    }
    QVERIFY(QFile::remove(gone));
    QVERIFY(engine.convert());

    QCOMPARE(sourcesOf(engine.outcome->failures), QStringList({text, empty, gone}));
    for (const int row : {0, 2, 4}) {
        QCOMPARE(engine.list.state(row), FileListModel::EntryState::Failed);
        QVERIFY(!engine.list.detail(row).contains(engine.list.text(row)));
    }
    // The repeat of a source converted in place shares the first entry's state.
    QCOMPARE(engine.list.state(6), FileListModel::EntryState::Converted);
    QCOMPARE(contentOf(text), textBefore);
    if (besideSource) {
        // In place: each source replaced by its result, converted once however often listed.
        QVERIFY(qAbs(durationOf(a + "/same.mp3") - 1 / 1.5) < 0.1);
        QVERIFY(qAbs(durationOf(b + "/same.mp3") - 2 / 1.5) < 0.1);
        QVERIFY(qAbs(durationOf(a + "/twice.mp3") - 1 / 1.5) < 0.1);
    } else {
        // Two same-named sources both survive; the source listed twice has one result; the
        // listed output path is converted in place after the others kept away from it.
        QVERIFY(qAbs(durationOf(out + "/same.mp3") - 1 / 1.5) < 0.1);
        QVERIFY(qAbs(durationOf(out + "/same1.mp3") - 2 / 1.5) < 0.1);
        QVERIFY(qAbs(durationOf(out + "/twice1.mp3") - 1 / 1.5) < 0.1);
        QVERIFY(qAbs(durationOf(out + "/twice.mp3") - 3 / 1.5) < 0.1);
        QCOMPARE(entriesOf(out), QStringList({"same.mp3", "same1.mp3", "twice.mp3", "twice1.mp3"}));
    }
    QCOMPARE(entriesOf(a).filter(QStringLiteral(".brindlewave")), QStringList());
}

void EngineTest::failuresReadInListOrder()
{
    Engine engine;
    engine.choices.jobs = 2;
    const QString in = engine.folder(QStringLiteral("in"));
    // The first fails once SoX is done: a folder stands where its result would go. The second
    // fails at once.
    const QString slow = in + "/slow.mp3";
    const QString quick = in + "/quick.mp3";
    QVERIFY(makeMp3(slow, 90)); // long enough to end last on a busy machine
    writeFile(quick, "This is a text file, not an MP3 file.\n");
    engine.folder(QStringLiteral("out/slow.mp3"));
    engine.list.append({slow, quick});
    QList<int> finishedRows;
    QObject::connect(&engine.run, &ConversionRun::fileFinished,
                     [&finishedRows](int row) { finishedRows.append(row); });
    QVERIFY(engine.convert());

    QCOMPARE(finishedRows, QList<int>({1, 0}));
    QCOMPARE(sourcesOf(engine.outcome->failures), QStringList({slow, quick}));
    const QString reason = FailureText(engine.outcome->failures.first());
    QVERIFY2(reason.startsWith("The result could not be saved"), qPrintable(reason));
}

void EngineTest::unreadableSourcesExplained_data()
{
    QTest::addColumn<QByteArray>("opening"); // put before a second of audio; empty: random data
    QTest::addColumn<QString>("explained");
    QTest::newRow("random data") << QByteArray() << "it holds no MPEG audio.";
    // An ID3v2.3 tag whose size bytes (seven bits each) claim 200 MB.
    QTest::newRow("tag claims 200 MB")
        << QByteArray("ID3\x03\0\0\x64\0\0\0", 10)
        << "its ID3v2 tag claims 209715210 bytes, more than the whole file holds";
}

void EngineTest::unreadableSourcesExplained()
{
    QFETCH(QByteArray, opening);
    QFETCH(QString, explained);
    Engine engine;
    const QString source = engine.folder(QStringLiteral("in")) + "/a.mp3";
    if (opening.isEmpty()) {
        writeFile(source, framelessNoise(256 * 1024));
    } else {
        QVERIFY(makeMp3(source, 1));
        writeFile(source, opening + contentOf(source));
    }
    engine.list.append(source);
    QVERIFY(engine.convert());

    // SoX names no cause; the reason says what is wrong with the file.
    QCOMPARE(engine.outcome->failures.size(), 1);
    const QString reason = FailureText(engine.outcome->failures.first());
    QVERIFY2(
        reason.startsWith("sox FAIL formats: can't open input file `" + source + "': " + explained),
        qPrintable(reason));
    QCOMPARE(entriesOf(engine.choices.outputFolder), QStringList());
}

void EngineTest::listedSourceBehindLinkKept_data()
{
    QTest::addColumn<QString>("listedAs"); // how the listed source in/d.mp3 is spelt
    QTest::newRow("as named") << "in/d.mp3";
    QTest::newRow("through another folder") << "x/../in/d.mp3";
}

void EngineTest::listedSourceBehindLinkKept()
{
    QFETCH(QString, listedAs);
    // The output folder is a link to the folder of a listed source of the same name.
    Engine engine;
    engine.choices.jobs = 1;
    const QString in = engine.folder(QStringLiteral("in"));
    const QString x = engine.folder(QStringLiteral("x"));
    QVERIFY(makeMp3(in + "/d.mp3", 2));
    QVERIFY(makeMp3(x + "/d.mp3", 1));
    engine.choices.outputFolder = engine.work.filePath(QStringLiteral("linked"));
    QVERIFY(QFile::link(in, engine.choices.outputFolder));
    engine.list.append({x + "/d.mp3", engine.work.filePath(listedAs)});
    QVERIFY(engine.convert());

    // The first result keeps away from the listed source, which is then converted in place.
    QCOMPARE(engine.outcome->converted, 2);
    QCOMPARE(entriesOf(in), QStringList({"d.mp3", "d1.mp3"}));
    QVERIFY(qAbs(durationOf(in + "/d1.mp3") - 1 / 1.5) < 0.1);
    QVERIFY(qAbs(durationOf(in + "/d.mp3") - 2 / 1.5) < 0.1);
    QVERIFY(qAbs(durationOf(x + "/d.mp3") - 1) < 0.1);
}

void EngineTest::ownRateIgnoresTagTexts_data()
{
    // FFmpeg options that put the text into the source's tag.
    QTest::addColumn<QStringList>("tagging");
    const QString text = QStringLiteral("Audio: mp3, 8 kb/s");
    QTest::newRow("cover picture's description") << QStringList({"-metadata:s:v", "title=" + text});
    QTest::newRow("title") << QStringList({"-metadata", "title=" + text});
    QTest::newRow("comment") << QStringList({"-metadata", "comment=" + text});
}

// "Same bit rate as input file" takes the rate of the audio stream, whatever the tags say.
void EngineTest::ownRateIgnoresTagTexts()
{
    QFETCH(QStringList, tagging);
    Engine engine;
    engine.choices.kbps = std::nullopt;
    const QString in = engine.folder(QStringLiteral("in"));
    const QString audio = engine.work.filePath(QStringLiteral("audio.mp3"));
    const QString cover = engine.work.filePath(QStringLiteral("cover.png"));
    QVERIFY(makeMp3(audio, 2, 128));
    QVERIFY(runTool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=c=red:s=16x16",
                               "-frames:v", "1", cover}));
    const QString source = in + "/tagged.mp3";
    QVERIFY(runTool("ffmpeg", QStringList({"-v", "error", "-i", audio, "-i", cover, "-map", "0",
                                           "-map", "1", "-c", "copy", "-id3v2_version", "3"}) +
                                  tagging + QStringList({source})));
    // The text is in FFmpeg's description of the file.
    QVERIFY(runTool("ffprobe", {source}, QProcess::StandardError)
                .value_or(QString())
                .contains("8 kb/s"));
    engine.list.append(source);
    QVERIFY(engine.convert());

    QCOMPARE(engine.outcome->converted, 1);
    QCOMPARE(engine.outcome->guessedRate, QStringList());
    // The result keeps the cover: its audio stream's rate is read alone.
    QCOMPARE(runTool("ffprobe",
                     {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=bit_rate",
                      "-of", "default=nw=1:nk=1", engine.choices.outputFolder + "/tagged.mp3"}),
             QString("128000"));
}

void EngineTest::encodesAtARateItsMp3CanHave_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments"); // for FFmpeg, making the source
    QTest::addColumn<int>("chosen");            // -1: the source's own rate
    QTest::addColumn<int>("kbps");              // of the result
    QTest::addColumn<QString>("note");          // in the box and the entry's tooltip
    // clang-format off
    QTest::newRow("144 kbps at 44.1 kHz") << "a.mp3" << QStringList{"-ar", "44100"} << 144 << 128 << "Converted at 128 kbps: MP3 at 44.1 kHz has no 144 kbps.";
    QTest::newRow("320 kbps at 22.05 kHz") << "a.mp3" << QStringList{"-ar", "22050"} << 320 << 160 << "Converted at 160 kbps: MP3 at 22.05 kHz has no 320 kbps.";
    QTest::newRow("8 kbps at 48 kHz") << "a.mp3" << QStringList{"-ar", "48000"} << 8 << 32 << "Converted at 32 kbps: MP3 at 48 kHz has no 8 kbps.";
    QTest::newRow("own rate of a lossless WAV at 8 kHz") << "phone.wav" << QStringList{"-ar", "8000", "-ac", "1"} << -1 << 64 << "Converted at 64 kbps: MP3 at 8 kHz has no 320 kbps.";
    QTest::newRow("144 kbps of a FLAC at 96 kHz, written at 48") << "a.flac" << QStringList{"-ar", "96000"} << 144 << 128 << "Converted at 128 kbps: MP3 at 48 kHz has no 144 kbps.";
    QTest::newRow("144 kbps at 22.05 kHz, as asked") << "a.mp3" << QStringList{"-ar", "22050"} << 144 << 144 << "";
    QTest::newRow("own rate of an MP3 at 11.025 kHz, as asked") << "a.mp3" << QStringList{"-ar", "11025", "-b:a", "32k"} << -1 << 32 << "";
    // clang-format on
}

// SoX's encoder quietly makes another rate than one the MP3 cannot have at its sample rate: the
// run asks for the rate it makes, and tells the user why the result has it.
void EngineTest::encodesAtARateItsMp3CanHave()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(int, chosen);
    QFETCH(int, kbps);
    QFETCH(QString, note);
    Engine engine;
    engine.choices.kbps = chosen < 0 ? BitRate() : BitRate(chosen);
    const QString source = engine.folder(QStringLiteral("in")) + '/' + name;
    QVERIFY(makeAudio(source, 2.0, arguments));
    engine.list.addColumn(QStringLiteral("MP3 File(s)"));
    engine.list.append(source);
    QVERIFY(engine.convert());

    QCOMPARE(engine.outcome->converted, 1);
    QCOMPARE(engine.outcome->guessedRate, QStringList());
    const QString result = engine.choices.outputFolder + '/' + QFileInfo(name).completeBaseName() +
                           QStringLiteral(".mp3");
    QCOMPARE(kbpsOf(result), kbps);
    QCOMPARE(engine.outcome->changedRate.size(), note.isEmpty() ? 0 : 1);
    if (!note.isEmpty()) {
        const RateChangedFile& changed = engine.outcome->changedRate.constFirst();
        QCOMPARE(changed.source, source);
        QCOMPARE(EncodedRateSentence(changed.guessed, changed.change), note);
    }
    QCOMPARE(engine.list.note(0), note);
    const QString tooltip = engine.list.index(0).data(Qt::ToolTipRole).toString();
    QCOMPARE(tooltip, "Converted: " + result + (note.isEmpty() ? QString() : '\n' + note));
}

void EngineTest::stopEndsEveryJob()
{
    Engine engine;
    engine.choices.jobs = 3;
    engine.choices.saveLocation = SaveLocation::BesideSource;
    const QString in = engine.folder(QStringLiteral("in"));
    QHash<QString, QByteArray> before;
    for (int i = 1; i <= 6; ++i) {
        const QString source = in + QStringLiteral("/long %1.mp3").arg(i);
        QVERIFY(makeMp3(source, 120));
        before.insert(source, contentOf(source));
        engine.list.append(source);
    }
    engine.run.start();
    QTRY_COMPARE(engine.running, 3);
    // Every job's SoX is writing its hidden partial result now.
    QTRY_COMPARE(entriesOf(in).filter(QStringLiteral(".brindlewave-")).size(), 3);
    engine.run.stop();
    engine.run.stop();
    QTRY_VERIFY(engine.outcome.has_value());

    QVERIFY(engine.outcome->stopped);
    QCOMPARE(engine.outcome->converted, 0);
    QCOMPARE(engine.mostRunning, 3);
    QCOMPARE(engine.running, 0);
    QCOMPARE(entriesOf(in).size(), 6);
    for (auto source = before.cbegin(); source != before.cend(); ++source)
        QCOMPARE(contentOf(source.key()), source.value());
    QCOMPARE(engine.busy, QList<bool>({true, false}));
    // Entries the run never finished wait for nothing now.
    for (int row = 0; row < engine.list.count(); ++row)
        QCOMPARE(engine.list.state(row), FileListModel::EntryState::None);
}

void EngineTest::runWithoutSoxEndsAtOnce()
{
    Engine engine;
    engine.choices.jobs = 1;
    const QString in = engine.folder(QStringLiteral("in"));
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(makeMp3(in + QStringLiteral("/%1.mp3").arg(i), 1));
        engine.list.append(in + QStringLiteral("/%1.mp3").arg(i));
    }
    int started = 0;
    QObject::connect(&engine.run, &ConversionRun::fileStarted, [&] { ++started; });
    engine.run.start();
    // The tools are in place now and no file has begun: SoX goes missing.
    const QString sox =
        engine.work.filePath(QStringLiteral("tmp/brindlewave-%1/sox").arg(::geteuid()));
    QVERIFY(QFile::remove(sox));
    QTRY_VERIFY(engine.outcome.has_value());

    QCOMPARE(started, 1);
    QVERIFY(engine.outcome->abortedBy);
    const QString reason = FailureText(*engine.outcome->abortedBy);
    QVERIFY2(reason.startsWith("Could not start \"" + sox + "\""), qPrintable(reason));
    QCOMPARE(engine.outcome->failures.size(), 1);
    QCOMPARE(engine.outcome->converted, 0);
    QCOMPARE(engine.dialogs.shown.size(), 0);
    QCOMPARE(entriesOf(engine.choices.outputFolder), QStringList());
}

// The run hands on, as a value, the step that could not put the tools in place, and ends without
// beginning a file.
void EngineTest::undeployableToolsAreOneFailure()
{
    Engine engine;
    const QString source = engine.folder(QStringLiteral("in")) + QStringLiteral("/a.mp3");
    writeFile(source, "not converted");
    engine.list.append(source);
    const QString occupied =
        engine.work.filePath(QStringLiteral("tmp/brindlewave-%1").arg(::geteuid()));
    writeFile(occupied, "not a folder");
    QList<UnexpectedFailure> failures;
    QObject::connect(&engine.run, &ConversionRun::unexpectedFailure,
                     [&](const UnexpectedFailure& failure) { failures.append(failure); });
    QVERIFY(engine.convert());

    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures[0].place, ReportingPlace::StartConverting);
    QCOMPARE(failures[0].line, 110);
    QCOMPARE(failures[0].description,
             QStringLiteral("The temporary folder \"%1\" cannot be used: it is not a folder. "
                            "Remove it, or set TEMP to another folder.")
                 .arg(occupied));
    QCOMPARE(engine.outcome->listed, 0);
    QCOMPARE(engine.busy, QList<bool>({true, false}));
    QCOMPARE(entriesOf(engine.choices.outputFolder), QStringList());
}

void EngineTest::keepsTheTreeOfTheList()
{
    Engine engine;
    engine.choices.jobs = 2;
    engine.choices.keepFolders = true;
    const QString books = engine.folder(QStringLiteral("in/Books"));
    const QString elsewhere = engine.folder(QStringLiteral("elsewhere"));
    const QString out = engine.choices.outputFolder;
    for (const char* name : {"A/01.mp3", "B/cd2/01.mp3", "b/cd2/01.mp3", "-x\ny/01.mp3"})
        QVERIFY(makeMp3At(books + '/' + name, 1));
    // Named alike but for the letter case of the extension: one result is numbered.
    QVERIFY(makeMp3At(books + "/B/cd2/01.MP3", 2));
    // A link to a folder outside the tree, and one back to its own parent.
    QVERIFY(makeMp3At(elsewhere + "/x.mp3", 1));
    QVERIFY(QFile::link(elsewhere, books + "/Linked"));
    QVERIFY(QFile::link(books + "/A", books + "/A/up"));
    // The walk takes a folder whose name holds a newline as any other.
    TellSkippedNames(engine.dialogs,
                     DropAdding(engine.list, ErrorBoxSink(engine.dialogs)).add({books}));
    QCOMPARE(engine.list.count(), 6);
    QVERIFY(engine.convert());

    QCOMPARE(engine.outcome->converted, 6);
    QVERIFY(engine.outcome->failures.isEmpty());
    QCOMPARE(treeOf(out), QStringList({"-x\ny", "-x\ny/01.mp3", "A", "A/01.mp3", "B", "B/cd2",
                                       "B/cd2/01.mp3", "B/cd2/011.mp3", "Linked", "Linked/x.mp3",
                                       "b", "b/cd2", "b/cd2/01.mp3"}));
    QVERIFY(!QFileInfo(out + "/Linked").isSymLink());
    QCOMPARE(treeOf(elsewhere), QStringList({"x.mp3"}));
    QVERIFY(lastsAbout(out + "/b/cd2/01.mp3", 1 / 1.5));
    QVERIFY(lastsAbout(out + "/B/cd2/01.mp3", 1 / 1.5) !=
            lastsAbout(out + "/B/cd2/011.mp3", 1 / 1.5));
    QVERIFY(lastsAbout(out + "/B/cd2/01.mp3", 2 / 1.5) !=
            lastsAbout(out + "/B/cd2/011.mp3", 2 / 1.5));
    // Each entry names the result it got.
    for (int row = 0; row < engine.list.count(); ++row) {
        const QString relative = QDir(books).relativeFilePath(engine.list.text(row));
        QVERIFY2(engine.list.detail(row).startsWith(out + '/' + GetFolderPart(relative)),
                 qPrintable(engine.list.detail(row)));
    }
}

// A folder the run made for one file is replaced by a link before that file's result is written
// (here: as the next file begins): the result is never written through the link.
void EngineTest::keptFolderReplacedByALink()
{
    Engine engine;
    engine.choices.jobs = 2;
    engine.choices.keepFolders = true;
    const QString in = engine.folder(QStringLiteral("in"));
    const QString out = engine.choices.outputFolder;
    const QString elsewhere = engine.folder(QStringLiteral("elsewhere"));
    for (const char* name : {"A/a.mp3", "B/b.mp3"}) {
        QVERIFY(makeMp3At(in + '/' + name, 1));
        engine.list.append(in + '/' + name);
    }
    // Both files begin at once; each one's folder is made as it begins.
    QList<int> started;
    QString replaced;
    QObject::connect(&engine.run, &ConversionRun::fileStarted, [&](int row) {
        started.append(row);
        if (started.size() != 2)
            return;
        replaced = out + '/' + QFileInfo(engine.list.text(started.first())).dir().dirName();
        QVERIFY(QDir().rename(replaced, replaced + "-made"));
        QVERIFY(QFile::link(elsewhere, replaced));
    });
    QVERIFY(engine.convert());

    QCOMPARE(started.size(), 2);
    QCOMPARE(engine.outcome->converted, 1);
    QCOMPARE(sourcesOf(engine.outcome->failures), QStringList({engine.list.text(started.first())}));
    QCOMPARE(FailureText(engine.outcome->failures.first()),
             "The folder \"" + replaced + "\" is a link; results are never written through links.");
    QCOMPARE(treeOf(elsewhere), QStringList());
    QCOMPARE(treeOf(replaced + "-made"), QStringList());
}

// Both conversions of a source listed twice run at once, into one result: the one that ends
// last replaces the first one's result, as it would one left by an earlier run.
void EngineTest::sourceListedTwiceReplacesItsOwnResult()
{
    Engine engine;
    engine.choices.jobs = 2;
    const QString source = engine.folder(QStringLiteral("in")) + "/a.mp3";
    QVERIFY(makeMp3(source, 1));
    engine.list.append({source, source});
    QVERIFY(engine.convert());

    QCOMPARE(engine.mostRunning, 2);
    QCOMPARE(engine.outcome->converted, 2);
    QVERIFY(engine.outcome->failures.isEmpty());
    QCOMPARE(entriesOf(engine.choices.outputFolder), QStringList({"a.mp3"}));
    QVERIFY(lastsAbout(engine.choices.outputFolder + "/a.mp3", 1 / 1.5));
}

void EngineTest::folderThatCannotBeMadeFailsOnlyItsFiles_data()
{
    // What stands at OUT/bad, where two of the three results belong; OUT/ok is there already.
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason"); // how each of the two reasons ends
    QTest::newRow("a file") << "file"
                            << "/out/bad\" cannot be made: a file of that name is in "
                               "the way.";
    // clang-format off
    QTest::newRow("a link out of the output folder") << "link" << "/out/bad\" is a link; results are never written through links.";
    QTest::newRow("nothing, in a read-only output folder") << "read-only" << "/out/bad\" cannot be made: Permission denied";
    // clang-format on
}

void EngineTest::folderThatCannotBeMadeFailsOnlyItsFiles()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    Engine engine;
    engine.choices.keepFolders = true;
    const QString in = engine.folder(QStringLiteral("in"));
    const QString out = engine.choices.outputFolder;
    const QString elsewhere = engine.folder(QStringLiteral("elsewhere"));
    engine.folder(QStringLiteral("out/ok"));
    for (const char* name : {"ok/a.mp3", "bad/b.mp3", "bad/c.mp3"}) {
        QVERIFY(makeMp3At(in + '/' + name, 1));
        engine.list.append(in + '/' + name);
    }
    if (obstacle == "file")
        writeFile(out + "/bad", "mine");
    else if (obstacle == "link")
        QVERIFY(QFile::link(elsewhere, out + "/bad"));
    else
        QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(engine.convert());
    QFile::setPermissions(out,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(engine.outcome->converted, 1);
    QCOMPARE(sourcesOf(engine.outcome->failures),
             QStringList({in + "/bad/b.mp3", in + "/bad/c.mp3"}));
    for (const FileFailure& failure : engine.outcome->failures)
        QVERIFY2(FailureText(failure).endsWith(reason), qPrintable(FailureText(failure)));
    QCOMPARE(engine.list.state(0), FileListModel::EntryState::Converted);
    for (const int row : {1, 2}) {
        QCOMPARE(engine.list.state(row), FileListModel::EntryState::Failed);
        QVERIFY(engine.list.detail(row).endsWith(reason));
    }
    QVERIFY(lastsAbout(out + "/ok/a.mp3", 1 / 1.5));
    QCOMPARE(treeOf(elsewhere), QStringList());
    if (obstacle == "file")
        QCOMPARE(contentOf(out + "/bad"), QByteArray("mine"));
    QCOMPARE(treeOf(out).filter(QStringLiteral(".brindlewave")), QStringList());
}

void EngineTest::skipsOnlyCompleteNewerResults()
{
    Engine engine;
    engine.choices.jobs = 2;
    engine.choices.skipConverted = true;
    engine.list.addColumn(QStringLiteral("MP3 File(s)"));
    const QString in = engine.folder(QStringLiteral("in"));
    const QString out = engine.choices.outputFolder;
    const QString elsewhere = engine.folder(QStringLiteral("elsewhere"));
    QVERIFY(makeMp3At(in + "/a/x.mp3", 1));
    QVERIFY(makeMp3At(in + "/b/x.mp3", 2)); // its result is numbered: x1.mp3
    for (const char* name : {"cut", "old", "link"})
        QVERIFY(makeMp3At(in + '/' + name + ".mp3", 1));
    // A source that is its own output: converted in place, then left alone as a result.
    QVERIFY(makeMp3At(out + "/own.mp3", 3));
    engine.list.append({in + "/a/x.mp3", in + "/b/x.mp3", in + "/cut.mp3", in + "/old.mp3",
                        in + "/link.mp3", out + "/own.mp3"});
    QVERIFY(engine.convert());
    QCOMPARE(engine.outcome->converted, 6);
    QCOMPARE(engine.outcome->skipped, 0);

    // The results as a power cut, an older copy and a link could leave them.
    QVERIFY(QFile::resize(out + "/cut.mp3", QFileInfo(out + "/cut.mp3").size() / 2));
    QFile old(out + "/old.mp3");
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(modifiedAt(in + "/old.mp3").addSecs(-60),
                            QFileDevice::FileModificationTime));
    old.close();
    QVERIFY(QFile::rename(out + "/link.mp3", elsewhere + "/link.mp3"));
    QVERIFY(QFile::link(elsewhere + "/link.mp3", out + "/link.mp3"));
    const QByteArray linkedBefore = contentOf(elsewhere + "/link.mp3");
    const QDateTime xAt = modifiedAt(out + "/x.mp3");
    const QDateTime x1At = modifiedAt(out + "/x1.mp3");
    const QDateTime ownAt = modifiedAt(out + "/own.mp3");
    QVERIFY(engine.convert());

    QCOMPARE(engine.outcome->skipped, 3);
    QCOMPARE(engine.outcome->converted, 3);
    QVERIFY(engine.outcome->failures.isEmpty());
    QCOMPARE(modifiedAt(out + "/x.mp3"), xAt);
    QCOMPARE(modifiedAt(out + "/x1.mp3"), x1At);
    QCOMPARE(modifiedAt(out + "/own.mp3"), ownAt);
    for (const int row : {0, 1}) {
        const QString result = out + (row == 0 ? "/x.mp3" : "/x1.mp3");
        QCOMPARE(engine.list.state(row), FileListModel::EntryState::AlreadyConverted);
        QCOMPARE(engine.list.detail(row), result);
        QCOMPARE(engine.list.index(row).data(Qt::ToolTipRole).toString(),
                 "already converted: " + result);
    }
    for (int row = 2; row < 5; ++row)
        QCOMPARE(engine.list.state(row), FileListModel::EntryState::Converted);
    QCOMPARE(engine.list.state(5), FileListModel::EntryState::AlreadyConverted);
    QCOMPARE(engine.list.index(5).data(Qt::ToolTipRole).toString(),
             QStringLiteral("already converted at 150 %"));
    QVERIFY(lastsAbout(out + "/cut.mp3", 1 / 1.5));
    QVERIFY(modifiedAt(out + "/old.mp3") > modifiedAt(in + "/old.mp3"));
    QVERIFY(!QFileInfo(out + "/link.mp3").isSymLink());
    QCOMPARE(contentOf(elsewhere + "/link.mp3"), linkedBefore);
    QVERIFY(lastsAbout(out + "/own.mp3", 3 / 1.5));
}

void EngineTest::stoppedRunPicksUpWhereItStopped()
{
    Engine engine;
    engine.choices.jobs = 1;
    const QString in = engine.folder(QStringLiteral("in"));
    const QString out = engine.choices.outputFolder;
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(makeMp3At(in + QStringLiteral("/%1.mp3").arg(i), i == 1 ? 1 : 120));
        engine.list.append(in + QStringLiteral("/%1.mp3").arg(i));
    }
    engine.run.start();
    // The first result is in place and SoX is writing the second one's partial result.
    QTRY_COMPARE(engine.list.state(0), FileListModel::EntryState::Converted);
    QTRY_COMPARE(entriesOf(out).filter(QStringLiteral(".brindlewave-")).size(), 1);
    engine.run.stop();
    QTRY_VERIFY(engine.outcome.has_value());
    QVERIFY(engine.outcome->stopped);
    QCOMPARE(entriesOf(out), QStringList({"1.mp3"}));
    const QDateTime firstAt = modifiedAt(out + "/1.mp3");

    engine.choices.skipConverted = true;
    QVERIFY(engine.convert());
    QCOMPARE(engine.outcome->skipped, 1);
    QCOMPARE(engine.outcome->converted, 3);
    QCOMPARE(engine.list.state(0), FileListModel::EntryState::AlreadyConverted);
    QCOMPARE(modifiedAt(out + "/1.mp3"), firstAt);
    QCOMPARE(entriesOf(out), QStringList({"1.mp3", "2.mp3", "3.mp3", "4.mp3"}));
    for (const char* name : {"2.mp3", "3.mp3", "4.mp3"})
        QVERIFY(lastsAbout(out + '/' + name, 120 / 1.5));
}

QTEST_GUILESS_MAIN(EngineTest)
#include "tst_engine.moc"
