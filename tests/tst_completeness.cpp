// A file a run reports as converted is whole: MP3 files whose length SoX would misread, a SoX
// that stops early without a word, and a disk that fills up, with the real SoX and FFmpeg driving
// the engine without a window. Anything that cannot be converted whole is reported as failed and
// leaves the source as it was.

#include "engine/run/FileJob.h"
#include "dialogs/RunReport.h"
#include "support/AudioFixtures.h"
#include "support/EngineFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>
#include <QtTest>
#include <cerrno>
#include <sys/mount.h>

namespace {

// Set in a child run of this program: the empty folder it mounts a small file system on.
const char* const DiskVariable = "BRINDLEWAVE_TEST_DISK";

// What real-world sources carry that may tell SoX a wrong length (a length frame written in
// seconds, as "0" or stale; a file cut off; a Xing header counting half the frames); "no tag"
// is the plain file.
const QStringList Defects = {
    QStringLiteral("TLEN in seconds"),   QStringLiteral("TLEN 0"),
    QStringLiteral("TLEN far too long"), QStringLiteral("no tag"),
    QStringLiteral("cut mid-frame"),     QStringLiteral("stale Xing frame count")};

// The length of path's audio from FFmpeg's count of its MPEG frames, in ms; -1 when it reads
// none. Neither a length frame nor a Xing header counts.
qint64 framesMsOf(const QString& path)
{
    const QStringList said =
        runTool(QStringLiteral("ffprobe"),
                {"-v", "error", "-select_streams", "a:0", "-count_packets", "-show_entries",
                 "stream=sample_rate,nb_read_packets", "-of", "default=nw=1", path})
            .value_or(QString())
            .split(QLatin1Char('\n'));
    const auto value = [&said](const QString& key) {
        const QStringList line = said.filter(QRegularExpression('^' + key + '='));
        return line.isEmpty() ? 0 : line.first().section(QLatin1Char('='), 1).toLongLong();
    };
    const qint64 rate = value(QStringLiteral("sample_rate"));
    const qint64 frames = value(QStringLiteral("nb_read_packets"));
    if (rate <= 0 || frames <= 0)
        return -1;
    // MPEG-1 layer III frames hold 1152 samples; MPEG-2 and 2.5 frames (below 32 kHz) half as many.
    return qRound64(frames * (rate >= 32000 ? 1152 : 576) * 1000.0 / rate);
}

// Whether resultMs is what sourceMs played at percent lasts, as closely as the engine demands.
bool lengthFits(qint64 resultMs, qint64 sourceMs, int percent)
{
    const double expectedMs = sourceMs * 100.0 / percent;
    return qAbs(resultMs - expectedMs) <= expectedMs * 0.02 + 100;
}

// An ID3v2.3 tag holding just a length frame (TLEN) with the given text.
QByteArray lengthTag(const QByteArray& text)
{
    // Sizes below 128 read the same as plain and as sync-safe numbers.
    const QByteArray frame =
        "TLEN" + QByteArray(3, '\0') + char(text.size() + 1) + QByteArray(3, '\0') + text;
    return "ID3" + QByteArray("\x03\0\0\0\0\0", 6) + char(frame.size()) + frame;
}

QString reasonsOf(const QList<FileFailure>& failures)
{
    QStringList reasons;
    for (const FileFailure& failure : failures)
        reasons.append(failure.source + ": " + FailureText(failure));
    return reasons.join(QLatin1Char('\n'));
}

void setPlace(ConversionChoices& choices, bool inPlace)
{
    choices.saveLocation = inPlace ? SaveLocation::BesideSource : SaveLocation::ToFolder;
}

// Each file at its own bit rate, as the program starts.
void useOwnRate(ConversionChoices& choices)
{
    choices.kbps = std::nullopt;
}

} // namespace

class CompletenessTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void misreadLength_data();
    void misreadLength();
    void codecDelayAndPadding_data();
    void codecDelayAndPadding();
    void resultCutShortFails_data();
    void resultCutShortFails();
    void fullDisk_data();
    void fullDisk();

private:
    void runWithOwnMounts();
    void fillDisk(const QString& disk, bool inPlace, int jobs, const QString& kind);

    QTemporaryDir m_dir;
    // By defect, by name: each source's bytes.
    QMap<QString, QMap<QString, QByteArray>> m_fixtures;
};

void CompletenessTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const QString kind : {"CBR", "VBR"}) {
        const QString plain = m_dir.filePath(kind + ".mp3");
        const QString compression = kind == "CBR" ? "128" : "-4.2";
        QVERIFY(runTool("sox", {"-n", "-r", "44100", "-c", "2", "-C", compression, plain, "synth",
                                "2.5", "sine", "440"}));
        const QByteArray audio = contentOf(plain);
        QCOMPARE(audio.left(200).contains("Xing"), kind == "VBR");
        m_fixtures["TLEN in seconds"][kind] = lengthTag("2.5") + audio;
        m_fixtures["TLEN 0"][kind] = lengthTag("0") + audio;
        m_fixtures["TLEN far too long"][kind] = lengthTag("2500000") + audio;
        m_fixtures["no tag"][kind] = audio;
        m_fixtures["cut mid-frame"][kind] = audio.left(audio.size() / 2 + 57);
    }
    // The Xing header's frame count, after its flags, is halved.
    QByteArray stale = m_fixtures["no tag"]["VBR"];
    char* frameCount = stale.data() + stale.indexOf("Xing") + 8;
    qToBigEndian(qFromBigEndian<quint32>(frameCount) / 2, frameCount);
    m_fixtures["stale Xing frame count"]["VBR"] = stale;
    for (const QString& defect : Defects)
        QVERIFY(m_fixtures.contains(defect));
}

void CompletenessTest::misreadLength_data()
{
    QTest::addColumn<QString>("defect");
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("inPlace");
    for (const QString& defect : Defects) {
        for (const int percent : {50, 100, 150}) {
            for (const bool inPlace : {false, true}) {
                QTest::addRow("%s, %d %%, %s", qPrintable(defect), percent,
                              inPlace ? "in place" : "to a folder")
                    << defect << percent << inPlace;
            }
        }
    }
}

void CompletenessTest::misreadLength()
{
    QFETCH(QString, defect);
    QFETCH(int, percent);
    QFETCH(bool, inPlace);
    Engine engine;
    engine.choices.jobs = 2;
    engine.choices.speedPercent = percent;
    useOwnRate(engine.choices);
    setPlace(engine.choices, inPlace);
    const QString in = engine.folder("in");
    const QMap<QString, QByteArray> files = m_fixtures.value(defect);
    QMap<QString, qint64> sourceMs;
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QString source = in + '/' + file.key() + ".mp3";
        writeFile(source, file.value());
        sourceMs[file.key()] = framesMsOf(source);
        QVERIFY(sourceMs[file.key()] > 1000);
        engine.list.append(source);
    }
    QVERIFY(engine.convert());

    // A file reported as failed is left as it was; every other one is whole.
    QStringList failed;
    for (const FileFailure& failure : engine.outcome->failures)
        failed.append(failure.source);
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QString source = in + '/' + file.key() + ".mp3";
        const QString result =
            (inPlace ? in : engine.choices.outputFolder) + '/' + file.key() + ".mp3";
        if (failed.contains(source)) {
            QVERIFY(contentOf(source) == file.value());
            QVERIFY(inPlace || !QFile::exists(result));
            continue;
        }
        // The result's frames are all there, and its tags tell their length: read as SoX reads
        // it by default, it is whole too.
        const qint64 resultMs = framesMsOf(result);
        const qint64 toldMs =
            qRound64(runTool("soxi", {"-D", result}).value_or(QString()).toDouble() * 1000);
        const QString lengths = QStringLiteral("%1: %2 ms made of %3 ms, %4 ms told")
                                    .arg(file.key())
                                    .arg(resultMs)
                                    .arg(sourceMs[file.key()])
                                    .arg(toldMs);
        QVERIFY2(lengthFits(resultMs, sourceMs[file.key()], percent), qPrintable(lengths));
        QVERIFY2(lengthFits(toldMs, sourceMs[file.key()], percent), qPrintable(lengths));
    }
    // SoX reads every one of them to its last frame.
    QVERIFY2(failed.isEmpty(), qPrintable(reasonsOf(engine.outcome->failures)));
    QCOMPARE(engine.outcome->converted, files.size());
    QCOMPARE(entriesOf(in).filter(".brindlewave"), QStringList());
    QCOMPARE(entriesOf(engine.choices.outputFolder).filter(".brindlewave"), QStringList());
}

void CompletenessTest::codecDelayAndPadding_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("keepPitch");
    const QString low = QStringLiteral("mono at 8, 11.025 and 16 kHz");
    const QString tiny = QStringLiteral("0.1 s and one frame");
    QTest::newRow("mono at low rates, 150 %") << low << 150 << false;
    QTest::newRow("mono at low rates, 175 %") << low << 175 << false;
    QTest::newRow("mono at low rates, 199 %") << low << 199 << false;
    QTest::newRow("mono at low rates, 199 %, keep pitch") << low << 199 << true;
    QTest::newRow("0.1 s and one frame, 1 %") << tiny << 1 << false;
    QTest::newRow("0.1 s and one frame, 10 %") << tiny << 10 << false;
    QTest::newRow("0.1 s and one frame, 10 %, keep pitch") << tiny << 10 << true;
}

// Short files and files at low sample rates, where the encoder's delay and padding (up to a
// quarter of a second at 8 kHz), or one frame stretched a hundredfold, are a large part of the
// length: they are converted, and whole.
void CompletenessTest::codecDelayAndPadding()
{
    QFETCH(QString, kind);
    QFETCH(int, percent);
    QFETCH(bool, keepPitch);
    Engine engine;
    engine.choices.jobs = 2;
    engine.choices.speedPercent = percent;
    engine.choices.keepPitch = keepPitch;
    useOwnRate(engine.choices);
    const QString in = engine.folder("in");
    // By name: the audio's length in seconds.
    QMap<QString, double> seconds;
    const bool lowRates = kind.startsWith("mono");
    for (const int rate :
         lowRates ? QList<int>{8000, 11025, 16000} : QList<int>{8000, 16000, 44100}) {
        const double frame = (rate < 32000 ? 576.0 : 1152.0) / rate;
        for (const double length :
             lowRates ? QList<double>{0.5, 3, 7} : QList<double>{0.1, frame}) {
            const QString name = QStringLiteral("%1 Hz, %2.mp3")
                                     .arg(rate)
                                     .arg(length == frame ? QStringLiteral("one frame")
                                                          : QString::number(length) + " s");
            // Made at its own rate, so that one frame's length is exact.
            QVERIFY(runTool("sox",
                            {"-r", QString::number(rate), "-n", "-c", "1", in + '/' + name, "synth",
                             QString::number(qRound(rate * length)) + 's', "sine", "440"}));
            seconds[name] = length;
            engine.list.append(in + '/' + name);
        }
    }
    QVERIFY(engine.convert());

    QVERIFY2(engine.outcome->failures.isEmpty(), qPrintable(reasonsOf(engine.outcome->failures)));
    QCOMPARE(engine.outcome->converted, seconds.size());
    // Nothing of the audio is cut off.
    for (auto file = seconds.cbegin(); file != seconds.cend(); ++file) {
        const qint64 resultMs = framesMsOf(engine.choices.outputFolder + '/' + file.key());
        QVERIFY2(resultMs >= qFloor(file.value() * 100000 / percent),
                 qPrintable(QStringLiteral("%1: %2 ms").arg(file.key()).arg(resultMs)));
    }
}

void CompletenessTest::resultCutShortFails_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QString>("name"); // the source's; an MP3 SoX reads, else FFmpeg decodes it
    QTest::newRow("to a folder") << false << "a.mp3";
    QTest::newRow("in place") << true << "a.mp3";
    QTest::newRow("FLAC decoded by FFmpeg, to a folder") << false << "a.flac";
    QTest::newRow("M4B decoded by FFmpeg, in place") << true << "a.m4b";
}

void CompletenessTest::resultCutShortFails()
{
    QFETCH(bool, inPlace);
    QFETCH(QString, name);
    QTemporaryDir temp;
    DeployedTools tools;
    tools.folder = temp.path();
    tools.sox = temp.filePath("sox");
    tools.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    // SoX that loses the second half of its result and still ends with 0, saying nothing. Its
    // result is the last file it names: SoX's output follows its input.
    const QString realSox = QStandardPaths::findExecutable("sox");
    QVERIFY(!realSox.isEmpty() && !tools.ffmpeg.isEmpty());
    writeFile(tools.sox, QStringLiteral("#!/bin/sh\n'%1' \"$@\" || exit\n"
                                        "for arg; do [ -f \"$arg\" ] && result=$arg; done\n"
                                        "size=$(stat -c %s \"$result\")\n"
                                        "truncate -s $((size / 2)) \"$result\"\n")
                             .arg(realSox)
                             .toUtf8());
    QVERIFY(QFile::setPermissions(tools.sox, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString music = temp.filePath("music");
    QVERIFY(QDir().mkdir(music));
    const QString source = music + '/' + name;
    const bool mp3 = name.endsWith(".mp3");
    if (mp3)
        QVERIFY(makeMp3(source, 3));
    else if (name.endsWith(".m4b"))
        QVERIFY(makeBook(source, 3, {}));
    else
        QVERIFY(makeAudio(source, 3));
    const QByteArray before = contentOf(source);
    const qint64 sourceMs = mp3 ? framesMsOf(source) : qRound64(durationOf(source) * 1000);

    FileTask task;
    task.source = source;
    task.output = inPlace ? source : music + "/b.mp3";
    task.kbps = 64;
    task.speedPercent = 50;
    FileJob job(task, tools);
    std::optional<FileOutcome> outcome;
    connect(&job, &FileJob::finished, this, [&outcome](const FileOutcome& o) { outcome = o; });
    job.start();
    QTRY_VERIFY_WITH_TIMEOUT(outcome, 60000);

    QCOMPARE(outcome->result, FileOutcome::Result::Failed);
    const QString reason = FailureText(outcome->failure);
    const QRegularExpressionMatch lengths =
        QRegularExpression(R"(^The result is ([0-9.]+) s long but should be ([0-9.]+) s\.$)")
            .match(reason);
    QVERIFY2(lengths.hasMatch(), qPrintable(reason));
    const double expected = sourceMs * 2 / 1000.0;
    QVERIFY2(qAbs(lengths.captured(2).toDouble() - expected) <= 0.05, qPrintable(reason));
    QVERIFY2(qAbs(lengths.captured(1).toDouble() - expected / 2) <= 0.2, qPrintable(reason));
    QCOMPARE(contentOf(source), before);
    QCOMPARE(entriesOf(music), QStringList(name));
}

void CompletenessTest::fullDisk_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("jobs");     // each converting a source of its own
    QTest::addColumn<QString>("kind"); // of the sources: "mp3", or "m4b", decoded by FFmpeg
    QTest::newRow("in place") << true << 1 << "mp3";
    QTest::newRow("to a folder") << false << 1 << "mp3";
    // Jobs that fail first free their room before the others look.
    QTest::newRow("in place, 2 jobs") << true << 2 << "mp3";
    QTest::newRow("to a folder, 2 jobs") << false << 2 << "mp3";
    QTest::newRow("in place, 4 jobs") << true << 4 << "mp3";
    QTest::newRow("to a folder, 4 jobs") << false << 4 << "mp3";
    // FFmpeg ends with SoX, having decoded no more of the book than SoX could write.
    QTest::newRow("M4B to a folder, 2 jobs") << false << 2 << "m4b";
}

void CompletenessTest::fullDisk()
{
    QFETCH(bool, inPlace);
    QFETCH(int, jobs);
    QFETCH(QString, kind);
    const QString disk = qEnvironmentVariable(DiskVariable);
    if (disk.isEmpty())
        runWithOwnMounts();
    else
        fillDisk(disk, inPlace, jobs, kind);
}

// Runs the current row again in a child of this program that has mounts of its own, where it is
// root of a user namespace and may mount a small file system; skips when the system allows no
// such namespace.
void CompletenessTest::runWithOwnMounts()
{
    QTemporaryDir disk;
    QVERIFY(disk.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(DiskVariable, disk.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString function = QTest::currentTestFunction();
    const QString row = QTest::currentDataTag();
    child.start("unshare", {"--user", "--map-root-user", "--mount",
                            QCoreApplication::applicationFilePath(), function + ':' + row});
    QVERIFY(child.waitForFinished(180000));
    const QString said = QString::fromUtf8(child.readAll());
    if (!said.contains("Start testing"))
        QSKIP(qPrintable("A file system cannot be mounted here: " + said.trimmed()));
    if (const QStringList skipped = said.split('\n').filter("SKIP   :"); !skipped.isEmpty())
        QSKIP(qPrintable(skipped.first()));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("PASS   : CompletenessTest::%1(%2)").arg(function, row)),
             qPrintable(said));
}

// Sources of 60 s, one for each job, whose results at 50 % cannot fit on the small file system at
// disk: in place, the sources nearly fill it; else the output folder is on it.
void CompletenessTest::fillDisk(const QString& disk, bool inPlace, int jobs, const QString& kind)
{
    Engine engine;
    engine.choices.speedPercent = 50;
    engine.choices.jobs = jobs;
    useOwnRate(engine.choices);
    setPlace(engine.choices, inPlace);
    engine.choices.outputFolder = disk;
    const QString made = engine.folder("in") + "/long." + kind;
    QVERIFY(kind == "mp3" ? makeMp3(made, 60, 128) : makeBook(made, 60, {}));
    const qint64 size = QFileInfo(made).size();
    // Half a MB free, where SoX would write twice each source's size.
    const qint64 room = (inPlace ? size * jobs : 0) + 512 * 1024;
    const QByteArray options = "size=" + QByteArray::number(room / 1024 + 1) + 'k';
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        QSKIP(qPrintable("A file system cannot be mounted here: " + qt_error_string(errno)));
    }
    QStringList sources;
    for (int i = 1; i <= jobs; ++i) {
        sources.append((inPlace ? disk : engine.folder("in")) + QStringLiteral("/long%1.").arg(i) +
                       kind);
        QVERIFY(QFile::copy(made, sources.last()));
    }
    const QByteArray before = contentOf(made);
    engine.list.append(sources);
    QVERIFY(engine.convert());

    QCOMPARE(engine.outcome->converted, 0);
    QCOMPARE(engine.outcome->failures.size(), jobs);
    for (int i = 0; i < jobs; ++i) {
        const FileFailure failure = engine.outcome->failures[i];
        const QString reason = FailureText(failure);
        QCOMPARE(failure.source, sources[i]);
        QVERIFY2(reason.startsWith("No space left on the device that holds \"" + disk),
                 qPrintable(reason));
        QVERIFY(contentOf(sources[i]) == before);
    }
    QStringList left = entriesOf(disk);
    for (QString& name : left)
        name = disk + '/' + name;
    QCOMPARE(left, inPlace ? sources : QStringList());
}

QTEST_GUILESS_MAIN(CompletenessTest)
#include "tst_completeness.moc"
