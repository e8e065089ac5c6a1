#include "engine/audio/PauseCuts.h"
#include "engine/audio/PauseFinder.h"
#include "engine/run/ConvertedResult.h"
#include "engine/run/FileJob.h"
#include "engine/tags/Mp3Tags.h"
#include "support/AudioFixtures.h"
#include "support/ConversionFixtures.h"
#include "support/Id3Fixtures.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>
#include <optional>

using namespace Id3Fixture;

Q_DECLARE_METATYPE(QList<PauseCut>)
Q_DECLARE_METATYPE(QList<quint32>)

namespace {

constexpr double Pi = 3.14159265358979323846;

// A stretch of the synthetic recording: a tone at toneDb dBFS (none: only the background) for ms.
struct Stretch {
    int ms = 0;
    std::optional<double> toneDb;
};

double amplitude(double db)
{
    return 32767.0 * std::pow(10.0, db / 20);
}

// Mono 16-bit samples at the finder's rate: the stretches one after the other over seeded noise
// at noiseDb dBFS (none: digital silence). A tone's level is its RMS.
QByteArray recording(const QList<Stretch>& stretches, std::optional<double> noiseDb)
{
    QRandomGenerator random(7);
    QByteArray samples;
    qint64 at = 0;
    for (const Stretch& stretch : stretches) {
        const qint64 count = qint64(stretch.ms) * PauseFinder::SampleRate / 1000;
        for (qint64 i = 0; i < count; ++i, ++at) {
            double value = 0;
            // Uniform noise has an RMS of its peak over the square root of 3.
            if (noiseDb)
                value += amplitude(*noiseDb) * std::sqrt(3.0) * (random.generateDouble() * 2 - 1);
            if (stretch.toneDb)
                value += amplitude(*stretch.toneDb) * std::sqrt(2.0) *
                         std::sin(2 * Pi * 300 * double(at) / PauseFinder::SampleRate);
            const qint16 sample = qint16(std::clamp(std::lround(value), -32768L, 32767L));
            samples.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
        }
    }
    return samples;
}

// Fed in pieces of an odd size, as a pipe hands them over: samples are split between pieces.
void feedInPieces(PauseFinder& finder, const QByteArray& samples)
{
    for (qsizetype at = 0; at < samples.size(); at += 1001)
        finder.feed(
            QByteArrayView(samples).sliced(at, std::min<qsizetype>(1001, samples.size() - at)));
}

PauseCuts cutsOf(const QByteArray& samples)
{
    PauseFinder finder;
    feedInPieces(finder, samples);
    return finder.cuts();
}

// The files this process holds open in folder, as /proc/self/fd entries: a temporary file may
// have no name there until it is asked for one.
QStringList filesOpenIn(const QString& folder)
{
    QStringList open;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().startsWith(folder + '/'))
            open.append(fds.filePath(fd));
    return open;
}

// Read speech: words, gaps inside a sentence, a breath, and pauses between sentences.
QList<Stretch> speech(double db)
{
    return {{400, db}, {120, {}}, {500, db}, {250, {}}, {700, db}, {2000, {}},
            {600, db}, {290, {}}, {500, db}, {600, {}}, {800, db}};
}

// What the rule cuts from the pauses of speech(): the middle of the 2 s and of the 600 ms pause.
const QList<PauseCut> SpeechCuts = {{1970 + 500, 1000}, {5360 + 150, 300}};

// SoX's raw samples of an audio file: mono 16-bit at 44.1 kHz.
QList<qint16> samplesOf(const QString& path)
{
    QProcess sox;
    sox.start(QStandardPaths::findExecutable("sox"),
              {path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-c", "1", "-r",
               "44100", "-"});
    sox.waitForFinished(30000);
    const QByteArray bytes = sox.readAllStandardOutput();
    QList<qint16> samples;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        samples.append(qint16(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    return samples;
}

int largestStep(const QList<qint16>& samples, qsizetype from, qsizetype to)
{
    int largest = 0;
    for (qsizetype i = std::max<qsizetype>(from, 1); i < std::min(to, samples.size()); ++i)
        largest = std::max(largest, std::abs(int(samples[i]) - int(samples[i - 1])));
    return largest;
}

} // namespace

class PausesTest : public QObject {
    Q_OBJECT

private slots:
    void keptLength_data();
    void keptLength();
    void cutsMapTimes_data();
    void cutsMapTimes();
    void resultTimesMapBack_data();
    void resultTimesMapBack();
    void findsPauses_data();
    void findsPauses();
    void badInputs_data();
    void badInputs();
    void longFilesPutLevelsAside_data();
    void longFilesPutLevelsAside();
    void tagTimesFollowCuts();
    void mpegFrameTimesFollowCuts_data();
    void mpegFrameTimesFollowCuts();
    void conversionCutsPauses_data();
    void conversionCutsPauses();
    void stopWhileFindingPauses();
};

void PausesTest::keptLength_data()
{
    QTest::addColumn<qint64>("pauseMs");
    QTest::addColumn<qint64>("keptMs");
    QTest::newRow("gap between words") << qint64(120) << qint64(120);
    QTest::newRow("just short of a pause") << qint64(299) << qint64(299);
    QTest::newRow("shortest pause keeps 250 ms") << qint64(300) << qint64(250);
    QTest::newRow("half of 500 ms is too short") << qint64(500) << qint64(250);
    QTest::newRow("half") << qint64(1200) << qint64(600);
    QTest::newRow("half up to 1 s") << qint64(2000) << qint64(1000);
    QTest::newRow("long pause keeps 1 s") << qint64(4000) << qint64(1000);
}

void PausesTest::keptLength()
{
    QFETCH(qint64, pauseMs);
    QFETCH(qint64, keptMs);
    QCOMPARE(KeptPauseMs(pauseMs), keptMs);
}

void PausesTest::cutsMapTimes_data()
{
    QTest::addColumn<QList<PauseCut>>("cuts");
    QTest::addColumn<double>("sourceMs");
    QTest::addColumn<double>("resultMs");
    QTest::addColumn<qint64>("removedMs");
    const QList<PauseCut> two = {{1000, 500}, {3000, 1000}};
    QTest::newRow("no cuts") << QList<PauseCut>() << 1234.0 << 1234.0 << qint64(0);
    QTest::newRow("before the first cut") << two << 999.0 << 999.0 << qint64(1500);
    QTest::newRow("at a cut's start") << two << 1000.0 << 1000.0 << qint64(1500);
    QTest::newRow("inside a cut lands at its join") << two << 1200.0 << 1000.0 << qint64(1500);
    QTest::newRow("at a cut's end") << two << 1500.0 << 1000.0 << qint64(1500);
    QTest::newRow("between cuts") << two << 2000.0 << 1500.0 << qint64(1500);
    QTest::newRow("inside the second cut") << two << 3999.0 << 2500.0 << qint64(1500);
    QTest::newRow("after both") << two << 5000.5 << 3500.5 << qint64(1500);
    QTest::newRow("empty and overlapping cuts left out")
        << QList<PauseCut>{{500, 0}, {1000, 500}, {1200, 300}, {3000, 1000}} << 5000.0 << 3500.0
        << qint64(1500);
    QTest::newRow("cuts out of order left out")
        << QList<PauseCut>{{3000, 1000}, {1000, 500}} << 5000.0 << 4000.0 << qint64(1000);
}

void PausesTest::cutsMapTimes()
{
    QFETCH(QList<PauseCut>, cuts);
    QFETCH(double, sourceMs);
    QFETCH(double, resultMs);
    QFETCH(qint64, removedMs);
    const PauseCuts map(cuts);
    QCOMPARE(map.resultMs(sourceMs), resultMs);
    QCOMPARE(map.removedMs(), removedMs);
}

// Where a preview heard up to a result time goes on from in the source: at a join, after its cut.
void PausesTest::resultTimesMapBack_data()
{
    QTest::addColumn<double>("resultMs");
    QTest::addColumn<double>("sourceMs");
    QTest::newRow("before the first cut") << 999.0 << 999.0;
    QTest::newRow("at the first join") << 1000.0 << 1500.0;
    QTest::newRow("between cuts") << 1500.0 << 2000.0;
    QTest::newRow("at the second join") << 2500.0 << 4000.0;
    QTest::newRow("after both") << 3500.5 << 5000.5;
}

void PausesTest::resultTimesMapBack()
{
    QFETCH(double, resultMs);
    QFETCH(double, sourceMs);
    const PauseCuts map({{1000, 500}, {3000, 1000}});
    QCOMPARE(map.sourceMs(resultMs), sourceMs);
    QCOMPARE(map.resultMs(sourceMs), resultMs);
}

void PausesTest::findsPauses_data()
{
    QTest::addColumn<QList<Stretch>>("stretches");
    QTest::addColumn<std::optional<double>>("noiseDb");
    QTest::addColumn<QList<PauseCut>>("expected");
    const std::optional<double> silent;
    QTest::newRow("clean") << speech(-18) << silent << SpeechCuts;
    QTest::newRow("noise at -60 dBFS") << speech(-18) << std::optional(-60.0) << SpeechCuts;
    QTest::newRow("noise at -50 dBFS") << speech(-18) << std::optional(-50.0) << SpeechCuts;
    QTest::newRow("noise at -42 dBFS") << speech(-18) << std::optional(-42.0) << SpeechCuts;
    QTest::newRow("quiet speaker") << speech(-48) << std::optional(-75.0) << SpeechCuts;
    // A soft syllable 20 dB below the speech inside a long pause is kept: the pause is two.
    QTest::newRow("soft syllable inside a pause")
        << QList<Stretch>{{800, -20.0}, {1000, {}}, {150, -40.0}, {1000, {}}, {800, -20.0}}
        << std::optional(-60.0) << QList<PauseCut>{{800 + 250, 500}, {1950 + 250, 500}};
    QTest::newRow("pauses all shorter than 300 ms")
        << QList<Stretch>{{500, -20.0}, {290, {}}, {500, -20.0}, {200, {}}, {500, -20.0}}
        << std::optional(-50.0) << QList<PauseCut>();
}

void PausesTest::findsPauses()
{
    QFETCH(QList<Stretch>, stretches);
    QFETCH(std::optional<double>, noiseDb);
    QFETCH(QList<PauseCut>, expected);
    QCOMPARE(cutsOf(recording(stretches, noiseDb)).cuts(), expected);
}

void PausesTest::badInputs_data()
{
    QTest::addColumn<QByteArray>("samples");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("one sample") << QByteArray(2, '\1');
    QTest::newRow("half a sample") << QByteArray(1, '\1');
    QTest::newRow("one 10 ms frame") << recording({{10, -20.0}}, std::nullopt);
    QTest::newRow("digital silence") << recording({{5000, {}}}, std::nullopt);
    QTest::newRow("noise alone") << recording({{5000, {}}}, -30.0);
    QTest::newRow("a steady tone") << recording({{5000, -20.0}}, -60.0);
    QTest::newRow("one long pause") << recording({{100, -20.0}, {6000, {}}}, -60.0);
}

// Nothing to tell pauses from: the audio is left whole.
void PausesTest::badInputs()
{
    QFETCH(QByteArray, samples);
    const PauseCuts cuts = cutsOf(samples);
    QVERIFY(cuts.isEmpty());
    QCOMPARE(cuts.resultMs(1000), 1000.0);
}

// A finder holding 1000 level bytes (10 s) in memory is fed speech() over and over, then a tone
// to make up the length: past 1000 bytes its levels go to a private temporary file, read back
// in blocks, and the cuts are those of each speech() whatever went where. With no temporary
// folder to write in, the levels stay in memory.
void PausesTest::longFilesPutLevelsAside_data()
{
    QTest::addColumn<int>("speeches");
    QTest::addColumn<int>("toneMs");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<bool>("putAside");
    // One speech() is 6760 ms, 676 level bytes.
    QTest::newRow("one byte short of the bound") << 1 << 3230 << true << false;
    QTest::newRow("at the bound") << 1 << 3240 << true << false;
    QTest::newRow("one byte past the bound") << 1 << 3250 << true << true;
    QTest::newRow("several blocks and a part") << 7 << 10 << true << true;
    QTest::newRow("no temporary folder") << 7 << 10 << false << false;
}

void PausesTest::longFilesPutLevelsAside()
{
    QFETCH(int, speeches);
    QFETCH(int, toneMs);
    QFETCH(bool, folderExists);
    QFETCH(bool, putAside);
    QList<Stretch> stretches;
    QList<PauseCut> expected;
    for (int i = 0; i < speeches; ++i) {
        stretches += speech(-18);
        for (const PauseCut& cut : SpeechCuts)
            expected.append({cut.fromMs + i * 6760, cut.lengthMs});
    }
    stretches.append({toneMs, -18.0});
    QTemporaryDir temp;
    const QString folder = folderExists ? temp.path() : temp.filePath("missing");
    const QByteArray oldTemp = qgetenv("TEMP");
    qputenv("TEMP", folder.toLocal8Bit());
    const auto restore = qScopeGuard([&oldTemp] { qputenv("TEMP", oldTemp); });

    auto finder = std::make_unique<PauseFinder>(1000);
    feedInPieces(*finder, recording(stretches, -50.0));
    const QStringList files = filesOpenIn(temp.path());
    QCOMPARE(files.size(), putAside ? 1 : 0);
    if (putAside)
        QCOMPARE(QFileInfo(files[0]).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    QCOMPARE(finder->cuts().cuts(), expected);
    finder.reset();
    QCOMPARE(filesOpenIn(temp.path()), QStringList());
    QVERIFY(QDir(temp.path()).isEmpty());
}

// Chapters, their table of contents and synchronised lyrics are moved through the cuts and then
// the speed; the length frame is the result's.
void PausesTest::tagTimesFollowCuts()
{
    QTemporaryDir temp;
    const QString result = temp.filePath("result.mp3");
    QVERIFY(makeMp3(result, 1));
    const QByteArray tag =
        tagOf(4, tocFrame(4, "toc", true, {"ch1", "ch2", "ch3"}) +
                     chapterFrame(4, "ch1", 0, 1200, "One", TagLib::String::UTF8) +
                     chapterFrame(4, "ch2", 1200, 3000, "Two", TagLib::String::UTF8) +
                     chapterFrame(4, "ch3", 3000, 6000, "Three", TagLib::String::UTF8) +
                     lyricsFrame(4, 2, {500, 1200, 2500, 4500}) + lyricsFrame(4, 1, {500, 4500}));
    const TimeMap times(1.5, PauseCuts({{1000, 500}, {3000, 1000}}));
    const TagCopyResult copied = PutFittedTag(
        TagLib::ByteVector(tag.constData(), unsigned(tag.size())), result, 3000, times);
    QVERIFY2(copied.problem.isEmpty(), qPrintable(copied.problem));

    const TimedTag made = timedTagOf(result);
    QCOMPARE(made.chapters.size(), 3);
    // 1200 lies in the first cut: the chapter begins at its join, 1000 ms, played at 1.5 times.
    const QList<QPair<qint64, qint64>> expected = {{0, 667}, {667, 1667}, {1667, 3000}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(made.chapters[i].start, expected[i].first);
        QCOMPARE(made.chapters[i].end, expected[i].second);
    }
    QCOMPARE(made.contents.size(), 1);
    QCOMPARE(made.contents[0].children, QList<QByteArray>({"ch1", "ch2", "ch3"}));
    QCOMPARE(made.timed.size(), 2);
    // In milliseconds the cuts count; in MPEG frames, with no MP3 source to give their length, only
    // the speed does.
    QCOMPARE(made.timed[0].times, QList<qint64>({333, 667, 1333, 2000}));
    QCOMPARE(made.timed[1].times, QList<qint64>({333, 3000}));
}

// Lyrics timed in MPEG frames of an MP3 source go through the cuts in the source's frame length
// (1152 samples for MPEG-1, 576 for MPEG-2 and 2.5), then the speed.
void PausesTest::mpegFrameTimesFollowCuts_data()
{
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<QList<quint32>>("frames");
    QTest::addColumn<QList<qint64>>("expected");
    // 24 ms frames: 480 ms before the cuts, 1200 inside the first, 2400 and 4800 after each.
    QTest::newRow("MPEG-1 at 48 kHz")
        << 48000 << QList<quint32>{20, 50, 100, 200} << QList<qint64>{13, 28, 53, 92};
    QTest::newRow("MPEG-2 at 24 kHz")
        << 24000 << QList<quint32>{20, 50, 100, 200} << QList<qint64>{13, 28, 53, 92};
    // 48 ms frames, the same times.
    QTest::newRow("MPEG-2.5 at 12 kHz")
        << 12000 << QList<quint32>{10, 25, 50, 100} << QList<qint64>{7, 14, 26, 46};
}

void PausesTest::mpegFrameTimesFollowCuts()
{
    QFETCH(int, sampleRate);
    QFETCH(QList<quint32>, frames);
    QFETCH(QList<qint64>, expected);
    QTemporaryDir temp;
    const QString audio = temp.filePath("audio.mp3");
    QVERIFY(runTool(QStandardPaths::findExecutable("sox"),
                    {"-n", "-r", QString::number(sampleRate), "-c", "1", "-C", "32", audio, "synth",
                     "6", "sin", "440"}));
    const QString source = temp.filePath("source.mp3");
    writeFile(source, tagOf(4, lyricsFrame(4, 1, frames)) + contentOf(audio));
    const QString result = temp.filePath("result.mp3");
    QVERIFY(QFile::copy(audio, result));

    const TagCopyResult copied =
        CopyTags(source, result, 2000, TimeMap(1.5, PauseCuts({{1000, 500}, {3000, 1000}})));
    QVERIFY2(copied.problem.isEmpty(), qPrintable(copied.problem));
    const TimedTag made = timedTagOf(result);
    QCOMPARE(made.timed.size(), 1);
    QCOMPARE(made.timed[0].times, expected);
}

// A recording with a hum under its tones and two long pauses is converted at 150 %: the result
// lasts what the cuts leave divided by the speed, its chapter follows its audio, and the joins,
// set in the hum, make no click.
void PausesTest::conversionCutsPauses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("MP3 with ID3 chapters, read by SoX") << "mp3";
    QTest::newRow("M4B with chapters, decoded by FFmpeg") << "m4b";
}

void PausesTest::conversionCutsPauses()
{
    QFETCH(QString, kind);
    QTemporaryDir temp;
    const QString sox = QStandardPaths::findExecutable("sox");
    QVERIFY(!sox.isEmpty());
    const QStringList made = {"-n", "-r", "44100", "-c", "1", "-b", "16"};
    const auto file = [&](const QString& name) { return temp.filePath(name); };
    QVERIFY(runTool(
        sox, made + QStringList{file("tone.wav"), "synth", "1", "sin", "440", "vol", "0.3"}));
    QVERIFY(runTool(sox, made + QStringList{file("long.wav"), "trim", "0", "2.5"}));
    QVERIFY(runTool(sox, made + QStringList{file("short.wav"), "trim", "0", "1"}));
    QVERIFY(runTool(sox, {file("tone.wav"), file("long.wav"), file("tone.wav"), file("short.wav"),
                          file("tone.wav"), file("tones.wav")}));
    // A hum at -43 dBFS whose frequency leaves the audio on either side of a cut out of phase.
    QVERIFY(runTool(
        sox, made + QStringList{file("hum.wav"), "synth", "6.5", "sin", "52.5", "vol", "0.01"}));
    const QString mixed = file("mixed.wav");
    QVERIFY(runTool(sox, {"-m", "-v", "1", file("tones.wav"), "-v", "1", file("hum.wav"), mixed}));
    // The second chapter begins with the second tone.
    const QString source = file("source." + kind);
    if (kind == "mp3") {
        QVERIFY(runTool(sox, {mixed, "-C", "128", file("audio.mp3")}));
        writeFile(source,
                  tagOf(4, tocFrame(4, "toc", true, {"ch1", "ch2"}) +
                               chapterFrame(4, "ch1", 0, 3500, "One", TagLib::String::UTF8) +
                               chapterFrame(4, "ch2", 3500, 6500, "Two", TagLib::String::UTF8)) +
                      contentOf(file("audio.mp3")));
    } else {
        writeFile(file("chapters.txt"), ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\n"
                                        "END=3500\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1000\n"
                                        "START=3500\nEND=6500\ntitle=Two\n");
        QVERIFY(runTool(QStandardPaths::findExecutable("ffmpeg"),
                        {"-v", "error", "-i", mixed, "-i", file("chapters.txt"), "-map_metadata",
                         "1", "-c:a", "aac", "-b:a", "96k", source}));
    }

    DeployedTools tools;
    tools.folder = temp.path();
    tools.sox = sox;
    tools.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    FileTask task;
    task.source = source;
    task.output = file("result.mp3");
    task.kbps = 128;
    task.speedPercent = 150;
    task.shortenPauses = true;
    FileJob job(task, tools);
    std::optional<FileOutcome> outcome;
    connect(&job, &FileJob::finished, this, [&outcome](const FileOutcome& o) { outcome = o; });
    job.start();
    QTRY_VERIFY_WITH_TIMEOUT(outcome, 60000);
    QCOMPARE(outcome->result, FileOutcome::Result::Converted);

    // The 2.5 s pause keeps 1 s and the 1 s pause 500 ms: 2 s less, played at 1.5 times.
    QVERIFY2(std::abs(outcome->pausesSavedMs - 1333) <= 15,
             qPrintable(QString::number(outcome->pausesSavedMs)));
    const qint64 expectedMs = (*outcome->sourceMs - 2000) * 2 / 3;
    QVERIFY2(std::abs(*outcome->resultMs - expectedMs) <= 40,
             qPrintable(QStringLiteral("%1 ms, not %2").arg(*outcome->resultMs).arg(expectedMs)));
    // A later run knows the result as made with the same choices, pauses and all.
    ConversionChoices choices;
    choices.speedPercent = 150;
    choices.kbps = 128;
    choices.shortenPauses = true;
    QVERIFY(IsConvertedResult(source, task.output, choices));
    choices.shortenPauses = false;
    QVERIFY(!IsConvertedResult(source, task.output, choices));

    const TimedTag tag = timedTagOf(task.output);
    QCOMPARE(tag.chapters.size(), 2);
    QVERIFY2(std::abs(tag.chapters[1].start - 1333) <= 10,
             qPrintable(QString::number(tag.chapters[1].start)));

    // The shortened pauses are the long quiet stretches of the result, each with a join in its
    // middle: there the hum moves no faster than where it is whole.
    const QList<qint16> samples = samplesOf(task.output);
    constexpr qsizetype Window = 441;
    QList<QPair<qsizetype, qsizetype>> quiet;
    for (qsizetype at = 0; at + Window <= samples.size(); at += Window) {
        double squares = 0;
        for (qsizetype i = at; i < at + Window; ++i)
            squares += double(samples[i]) * samples[i];
        // The hum's RMS is 230, the tones' 7000.
        const bool soft = std::sqrt(squares / Window) < 1000;
        if (soft && !quiet.isEmpty() && quiet.last().second == at)
            quiet.last().second = at + Window;
        else if (soft)
            quiet.append({at, at + Window});
    }
    quiet.removeIf([](const auto& run) { return run.second - run.first < 20 * Window; });
    QCOMPARE(quiet.size(), 2);
    for (const auto& [from, to] : quiet) {
        const qsizetype middle = (from + to) / 2;
        const int whole = largestStep(samples, from + 3 * Window, from + 10 * Window);
        const int join = largestStep(samples, middle - 2 * Window, middle + 2 * Window);
        QVERIFY2(join <= 2 * whole + 4,
                 qPrintable(QStringLiteral("%1 at the join, %2 elsewhere").arg(join).arg(whole)));
    }
}

// Stop while the pauses are being looked for: the job ends stopped at once, its decoder ended and
// nothing written.
void PausesTest::stopWhileFindingPauses()
{
    QTemporaryDir temp;
    const QString source = temp.filePath("source.mp3");
    QVERIFY(makeMp3(source, 3));
    DeployedTools tools;
    tools.folder = temp.path();
    tools.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    // SoX that decodes for the pauses without end.
    tools.sox = temp.filePath("sox");
    writeFile(tools.sox,
              QStringLiteral("#!/bin/sh\nfor arg; do [ \"$arg\" = raw ] && exec sleep 30; "
                             "done\nexec '%1' \"$@\"\n")
                  .arg(QStandardPaths::findExecutable("sox"))
                  .toUtf8());
    QVERIFY(QFile::setPermissions(tools.sox, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    FileTask task;
    task.source = source;
    task.output = temp.filePath("result.mp3");
    task.shortenPauses = true;
    FileJob job(task, tools);
    std::optional<FileOutcome> outcome;
    connect(&job, &FileJob::finished, this, [&outcome](const FileOutcome& o) { outcome = o; });
    job.start();
    QTRY_COMPARE_WITH_TIMEOUT(childProcesses("sleep"), 1, 20000);

    job.stop();
    QTRY_VERIFY(outcome);
    QCOMPARE(outcome->result, FileOutcome::Result::Stopped);
    QTRY_COMPARE(childProcesses("sleep"), 0);
    QCOMPARE(entriesOf(temp.path()), QStringList({"source.mp3", "sox"}));
}

QTEST_GUILESS_MAIN(PausesTest)
#include "tst_pauses.moc"
