// The conversion engine on its own: no window, no widget library, a QCoreApplication, the real
// SoX and FFmpeg, and several files converted at the same time.

#include "support/AudioFixtures.h"
#include "support/EngineFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <optional>
#include <sched.h>
#include <unistd.h>

namespace {

QStringList sourcesOf(const QList<ReportEntry>& failures)
{
    QStringList sources;
    for (const ReportEntry& failure : failures)
        sources.append(failure.path);
    return sources;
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
    void ownRateIgnoresTagTexts_data();
    void ownRateIgnoresTagTexts();
    void stopEndsEveryJob();
    void runWithoutSoxEndsAtOnce();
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
    QList<double> starts = engine.values;
    starts.removeLast();
    QVERIFY(std::is_sorted(starts.begin(), starts.end()));
    QCOMPARE(starts.last(), 100.0);
    QCOMPARE(engine.values.last(), 0.0);
    QCOMPARE(engine.captions.last(), QStringLiteral("Progress Bar"));
    for (const QString& name : names)
        QVERIFY(engine.captions.contains("Processing: " + name));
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
    engine.choices.saveToFolder = !besideSource;
    engine.choices.saveBesideSource = besideSource;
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
    engine.choices.kbpsIndex = 0;
    engine.choices.kbpsText = BitRateEntries().first();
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

void EngineTest::stopEndsEveryJob()
{
    Engine engine;
    engine.choices.jobs = 3;
    engine.choices.saveToFolder = false;
    engine.choices.saveBesideSource = true;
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
    QVERIFY2(engine.outcome->abortReason.startsWith("Could not start \"" + sox + "\""),
             qPrintable(engine.outcome->abortReason));
    QCOMPARE(engine.outcome->failures.size(), 1);
    QCOMPARE(engine.outcome->converted, 0);
    QCOMPARE(engine.dialogs.shown.size(), 0);
    QCOMPARE(entriesOf(engine.choices.outputFolder), QStringList());
}

QTEST_GUILESS_MAIN(EngineTest)
#include "tst_engine.moc"
