// How long a batch is and takes: the length of each listed file, read in the background; the
// order in which a run begins its files; the time it has left; how playing times read.

#include "dialogs/RunReport.h"
#include "engine/audio/AudioLength.h"
#include "engine/list/EntryLengths.h"
#include "engine/list/FileListModel.h"
#include "engine/platform/DurationText.h"
#include "engine/run/ConversionRun.h"
#include "engine/run/RunTimeLeft.h"
#include "engine/run/StartOrder.h"
#include "engine/run/TimeLeftEstimate.h"
#include "support/AudioFixtures.h"
#include "support/EngineFixture.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <numeric>

namespace {

// Where the frame count of the Xing or Info header of an MP3 written by LAME stands; -1 without
// one. The flags come first; bit 0 says the frame count follows.
qsizetype headerFramesAt(const QByteArray& bytes)
{
    qsizetype at = bytes.indexOf("Xing");
    if (at < 0)
        at = bytes.indexOf("Info");
    if (at < 0 || at > 4096 || !(quint8(bytes[at + 7]) & 1))
        return -1;
    return at + 8;
}

quint32 headerFrames(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.read(8192);
    const qsizetype at = headerFramesAt(bytes);
    quint32 frames = 0;
    for (int i = 0; at >= 0 && i < 4; ++i)
        frames = frames << 8 | quint8(bytes[at + i]);
    return frames;
}

bool setHeaderFrames(const QString& path, quint32 frames)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype at = headerFramesAt(bytes);
    if (at < 0)
        return false;
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(frames >> (24 - 8 * i));
    return file.seek(0) && file.write(bytes) == bytes.size();
}

// An MP3 with an Info header in its first frame, as FFmpeg's encoder writes it.
bool makeMp3WithHeader(const QString& path, int seconds)
{
    return runTool("ffmpeg",
                   {"-v", "error", "-f", "lavfi", "-i",
                    QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:a",
                    "libmp3lame", "-b:a", "128k", path},
                   QProcess::StandardError)
        .has_value();
}

// Each file's length is its name's number in seconds; names without one cannot be read.
std::optional<qint64> lengthFromName(const QString& path)
{
    bool number = false;
    const int seconds = QFileInfo(path).completeBaseName().toInt(&number);
    return number ? std::optional<qint64>(seconds * 1000) : std::nullopt;
}

void addLengthColumn(FileListModel& list)
{
    list.addColumn("MP3 File(s)");
    list.addColumn("Length");
}

} // namespace

class LengthsTest : public QObject {
    Q_OBJECT
private slots:
    void lengthText_data();
    void lengthText();
    void durationTexts_data();
    void durationTexts();
    void timeToTheSecondText_data();
    void timeToTheSecondText();

    void listedLength_data();
    void listedLength();
    void headerGivesListedLengthButNotConversionLength();

    void lengthsReachTheirEntriesThroughEdits_data();
    void lengthsReachTheirEntriesThroughEdits();
    void editsDuringALongPassMissNoEntry_data();
    void editsDuringALongPassMissNoEntry();
    void lengthColumnShowsKnownLengthsOnly();
    void lengthsRedrawOnceForEachRunOfRows();

    void startOrder_data();
    void startOrder();
    void longestBeginFirstButNamesFollowTheList();

    void timeLeftStaysSteady();
    void timeLeftText();
    void runTimeLeftFollowsTheRun();
    void savedPausesShortenTheTimeLeft();
};

void LengthsTest::lengthText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "0:00";
    QTest::newRow("rounded to the second") << qint64(4499) << "0:04";
    QTest::newRow("minutes and seconds") << qint64(245000) << "4:05";
    QTest::newRow("just under an hour") << qint64(3599400) << "59:59";
    QTest::newRow("rounds up to an hour") << qint64(3599500) << "1:00:00";
    QTest::newRow("hours") << qint64(3723000) << "1:02:03";
    QTest::newRow("ten hours") << qint64(36000000) << "10:00:00";
}

void LengthsTest::lengthText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(LengthText(ms), text);
}

void LengthsTest::durationTexts_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("playingTime");
    QTest::addColumn<QString>("timeLeft");
    // clang-format off
    QTest::newRow("seconds") << qint64(40000) << "40 s" << "under 1 min left";
    QTest::newRow("a minute") << qint64(60000) << "1 min" << "1 min left";
    QTest::newRow("just over a minute") << qint64(61000) << "1 min 1 s" << "2 min left";
    QTest::newRow("a minute and a half") << qint64(95400) << "1 min 35 s" << "2 min left";
    QTest::newRow("ten minutes and a half") << qint64(630000) << "11 min" << "11 min left";
    QTest::newRow("whole hours") << qint64(2 * 3600000) << "2 h" << "2 h left";
    QTest::newRow("hours and minutes") << qint64(11520000) << "3 h 12 min" << "3 h 12 min left";
    QTest::newRow("59.5 min") << qint64(3570000) << "1 h" << "1 h left";
    // clang-format on
}

void LengthsTest::durationTexts()
{
    QFETCH(qint64, ms);
    QFETCH(QString, playingTime);
    QFETCH(QString, timeLeft);
    QCOMPARE(PlayingTimeText(ms), playingTime);
    QCOMPARE(TimeLeftText(ms), timeLeft);
}

void LengthsTest::timeToTheSecondText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("nothing") << qint64(0) << "0 s";
    QTest::newRow("seconds, rounded") << qint64(40499) << "40 s";
    QTest::newRow("past ten minutes") << qint64(750000) << "12 min 30 s";
    QTest::newRow("whole minutes") << qint64(720000) << "12 min";
    QTest::newRow("hours, minutes and seconds") << qint64(3725000) << "1 h 2 min 5 s";
    QTest::newRow("hours and seconds") << qint64(3605000) << "1 h 5 s";
    QTest::newRow("rounds up to an hour") << qint64(3599500) << "1 h";
    // clang-format on
}

void LengthsTest::timeToTheSecondText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(TimeToTheSecondText(ms), text);
    // What shortened pauses saved is told to the second, however long.
    if (ms > 0)
        QCOMPARE(PausesSavedSentence(ms), QStringLiteral("Shorter pauses saved %1.").arg(text));
}

void LengthsTest::listedLength_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("seconds"); // -1: nothing to show
    // clang-format off
    QTest::newRow("mp3") << "mp3" << "a.mp3" << 2.0;
    QTest::newRow("mp3 by another name") << "mp3" << "a.bin" << 2.0;
    QTest::newRow("wav") << "wav" << "a.wav" << 3.0;
    QTest::newRow("text file named .mp3") << "text" << "a.mp3" << -1.0;
    QTest::newRow("zero bytes") << "empty" << "a.mp3" << -1.0;
    QTest::newRow("vanished") << "missing" << "a.mp3" << -1.0;
    QTest::newRow("folder") << "folder" << "a.mp3" << -1.0;
    // clang-format on
}

void LengthsTest::listedLength()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(double, seconds);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (kind == "mp3")
        QVERIFY(makeMp3(dir.filePath("made.mp3"), seconds) &&
                QFile::rename(dir.filePath("made.mp3"), path));
    else if (kind == "wav")
        QVERIFY(runTool(
            "sox", {"-n", "-r", "8000", path, "synth", QString::number(seconds), "sine", "440"}));
    else if (kind == "text")
        writeFile(path, "Chapter one.\nIt was a dark and stormy night.\n");
    else if (kind == "empty")
        writeFile(path, "");
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    const std::optional<qint64> ms = ListedLengthMs(path);
    if (seconds < 0) {
        QCOMPARE(ms, std::nullopt);
    } else {
        QVERIFY(ms);
        QVERIFY2(qAbs(*ms - seconds * 1000) < 100, qPrintable(QString::number(*ms)));
    }
}

// The list reads the header's frame count (it needs no pass over the file); a conversion's check
// counts the frames, since a header may be wrong.
void LengthsTest::headerGivesListedLengthButNotConversionLength()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.mp3");
    QVERIFY(makeMp3WithHeader(path, 3));
    const quint32 frames = headerFrames(path);
    QVERIFY2(frames > 0, "the encoder wrote no Xing or Info header");
    QVERIFY(setHeaderFrames(path, frames * 2));
    const std::optional<qint64> listed = ListedLengthMs(path);
    const std::optional<qint64> counted = AudioLengthMs(path);
    QVERIFY(listed && counted);
    QVERIFY2(qAbs(*listed - 6000) < 150, qPrintable(QString::number(*listed)));
    QVERIFY2(qAbs(*counted - 3000) < 150, qPrintable(QString::number(*counted)));
}

void LengthsTest::lengthsReachTheirEntriesThroughEdits_data()
{
    QTest::addColumn<QString>("edit");
    // clang-format off
    QTest::newRow("delete the first") << "delete";
    QTest::newRow("exchange two") << "exchange";
    QTest::newRow("new text") << "setText";
    QTest::newRow("clear and add again") << "clear";
    QTest::newRow("clear and add the same") << "clear same";
    // clang-format on
}

// The reader is held until the edit is done, so every length arrives after the rows have moved.
// An entry whose file cannot be read must show no length, not one read for another entry.
void LengthsTest::lengthsReachTheirEntriesThroughEdits()
{
    QFETCH(QString, edit);
    QSemaphore go;
    const auto read = [&go](const QString& path) {
        go.acquire();
        go.release();
        return lengthFromName(path);
    };
    FileListModel list;
    addLengthColumn(list);
    EntryLengths lengths(list, read);
    list.append(QStringList{"/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3"});
    // The entries are handed to the reader once the list has been left alone for a moment.
    QTest::qWait(EntryLengths::QuietMs * 3);
    if (edit == "delete") {
        list.removeAt(0);
    } else if (edit == "exchange") {
        list.exchange(0, 3);
    } else if (edit == "setText") {
        list.setText(1, "/m/seven.mp3");
    } else if (edit.startsWith("clear")) {
        list.clear();
        list.append(edit == "clear same" ? QStringList{"/m/2.mp3", "/m/1.mp3"}
                                         : QStringList{"/m/none.mp3", "/m/6.mp3"});
    }
    go.release();
    for (int row = 0; row < list.count(); ++row) {
        if (lengthFromName(list.text(row)))
            QTRY_VERIFY(list.length(row).has_value());
    }
    // Whatever still arrives for entries gone must land nowhere.
    QTest::qWait(EntryLengths::QuietMs * 3);
    for (int row = 0; row < list.count(); ++row) {
        const std::optional<qint64> expected = lengthFromName(list.text(row));
        QCOMPARE(list.length(row), expected);
        const QVariant shown =
            list.data(list.index(row, FileListModel::LengthColumn), Qt::DisplayRole);
        QCOMPARE(shown.toString(), expected ? LengthText(*expected) : QString());
    }
}

// A long list is looked through a slice at a time. Entries removed before the slice under way, or
// moved there from further down, are neither skipped nor read twice.
void LengthsTest::editsDuringALongPassMissNoEntry_data()
{
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("exchange");
    // clang-format off
    QTest::newRow("entries removed behind the pass") << true << false;
    QTest::newRow("new entries moved behind the pass") << false << true;
    QTest::newRow("both") << true << true;
    // clang-format on
}

void LengthsTest::editsDuringALongPassMissNoEntry()
{
    QFETCH(bool, remove);
    QFETCH(bool, exchange);
    FileListModel list;
    addLengthColumn(list);
    // The first reads edit the list, between two slices of the pass that handed them over.
    std::atomic<int> reads = 0;
    const auto read = [&](const QString& path) {
        if (++reads <= 10)
            QMetaObject::invokeMethod(
                &list,
                [&] {
                    if (exchange)
                        list.exchange(0, list.count() - 1);
                    if (remove)
                        list.removeAt(1);
                },
                Qt::QueuedConnection);
        return lengthFromName(path);
    };
    EntryLengths lengths(list, read);
    constexpr int Entries = 200000;
    QStringList paths;
    for (int i = 1; i <= Entries; ++i)
        paths.append(QStringLiteral("/m/%1.mp3").arg(i));
    list.append(paths);
    const auto allShown = [&list] {
        for (int row = 0; row < list.count(); ++row) {
            if (!list.length(row))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(list.count() == Entries - (remove ? 10 : 0) && allShown(), 60000);
    for (int row = 0; row < list.count(); ++row)
        QCOMPARE(list.length(row), lengthFromName(list.text(row)));
    QTest::qWait(EntryLengths::QuietMs * 3);
    QCOMPARE(reads.load(), Entries);
}

void LengthsTest::lengthColumnShowsKnownLengthsOnly()
{
    FileListModel list;
    addLengthColumn(list);
    list.append(QStringList{"/m/a.mp3", "/m/b.txt"});
    QCOMPARE(list.columnCount(), 2);
    QCOMPARE(list.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Length");
    list.setLengths({{list.entryId(0), 0, 4000 * 1000}, {list.entryId(1), 1, std::nullopt}});
    QCOMPARE(list.data(list.index(0, 1), Qt::DisplayRole).toString(), "1:06:40");
    QVERIFY(!list.data(list.index(1, 1), Qt::DisplayRole).isValid());
    QCOMPARE(list.data(list.index(0, 0), Qt::DisplayRole).toString(), "/m/a.mp3");
    // A state's picture and its description stand beside the path, not beside the length.
    list.setState(0, FileListModel::EntryState::Converted, "/out/a.mp3");
    QCOMPARE(list.data(list.index(0, 0), FileListModel::StateRole).toInt(),
             int(FileListModel::EntryState::Converted));
    QVERIFY(!list.data(list.index(0, 1), FileListModel::StateRole).isValid());
    QVERIFY(!list.data(list.index(0, 1), Qt::ToolTipRole).isValid());
}

// A batch of lengths for a long list is one signal per run of neighbouring rows, not one for
// each length, and none for entries whose files could not be read.
void LengthsTest::lengthsRedrawOnceForEachRunOfRows()
{
    FileListModel list;
    addLengthColumn(list);
    QStringList paths;
    for (int i = 0; i < 40; ++i)
        paths.append(QStringLiteral("/m/%1.mp3").arg(i));
    list.append(paths);
    QList<EntryLength> batch;
    for (const int row : {12, 10, 11, 30, 31, 35})
        batch.append({list.entryId(row), row, 1000});
    batch.append({list.entryId(20), 20, std::nullopt});
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    list.setLengths(batch);
    QList<std::pair<int, int>> ranges;
    for (const QList<QVariant>& signal : changed) {
        const auto topLeft = signal[0].value<QModelIndex>();
        const auto bottomRight = signal[1].value<QModelIndex>();
        QCOMPARE(topLeft.column(), int(FileListModel::LengthColumn));
        QCOMPARE(bottomRight.column(), int(FileListModel::LengthColumn));
        ranges.append({topLeft.row(), bottomRight.row()});
    }
    QCOMPARE(ranges, (QList<std::pair<int, int>>{{10, 12}, {30, 31}, {35, 35}}));
}

void LengthsTest::startOrder_data()
{
    QTest::addColumn<QList<qint64>>("weights");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QList<int>>("order");
    // clang-format off
    const QList<qint64> mixed{20, 20, 200, 50, 20};
    QTest::newRow("one job keeps list order") << mixed << 1 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("two jobs: longest first, ties in list order") << mixed << 2 << QList<int>{2, 3, 0, 1, 4};
    QTest::newRow("all equal") << QList<qint64>{5, 5, 5} << 4 << QList<int>{0, 1, 2};
    QTest::newRow("unknown last") << QList<qint64>{0, 7, 0} << 2 << QList<int>{1, 0, 2};
    QTest::newRow("empty") << QList<qint64>{} << 2 << QList<int>{};
    // clang-format on
}

void LengthsTest::startOrder()
{
    QFETCH(QList<qint64>, weights);
    QFETCH(int, jobs);
    QFETCH(QList<int>, order);
    QCOMPARE(StartOrder(weights, jobs), order);
}

// Two sources share a name: the first listed keeps it and the second is numbered, though the
// second, longer one begins first. Lengths the list knows come before sizes. Failures read in
// list order whatever order the files began in.
void LengthsTest::longestBeginFirstButNamesFollowTheList()
{
    Engine engine;
    engine.choices.jobs = 2;
    engine.choices.speedPercent = 100;
    const QString x = engine.folder("x"), y = engine.folder("y"), z = engine.folder("z");
    QVERIFY(makeMp3(x + "/song.mp3", 0.5));
    QVERIFY(makeMp3(y + "/song.mp3", 1.5));
    QVERIFY(makeMp3(z + "/short.mp3", 0.5));
    // Guessed from their sizes at 128 kbps: 625 and 500 ms, shorter than the songs.
    writeFile(z + "/broken.mp3", QByteArray(10000, 'x'));
    writeFile(z + "/also broken.mp3", QByteArray(8000, 'x'));
    engine.list.append({x + "/song.mp3", y + "/song.mp3", z + "/short.mp3", z + "/also broken.mp3",
                        z + "/broken.mp3"});
    // The list says "short" is the longest, whatever its size.
    engine.list.setLengths({{engine.list.entryId(2), 2, 9000}});
    QList<int> started;
    QObject::connect(&engine.run, &ConversionRun::fileStarted,
                     [&started](int row) { started.append(row); });
    QVERIFY(engine.convert());
    QCOMPARE(started, QList<int>({2, 1, 0, 4, 3}));
    QCOMPARE(engine.outcome->converted, 3);
    const QString out = engine.choices.outputFolder;
    QCOMPARE(engine.list.detail(0), out + "/song.mp3");
    QCOMPARE(engine.list.detail(1), out + "/song1.mp3");
    QVERIFY(qAbs(durationOf(out + "/song.mp3") - 0.5) < 0.1);
    QVERIFY(qAbs(durationOf(out + "/song1.mp3") - 1.5) < 0.1);
    QCOMPARE(engine.outcome->failures.size(), 2);
    QCOMPARE(engine.outcome->failures[0].source, z + "/also broken.mp3");
    QCOMPARE(engine.outcome->failures[1].source, z + "/broken.mp3");
}

// Thirty files of a minute's audio each take 50 to 70 s; two jobs. From the third file on, the
// estimate moves by less than a minute at any file's end, and it ends close to the truth.
void LengthsTest::timeLeftStaysSteady()
{
    const QList<int> takes{50, 70, 55, 65, 70, 50, 60, 52, 68, 61, 59, 70, 50, 66, 54,
                           60, 62, 58, 70, 50, 57, 63, 69, 51, 60, 60, 55, 65, 50, 70};
    TimeLeftEstimate estimate;
    estimate.begin(qint64(takes.size()) * 60000, 0);
    QVERIFY(!estimate.msLeft(0));
    QCOMPARE(estimate.text(0), "0 %");
    qint64 now = 0;
    const qint64 total = std::accumulate(takes.begin(), takes.end(), qint64(0)) * 1000 / 2;
    for (int file = 0; file < takes.size(); ++file) {
        now += takes[file] * 1000 / 2; // two jobs: the files end twice as often
        const std::optional<qint64> before = estimate.msLeft(now);
        estimate.fileDone(60000, now);
        const std::optional<qint64> after = estimate.msLeft(now);
        QVERIFY(after);
        if (file >= 2)
            QVERIFY2(qAbs(*after - *before) < 60000,
                     qPrintable(QStringLiteral("file %1: %2 s to %3 s")
                                    .arg(file)
                                    .arg(*before / 1000)
                                    .arg(*after / 1000)));
        if (file == takes.size() / 2)
            QVERIFY(qAbs(*after - (total - now)) < 120000);
        // Between files it counts down with the clock.
        QCOMPARE(estimate.msLeft(now + 1000).value_or(-1), std::max<qint64>(*after - 1000, 0));
    }
    QCOMPARE(estimate.percent(), 100);
    QCOMPARE(estimate.msLeft(now).value_or(-1), 0);
}

void LengthsTest::timeLeftText()
{
    TimeLeftEstimate estimate;
    estimate.begin(1000000, 0);
    estimate.fileDone(420000, 60000); // 42 % in a minute: 83 s left at that pace
    QCOMPARE(estimate.percent(), 42);
    QCOMPARE(estimate.text(60000), "42 % · 2 min left");
}

// The estimate begins with the run's first file, not with every file, and measures as files end:
// a file that begins between two ends lets the figure count down undisturbed.
void LengthsTest::runTimeLeftFollowsTheRun()
{
    FileListModel list;
    ConversionRun run(list, [] { return ConversionChoices(); });
    qint64 now = 0;
    RunTimeLeft timeLeft(run, [&now] { return now; });
    QSignalSpy began(&timeLeft, &RunTimeLeft::began);
    QSignalSpy ended(&timeLeft, &RunTimeLeft::ended);

    emit run.finished(RunOutcome()); // refused: no file began
    QCOMPARE(ended.count(), 0);
    now = 1000;
    emit run.progressed({1, 3, 0, 300000});
    now = 5000;
    emit run.progressed({2, 3, 0, 300000});
    QCOMPARE(began.count(), 1);
    QVERIFY(!timeLeft.estimate().msLeft(now));
    now = 61000; // a third of the audio in a minute: two minutes to go
    emit run.progressed({2, 3, 100000, 300000});
    QCOMPARE(timeLeft.estimate().percent(), 33);
    QCOMPARE(timeLeft.estimate().msLeft(now).value_or(-1), 120000);
    now = 91000;
    emit run.progressed({3, 3, 100000, 300000});
    QCOMPARE(timeLeft.estimate().msLeft(now).value_or(-1), 90000);
    now = 181000;
    emit run.finished(RunOutcome());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.constFirst().at(1).toLongLong(), 180000);
    QCOMPARE(began.count(), 1);
}

// A file with a 2.5 s and a 1 s pause among its tones is converted with its pauses shortened: once
// they are found, the run's audio in all drops by the 2 s they lose, and the time left with it.
void LengthsTest::savedPausesShortenTheTimeLeft()
{
    Engine engine;
    engine.choices.shortenPauses = true;
    const QString source = engine.folder("in") + "/talk.mp3";
    QVERIFY(makeToneSequenceMp3(source, {{1, 440}, {2.5, 0}, {1, 440}, {1, 0}, {1, 440}}));
    engine.list.append({source});
    engine.list.setLengths({{engine.list.entryId(0), 1, 6500}});
    QList<RunProgress> told;
    connect(&engine.run, &ConversionRun::progressed, this,
            [&told](const RunProgress& progress) { told.append(progress); });
    QVERIFY(engine.convert());
    QCOMPARE(engine.outcome->converted, 1);
    QCOMPARE(told.size(), 3); // begun, pauses found, ended
    QCOMPARE(told[0].audioTotalMs, 6500);
    QVERIFY2(qAbs(told[1].audioTotalMs - 4500) <= 30,
             qPrintable(QString::number(told[1].audioTotalMs)));
    QCOMPARE(told[1].audioDoneMs, 0);
    QCOMPARE(told[2].audioDoneMs, told[1].audioTotalMs);
    QCOMPARE(told[2].audioTotalMs, told[1].audioTotalMs);

    // Told to the estimate: what is left shrinks with the audio left, and the file's end is
    // measured against the shorter total.
    FileListModel list;
    ConversionRun run(list, [] { return ConversionChoices(); });
    qint64 now = 1000;
    RunTimeLeft timeLeft(run, [&now] { return now; });
    emit run.progressed({1, 3, 0, 300000});
    now = 61000; // a third of the audio in a minute: two minutes to go
    emit run.progressed({1, 3, 100000, 300000});
    QCOMPARE(timeLeft.estimate().msLeft(now).value_or(-1), 120000);
    emit run.progressed({2, 3, 100000, 300000});
    emit run.progressed({2, 3, 100000, 260000}); // 40 s of pauses found in a file to go
    QCOMPARE(timeLeft.estimate().msLeft(now).value_or(-1), 96000);
    QCOMPARE(timeLeft.estimate().percent(), 38);
    now = 121000;
    emit run.progressed({2, 3, 200000, 260000});
    QCOMPARE(timeLeft.estimate().msLeft(now).value_or(-1), 36000);
}

QTEST_GUILESS_MAIN(LengthsTest)
#include "tst_lengths.moc"
