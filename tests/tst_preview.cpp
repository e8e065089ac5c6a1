// Hearing a file before converting it: what reaches the sound output, from where in the file, at
// which speed and pitch, and that the tools run one pipe at a time and never stay behind. Sources
// that are not MP3 go through FFmpeg first.

#include "dialogs/RunReport.h"
#include "engine/loudness/BookLoudness.h"
#include "engine/preview/Preview.h"
#include "support/AudioFixtures.h"
#include "support/ConversionFixtures.h"
#include "support/RecordingSoundOutput.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QList<PauseCut>)

namespace {

int soxProcesses()
{
    return childProcesses(QStringLiteral("sox"));
}

int ffmpegProcesses()
{
    return childProcesses(QStringLiteral("ffmpeg"));
}

// How FFmpeg makes each kind of source the tests play, by its extension: audiobooks come as AAC
// at 64 kbit/s, Opus at 48 kbit/s; FLAC and WAV take FFmpeg's defaults.
QStringList encodingOf(const QString& path)
{
    if (path.endsWith(QLatin1String(".m4b")))
        return {"-c:a", "aac", "-b:a", "64k"};
    if (path.endsWith(QLatin1String(".opus")))
        return {"-c:a", "libopus", "-b:a", "48k"};
    return {};
}

// A 440 Hz tone in the kind of file path's extension names.
bool makeSource(const QString& path, double seconds)
{
    if (path.endsWith(QLatin1String(".mp3")))
        return makeMp3(path, seconds);
    return makeAudio(path, seconds, encodingOf(path));
}

// Sine tones one after the other, each {seconds, Hz}, in the kind of file path's extension names.
bool makeTones(const QString& path, const QList<QPair<double, int>>& tones)
{
    if (path.endsWith(QLatin1String(".mp3")))
        return makeToneSequenceMp3(path, tones);
    const QString mp3 = path + QStringLiteral(".mp3");
    const bool made =
        makeToneSequenceMp3(mp3, tones, 320) &&
        runTool(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y", "-i", mp3} +
                                              encodingOf(path) + QStringList{path})
            .has_value();
    QFile::remove(mp3);
    return made;
}

double secondsOf(const QByteArray& pcm, const PcmFormat& format)
{
    return double(pcm.size()) / format.bytesPerFrame() / format.sampleRate;
}

// The first channel's frequency between two moments of the sound, from its zero crossings.
double frequencyOf(const QByteArray& pcm, const PcmFormat& format, double from, double to)
{
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qint64 frames = pcm.size() / format.bytesPerFrame();
    const qint64 first = std::min(frames, qint64(from * format.sampleRate));
    const qint64 last = std::min(frames, qint64(to * format.sampleRate));
    int crossings = 0;
    for (qint64 i = first + 1; i < last; ++i) {
        const bool before = samples[(i - 1) * format.channels] >= 0;
        if (before != (samples[i * format.channels] >= 0))
            ++crossings;
    }
    return last > first ? crossings / 2.0 / (double(last - first) / format.sampleRate) : 0;
}

double loudnessOf(const QByteArray& pcm)
{
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qint64 count = pcm.size() / 2;
    double sum = 0;
    for (qint64 i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count > 0 ? std::sqrt(sum / double(count)) / 32768 : 0;
}

// A 440 Hz sine tone at volume (a factor) as MP3, tagged as the part of a book or an episode.
bool makeTaggedTone(const QString& path, double seconds, double volume, const PartTags& tags)
{
    return runTool(QStringLiteral("sox"),
                   {"-n", "-C", "32", path, "synth", QString::number(seconds), "sine", "440", "vol",
                    QString::number(volume)})
               .has_value() &&
           tagPart(path, tags);
}

// The gain a run converting files to target gives files[index]: what its measuring pass finds.
std::optional<GainChange> runGainOf(const QStringList& files, int index, double target)
{
    BookLoudness loudness(QStringLiteral("ffmpeg"), QStringLiteral("sox"), files);
    QSignalSpy measured(&loudness, &BookLoudness::measured);
    loudness.measure(index, target, SpeedChange{100, false});
    if (!measured.wait(60000) || !loudness.loudnessOf(index))
        return std::nullopt;
    return GainFor(*loudness.loudnessOf(index), target);
}

// One preview over a recording output, with the tools in a temporary folder of its own.
struct Listening {
    QTemporaryDir work;
    TempVariable temp{work.filePath(QStringLiteral("tmp"))};
    RecordingSoundOutput output;
    ConversionChoices choices;
    QStringList listed; // the files a run would convert
    Preview preview{output, [this] { return choices; }, [this] { return listed; }};
    QSignalSpy ended{&preview, &Preview::toolsEnded};
    QSignalSpy failed{&preview, &Preview::failed};
    QSignalSpy refused{&preview, &Preview::refused};
    QSignalSpy playing{&preview, &Preview::playingChanged};
    int mostSox = 0;
    int mostFfmpeg = 0;

    Listening()
    {
        QDir().mkpath(work.filePath(QStringLiteral("tmp")));
        choices.kbps = 128;
        // Sampled whenever sound arrives: never more than the one pipe.
        QObject::connect(&preview, &Preview::playingChanged, [this] { countSox(); });
    }

    void countSox()
    {
        mostSox = std::max(mostSox, soxProcesses());
        mostFfmpeg = std::max(mostFfmpeg, ffmpegProcesses());
    }

    QString file(const QString& name) const { return work.filePath(name); }

    // Plays the file to the end of its SoX runs.
    bool playThrough(const QString& path)
    {
        const qsizetype before = ended.size();
        preview.play(path);
        return QTest::qWaitFor([&] { return ended.size() > before; }, 60000);
    }
};

} // namespace

class TestPreview : public QObject {
    Q_OBJECT

private slots:
    void lengthFollowsTheSpeed_data();
    void lengthFollowsTheSpeed();
    void previewChain_data();
    void previewChain();
    void sourceFacts_data();
    void sourceFacts();
    void startsAThirdIntoLongFiles_data();
    void startsAThirdIntoLongFiles();
    void pitch_data();
    void pitch();
    void bitRateIsHeard_data();
    void bitRateIsHeard();
    void restartGoesOnFromWhereItWas_data();
    void restartGoesOnFromWhereItWas();
    void speedsSoxCannotPlayAreRefused_data();
    void speedsSoxCannotPlayAreRefused();
    void unplayableFilesSayWhy_data();
    void unplayableFilesSayWhy();
    void noSoundOutputStartsNothing();
    void stopSilencesAndEndsSox_data();
    void stopSilencesAndEndsSox();
    void loudnessTargetIsHeard();
    void shortenedPausesAreHeard_data();
    void shortenedPausesAreHeard();
    void stopEndsTheSearchForPauses();
    void bookPartPlaysAtTheBooksGain_data();
    void bookPartPlaysAtTheBooksGain();
    void measuringEndsWithoutLeavingATool_data();
    void measuringEndsWithoutLeavingATool();
    void quickPressesRunOnePipeAtATime_data();
    void quickPressesRunOnePipeAtATime();
};

void TestPreview::lengthFollowsTheSpeed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("sourceSeconds");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<double>("soundSeconds");
    // clang-format off
    QTest::newRow("half speed") << "a.mp3" << 60.0 << 50 << false << 30.0;
    QTest::newRow("own speed") << "a.mp3" << 60.0 << 100 << false << 15.0;
    QTest::newRow("one and a half") << "a.mp3" << 60.0 << 150 << false << 10.0;
    QTest::newRow("one and a half, pitch kept") << "a.mp3" << 60.0 << 150 << true << 10.0;
    QTest::newRow("file shorter than the stretch") << "a.mp3" << 8.0 << 200 << false << 4.0;
    QTest::newRow("M4B at 150 %") << "a.m4b" << 60.0 << 150 << false << 10.0;
    QTest::newRow("Opus at 150 %") << "a.opus" << 60.0 << 150 << false << 10.0;
    QTest::newRow("FLAC at 150 %, pitch kept") << "a.flac" << 60.0 << 150 << true << 10.0;
    QTest::newRow("M4B shorter than the stretch") << "a.m4b" << 8.0 << 200 << false << 4.0;
    // clang-format on
}

void TestPreview::lengthFollowsTheSpeed()
{
    QFETCH(QString, name);
    QFETCH(double, sourceSeconds);
    QFETCH(int, speed);
    QFETCH(bool, keepPitch);
    QFETCH(double, soundSeconds);
    Listening l;
    QVERIFY(makeSource(l.file(name), sourceSeconds));
    l.choices.speedPercent = speed;
    l.choices.keepPitch = keepPitch;
    QVERIFY(l.playThrough(l.file(name)));
    QCOMPARE(l.failed.size(), 0);
    QCOMPARE(l.output.sounds.size(), 1);
    // The codec's delay and padding add a few hundredths of a second.
    const double heard = secondsOf(l.output.sounds.first(), l.output.format);
    QVERIFY2(std::abs(heard - soundSeconds) < 0.15, qPrintable(QString::number(heard)));
    QTRY_VERIFY(!l.preview.isPlaying());
    QCOMPARE(soxProcesses(), 0);
    QCOMPARE(ffmpegProcesses(), 0);
    // Nothing is written beside the user's files.
    QCOMPARE(entriesOf(l.work.path()), (QStringList{name, "tmp"}));
}

void TestPreview::previewChain_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<QStringList>("soxArguments");
    QTest::addColumn<QStringList>("decoderArguments"); // empty: SoX reads the source itself
    QTest::addColumn<QList<PauseCut>>("pauseCuts");    // the source's
    // clang-format off
    QTest::newRow("MP3: SoX trims it first") << "/m/a.mp3" << 125 << true
        << QStringList{"--ignore-length", "--no-glob", "/m/a.mp3", "-C", "96", "-t", "mp3", "-", "trim", "30.000", "15.000", "tempo", "-s", "1.25"}
        << QStringList() << QList<PauseCut>();
    QTest::newRow("Opus: FFmpeg decodes the stretch alone") << "/m/a.opus" << 200 << false
        << QStringList{"--ignore-length", "-t", "wav", "-", "-C", "96", "-t", "mp3", "-", "speed", "2"}
        << QStringList{"-nostdin", "-v", "error", "-ss", "30.000", "-i", "/m/a.opus", "-t", "15.000", "-map", "0:a:0", "-vn", "-af", "aformat=channel_layouts=mono|stereo", "-f", "wav", "pipe:1"}
        << QList<PauseCut>();
    // The cut before the stretch is left out, the one over its start keeps its part inside, and
    // those inside count from its start; the one after it is left out too.
    QTest::newRow("MP3 with pauses: the cuts inside the stretch, after the trim") << "/m/a.mp3" << 100 << false
        << QStringList{"--ignore-length", "--no-glob", "/m/a.mp3", "-C", "96", "-t", "mp3", "-", "trim", "30.000", "15.000", "trim", "0", "=0.010", "=0.490", "=5.010", "=6.990", "splice", "-q", "0.010,0.010", "4.530,0.010", "speed", "1"}
        << QStringList() << QList<PauseCut>{{10000, 1000}, {29500, 1000}, {35000, 2000}, {50000, 1000}};
    QTest::newRow("Opus with pauses: cut in SoX from the stretch FFmpeg decodes") << "/m/a.opus" << 200 << false
        << QStringList{"--ignore-length", "-t", "wav", "-", "-C", "96", "-t", "mp3", "-", "trim", "0", "=5.010", "=6.990", "splice", "-q", "5.010,0.010", "speed", "2"}
        << QStringList{"-nostdin", "-v", "error", "-ss", "30.000", "-i", "/m/a.opus", "-t", "15.000", "-map", "0:a:0", "-vn", "-af", "aformat=channel_layouts=mono|stereo", "-f", "wav", "pipe:1"}
        << QList<PauseCut>{{35000, 2000}};
    // clang-format on
}

// The preview converts as a run does, but only its stretch, and to SoX's standard output.
void TestPreview::previewChain()
{
    QFETCH(QString, source);
    QFETCH(int, percent);
    QFETCH(bool, keepPitch);
    QFETCH(QStringList, soxArguments);
    QFETCH(QStringList, decoderArguments);
    QFETCH(QList<PauseCut>, pauseCuts);
    const ConversionChain chain =
        PreviewChain(source, 30000, 96, percent, keepPitch, PauseCuts(pauseCuts));
    QCOMPARE(chain.soxArguments(), soxArguments);
    QCOMPARE(chain.decoderArguments(), decoderArguments);
}

void TestPreview::sourceFacts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("lengthMs"); // 0: none
    QTest::addColumn<int>("kbps");     // 0: none
    // clang-format off
    // Read as a conversion keeping the source's rate reads it: an MP3's own rate, the list's rate
    // at or below any other source's, the highest for lossless audio.
    QTest::newRow("MP3") << "a.mp3" << QStringList() << 90000 << 192;
    QTest::newRow("M4B, AAC at 64 kbit/s") << "a.m4b" << QStringList{"-c:a", "aac", "-b:a", "64k"} << 90000 << 64;
    // Opus names no rate of its own: its file's average (63 kbit/s for this tone), as FFmpeg tells it.
    QTest::newRow("Opus at 48 kbit/s") << "a.opus" << QStringList{"-c:a", "libopus", "-b:a", "48k"} << 90000 << 56;
    // Vorbis names its rate, its file's average depends on the sound (16 kbit/s for this tone).
    QTest::newRow("Ogg Vorbis at 100 kbit/s") << "a.ogg" << QStringList{"-c:a", "libvorbis", "-b:a", "100k"} << 90000 << 96;
    QTest::newRow("FLAC") << "a.flac" << QStringList() << 90000 << 320;
    QTest::newRow("WAV at 8 kHz, mono") << "a.wav" << QStringList{"-ar", "8000", "-ac", "1"} << 90000 << 320;
    QTest::newRow("text file named .m4b") << "text.m4b" << QStringList() << 0 << 0;
    // clang-format on
}

void TestPreview::sourceFacts()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(int, lengthMs);
    QFETCH(int, kbps);
    QTemporaryDir work;
    const QString path = work.filePath(name);
    if (name.startsWith(QLatin1String("text")))
        QVERIFY(WriteTestFile(path, "This is a text file, not a book.\n"));
    else if (name.endsWith(QLatin1String(".mp3")))
        QVERIFY(makeMp3(path, 90));
    else
        QVERIFY(makeAudio(path, 90, arguments));
    const PreviewSourceFacts facts = ReadPreviewSourceFacts(path);
    QCOMPARE(facts.lengthMs.has_value(), lengthMs > 0);
    if (lengthMs > 0)
        QVERIFY2(std::abs(*facts.lengthMs - lengthMs) < 100,
                 qPrintable(QString::number(*facts.lengthMs)));
    QCOMPARE(facts.kbps.value_or(0), kbps);
}

void TestPreview::startsAThirdIntoLongFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("lowSeconds"); // 300 Hz first, 1200 Hz after
    QTest::addColumn<double>("highSeconds");
    QTest::addColumn<int>("firstHeardHz");
    // clang-format off
    // 90 s: the stretch begins at 30 s, in the high part.
    QTest::newRow("long file, a third in") << "a.mp3" << 28.0 << 62.0 << 1200;
    QTest::newRow("long M4B, a third in") << "a.m4b" << 28.0 << 62.0 << 1200;
    QTest::newRow("long Opus, a third in") << "a.opus" << 28.0 << 62.0 << 1200;
    // 44 s: from the start, in the low part; a third in would be high.
    QTest::newRow("shorter than 45 s, from the start") << "a.mp3" << 13.0 << 31.0 << 300;
    QTest::newRow("M4B shorter than 45 s, from the start") << "a.m4b" << 13.0 << 31.0 << 300;
    // clang-format on
}

void TestPreview::startsAThirdIntoLongFiles()
{
    QFETCH(QString, name);
    QFETCH(double, lowSeconds);
    QFETCH(double, highSeconds);
    QFETCH(int, firstHeardHz);
    Listening l;
    QVERIFY(makeTones(l.file(name), {{lowSeconds, 300}, {highSeconds, 1200}}));
    QVERIFY(l.playThrough(l.file(name)));
    QCOMPARE(l.failed.size(), 0);
    const double hz = frequencyOf(l.output.sounds.first(), l.output.format, 0.5, 2.5);
    QVERIFY2(std::abs(hz - firstHeardHz) < firstHeardHz * 0.03, qPrintable(QString::number(hz)));
}

void TestPreview::pitch_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<int>("hz");
    QTest::newRow("faster, higher") << 150 << false << 660;
    QTest::newRow("faster, pitch kept") << 150 << true << 440;
    QTest::newRow("slower, lower") << 50 << false << 220;
    QTest::newRow("slower, pitch kept") << 50 << true << 440;
}

void TestPreview::pitch()
{
    QFETCH(int, speed);
    QFETCH(bool, keepPitch);
    QFETCH(int, hz);
    Listening l;
    QVERIFY(makeMp3(l.file("a.mp3"), 20)); // 440 Hz
    l.choices.speedPercent = speed;
    l.choices.keepPitch = keepPitch;
    QVERIFY(l.playThrough(l.file("a.mp3")));
    const double heard = frequencyOf(l.output.sounds.first(), l.output.format, 1, 4);
    QVERIFY2(std::abs(heard - hz) < hz * 0.03, qPrintable(QString::number(heard)));
}

void TestPreview::bitRateIsHeard_data()
{
    QTest::addColumn<int>("kbps");
    QTest::addColumn<bool>("toneHeard");
    // At low rates the encoder keeps nothing of a 10 kHz tone.
    QTest::newRow("128 kbps") << 128 << true;
    QTest::newRow("32 kbps") << 32 << false;
    QTest::newRow("8 kbps") << 8 << false;
}

void TestPreview::bitRateIsHeard()
{
    QFETCH(int, kbps);
    QFETCH(bool, toneHeard);
    Listening l;
    QVERIFY(makeToneSequenceMp3(l.file("a.mp3"), {{10, 10000}}));
    l.choices.kbps = kbps;
    QVERIFY(l.playThrough(l.file("a.mp3")));
    const double loudness = loudnessOf(l.output.sounds.first());
    QVERIFY2((loudness > 0.1) == toneHeard, qPrintable(QString::number(loudness)));
}

void TestPreview::restartGoesOnFromWhereItWas_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("heardSeconds");
    QTest::addColumn<int>("hz");
    // clang-format off
    // The stretch begins at 30 s of 90; 300 Hz up to 40 s, 1200 Hz after.
    QTest::newRow("12 s heard at 100 %: at 42 s") << "a.mp3" << 100 << 12.0 << 1200;
    QTest::newRow("12 s heard at 50 %: at 36 s") << "a.mp3" << 50 << 12.0 << 300;
    QTest::newRow("nothing heard yet: at 30 s") << "a.mp3" << 100 << 0.0 << 300;
    QTest::newRow("M4B, 12 s heard at 100 %: at 42 s") << "a.m4b" << 100 << 12.0 << 1200;
    QTest::newRow("M4B, 12 s heard at 50 %: at 36 s") << "a.m4b" << 50 << 12.0 << 300;
    // clang-format on
}

void TestPreview::restartGoesOnFromWhereItWas()
{
    QFETCH(QString, name);
    QFETCH(int, speed);
    QFETCH(double, heardSeconds);
    QFETCH(int, hz);
    Listening l;
    QVERIFY(makeTones(l.file(name), {{40, 300}, {50, 1200}}));
    l.output.playsAtOnce = false;
    l.choices.keepPitch = true;
    l.choices.speedPercent = speed;
    QVERIFY(l.playThrough(l.file(name)));
    QVERIFY(l.preview.isPlaying());

    l.output.heardMicroseconds = qint64(heardSeconds * 1000000);
    l.choices.speedPercent = 150;
    const qsizetype before = l.ended.size();
    l.preview.restart();
    QTRY_VERIFY_WITH_TIMEOUT(l.ended.size() > before, 60000);
    QCOMPARE(l.output.sounds.size(), 2);
    const QByteArray& again = l.output.sounds.last();
    const double heard = frequencyOf(again, l.output.format, 0.5, 2.5);
    QVERIFY2(std::abs(heard - hz) < hz * 0.03, qPrintable(QString::number(heard)));
    QVERIFY(std::abs(secondsOf(again, l.output.format) - 10) < 0.15);
    QVERIFY(l.preview.isPlaying());
    QCOMPARE(l.failed.size(), 0);
}

void TestPreview::speedsSoxCannotPlayAreRefused_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("keepPitch");
    QTest::addColumn<StartProblem>("problem");
    QTest::newRow("0 %") << 0 << false << StartProblem::NoSpeed;
    QTest::newRow("5 % with the pitch kept") << 5 << true << StartProblem::TooSlowToKeepPitch;
}

void TestPreview::speedsSoxCannotPlayAreRefused()
{
    QFETCH(int, speed);
    QFETCH(bool, keepPitch);
    QFETCH(StartProblem, problem);
    Listening l;
    QVERIFY(makeMp3(l.file("a.mp3"), 5));
    l.choices.speedPercent = speed;
    l.choices.keepPitch = keepPitch;
    l.preview.play(l.file("a.mp3"));
    QCOMPARE(l.refused.size(), 1);
    QCOMPARE(l.refused.first().first().value<StartProblem>(), problem);
    QVERIFY(!l.preview.isPlaying());
    QVERIFY(!l.preview.hasRunningTools());
    QVERIFY(l.output.sounds.isEmpty());

    // Reached by a restart, the speed stops the preview under way.
    l.choices.speedPercent = 100;
    l.choices.keepPitch = false;
    l.output.playsAtOnce = false;
    QVERIFY(l.playThrough(l.file("a.mp3")));
    l.choices.speedPercent = speed;
    l.choices.keepPitch = keepPitch;
    l.preview.restart();
    QCOMPARE(l.refused.size(), 2);
    QVERIFY(!l.preview.isPlaying());
    QCOMPARE(l.output.sounds.size(), 1);
}

void TestPreview::unplayableFilesSayWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    // clang-format off
    QTest::newRow("text") << "a.mp3" << "text" << "sox FAIL formats: can't open input file";
    QTest::newRow("zero bytes") << "a.mp3" << "empty" << "sox FAIL formats: can't open input file";
    QTest::newRow("vanished") << "a.mp3" << "missing" << "No such file or directory";
    QTest::newRow("named pipe") << "a.mp3" << "pipe" << "it is a named pipe";
    QTest::newRow("text named .m4b") << "a.m4b" << "text" << "ffmpeg: Invalid data found when processing input";
    QTest::newRow("zero-byte .opus") << "a.opus" << "empty" << "ffmpeg: Invalid data found when processing input";
    QTest::newRow("vanished .flac") << "a.flac" << "missing" << "ffmpeg: No such file or directory";
    QTest::newRow("named pipe named .m4b") << "a.m4b" << "pipe" << "it is a named pipe";
    // clang-format on
}

void TestPreview::unplayableFilesSayWhy()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, said);
    Listening l;
    const QString path = l.file(name);
    if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind != QLatin1String("missing"))
        QVERIFY(WriteTestFile(path, kind == QLatin1String("text") ? "just some words\n" : ""));
    QVERIFY(l.playThrough(path));
    QCOMPARE(l.failed.size(), 1);
    const auto failure = l.failed.first().at(0).value<FileFailure>();
    QCOMPARE(failure.source, path);
    const QString reason = FailureText(failure);
    QVERIFY2(reason.contains(said), qPrintable(reason));
    QVERIFY(!l.preview.isPlaying());
    QCOMPARE(soxProcesses(), 0);
    QCOMPARE(ffmpegProcesses(), 0);
    // Nothing is written beside the user's files.
    QCOMPARE(entriesOf(l.work.path()), (QStringList{name, "tmp"}).mid(kind == "missing"));
}

void TestPreview::noSoundOutputStartsNothing()
{
    Listening l;
    QVERIFY(makeMp3(l.file("a.mp3"), 5));
    l.output.available = false;
    QSignalSpy none(&l.preview, &Preview::noSoundOutput);
    l.preview.play(l.file("a.mp3"));
    QCOMPARE(none.size(), 1);
    QVERIFY(!l.preview.isPlaying());
    QVERIFY(!l.preview.hasRunningTools());
    QCOMPARE(l.failed.size(), 0);
    QCOMPARE(soxProcesses(), 0);
}

void TestPreview::stopSilencesAndEndsSox_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("MP3") << "a.mp3";
    QTest::newRow("M4B, through FFmpeg") << "a.m4b";
}

void TestPreview::stopSilencesAndEndsSox()
{
    QFETCH(QString, name);
    Listening l;
    QVERIFY(makeSource(l.file(name), 120));
    l.choices.speedPercent = 50; // 30 s of sound: still being made when stopped
    l.preview.play(l.file(name));
    QTRY_VERIFY_WITH_TIMEOUT(!l.output.sounds.isEmpty() && !l.output.sounds.first().isEmpty(),
                             10000);
    QVERIFY(l.preview.hasRunningTools());
    l.preview.stop();
    QVERIFY(!l.preview.isPlaying());
    QTRY_COMPARE(l.ended.size(), 1);
    QVERIFY(!l.output.writtenAfterEnd);
    QCOMPARE(l.failed.size(), 0);
    QCOMPARE(soxProcesses(), 0);
    QCOMPARE(ffmpegProcesses(), 0);
    // The tool the preview deployed is taken away again, as after a run.
    QTRY_VERIFY(
        !QFile::exists(l.file("tmp") + QStringLiteral("/brindlewave-%1/sox").arg(getuid())));
}

void TestPreview::quickPressesRunOnePipeAtATime_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("MP3") << "a.mp3";
    QTest::newRow("M4B, through FFmpeg") << "a.m4b";
}

void TestPreview::quickPressesRunOnePipeAtATime()
{
    QFETCH(QString, name);
    Listening l;
    QVERIFY(makeSource(l.file(name), 60));
    // Fifty presses of the button, each handled before the next: play, stop, play, ...
    for (int press = 0; press < 50; ++press) {
        if (l.preview.isPlaying())
            l.preview.stop();
        else
            l.preview.play(l.file(name));
        QCoreApplication::processEvents();
        l.countSox();
    }
    QVERIFY(!l.preview.isPlaying()); // the last press stopped it
    QTRY_VERIFY_WITH_TIMEOUT(!l.preview.hasRunningTools(), 10000);
    QVERIFY2(l.mostSox <= 2, qPrintable(QString::number(l.mostSox)));
    QVERIFY2(l.mostFfmpeg <= 1, qPrintable(QString::number(l.mostFfmpeg)));
    QCOMPARE(l.failed.size(), 0);
    QTRY_COMPARE(soxProcesses(), 0);
    QCOMPARE(ffmpegProcesses(), 0);
}

// With a loudness target the source is measured first and played at the conversion's gain: 10 LU
// apart, two targets are heard 10 dB apart, and both louder than the quiet source as it is.
void TestPreview::loudnessTargetIsHeard()
{
    Listening l;
    const QString source = l.file(QStringLiteral("quiet.mp3"));
    QVERIFY(runTool(QStringLiteral("sox"),
                    {"-n", "-C", "128", source, "synth", "4", "sine", "440", "vol", "0.02"}));
    QList<double> levels;
    for (const LoudnessTarget target :
         {LoudnessTarget(), LoudnessTarget(-26), LoudnessTarget(-16)}) {
        l.choices.loudness = target;
        QVERIFY(l.playThrough(source));
        QCOMPARE(l.failed.size(), 0);
        levels.append(20 * std::log10(loudnessOf(l.output.sounds.last())));
    }
    QVERIFY2(levels.at(1) > levels.at(0) + 3, qPrintable(QString::number(levels.at(1))));
    QVERIFY2(std::abs(levels.at(2) - levels.at(1) - 10) < 0.5,
             qPrintable(QString::number(levels.at(2) - levels.at(1))));
}

void TestPreview::shortenedPausesAreHeard_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("speed");
    QTest::newRow("MP3") << "a.mp3" << 100;
    QTest::newRow("M4B, through FFmpeg, at 150 %") << "a.m4b" << 150;
}

// Tones with a 2.5 s and a 1 s pause between them: shortening pauses, the preview is 2 s shorter
// before the speed, as the conversion's cuts make it; without, it is whole.
void TestPreview::shortenedPausesAreHeard()
{
    QFETCH(QString, name);
    QFETCH(int, speed);
    Listening l;
    const QString source = l.file(name);
    QVERIFY(makeTones(source, {{1, 440}, {2.5, 0}, {1, 440}, {1, 0}, {1, 440}}));
    l.choices.speedPercent = speed;
    QList<double> heard;
    for (const bool shorten : {false, true}) {
        l.choices.shortenPauses = shorten;
        QVERIFY(l.playThrough(source));
        QCOMPARE(l.failed.size(), 0);
        heard.append(secondsOf(l.output.sounds.last(), l.output.format));
    }
    const double expected = 2.0 * 100 / speed;
    QVERIFY2(std::abs(heard.at(0) - heard.at(1) - expected) < 0.05,
             qPrintable(QStringLiteral("%1 s, then %2 s").arg(heard.at(0)).arg(heard.at(1))));
    QTRY_COMPARE(soxProcesses(), 0);
    QCOMPARE(ffmpegProcesses(), 0);
}

// Stop while the pauses are still looked for: their decoder ends with it, and nothing plays.
void TestPreview::stopEndsTheSearchForPauses()
{
    Listening l;
    QVERIFY(makeSource(l.file("a.mp3"), 120));
    l.choices.shortenPauses = true;
    l.preview.play(l.file("a.mp3"));
    QTRY_COMPARE(soxProcesses(), 1);
    l.preview.stop();
    QCOMPARE(soxProcesses(), 0);
    QVERIFY(!l.preview.isPlaying());
    QCoreApplication::processEvents();
    QCOMPARE(soxProcesses(), 0);
    QVERIFY(l.output.sounds.isEmpty() || l.output.sounds.first().isEmpty());
    QTRY_VERIFY(
        !QFile::exists(l.file("tmp") + QStringLiteral("/brindlewave-%1/sox").arg(getuid())));
}

void TestPreview::bookPartPlaysAtTheBooksGain_data()
{
    QTest::addColumn<QString>("genre");
    QTest::addColumn<bool>("pcst");
    QTest::addColumn<bool>("book");
    QTest::newRow("part of a book") << "Speech" << false << true;
    QTest::newRow("episode of a show, by its genre") << "Podcast" << false << false;
    QTest::newRow("episode of a show, by its PCST frame") << "Speech" << true << false;
}

// A quiet first part of a book with a loud second part plays at the book's gain, far below the gain
// it would have alone; a podcast episode sharing the show's album and numbered keeps its own. The
// gain heard is the one a run's measuring pass gives the file, and a second Listen measures nothing
// again.
void TestPreview::bookPartPlaysAtTheBooksGain()
{
    QFETCH(QString, genre);
    QFETCH(bool, pcst);
    QFETCH(bool, book);
    Listening l;
    l.listed = {l.file(QStringLiteral("1.mp3")), l.file(QStringLiteral("2.mp3"))};
    QVERIFY(makeTaggedTone(l.listed.at(0), 4, 0.02, PartTags{"Title", 1, genre, pcst}));
    QVERIFY(makeTaggedTone(l.listed.at(1), 4, 0.3, PartTags{"Title", 2, genre, pcst}));
    const double target = -26;
    const std::optional<GainChange> runGain = runGainOf(l.listed, 0, target);
    const std::optional<GainChange> ownGain = runGainOf({l.listed.at(0)}, 0, target);
    QVERIFY(runGain && ownGain && !runGain->ceiling);
    // The fixture tells the two apart: the book is brought down, the quiet part alone lifted.
    QCOMPARE(std::abs(runGain->db - ownGain->db) > 10, book);

    QVERIFY(l.playThrough(l.listed.at(0)));
    const double unchanged = 20 * std::log10(loudnessOf(l.output.sounds.last()));
    l.choices.loudness = target;
    QVERIFY(l.playThrough(l.listed.at(0)));
    QCOMPARE(l.failed.size(), 0);
    const double heard = 20 * std::log10(loudnessOf(l.output.sounds.last())) - unchanged;
    QVERIFY2(
        std::abs(heard - runGain->db) < 0.5,
        qPrintable(QStringLiteral("%1 dB heard, %2 dB converted").arg(heard).arg(runGain->db)));

    l.preview.play(l.listed.at(0));
    QVERIFY(!l.preview.isMeasuring());
    QVERIFY(l.preview.isPlaying());
    l.preview.stop();
}

void TestPreview::measuringEndsWithoutLeavingATool_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("a Stop") << "stop";
    QTest::newRow("the loudness left unchanged") << "unchanged";
    QTest::newRow("Listen to a file measured before") << "listen";
}

// What ends the measuring of a book ends its decoding at once: no tool is left, and nothing of
// the book is heard.
void TestPreview::measuringEndsWithoutLeavingATool()
{
    QFETCH(QString, action);
    Listening l;
    const QString measuredBefore = l.file(QStringLiteral("alone.mp3"));
    QVERIFY(makeTaggedTone(measuredBefore, 2, 0.1, PartTags{}));
    for (int part = 1; part <= 2; ++part) {
        l.listed.append(l.file(QStringLiteral("%1.mp3").arg(part)));
        QVERIFY(
            makeTaggedTone(l.listed.last(), 300, 0.1, PartTags{"Title", part, "Speech", false}));
    }
    l.choices.loudness = -20;
    QVERIFY(l.playThrough(measuredBefore));
    QSignalSpy measuring(&l.preview, &Preview::measuringChanged);
    l.preview.play(l.listed.at(1));
    QVERIFY(l.preview.isMeasuring());
    QCOMPARE(measuring.size(), 1);
    QTRY_VERIFY(ffmpegProcesses() > 0);
    const qsizetype sounds = l.output.sounds.size();
    if (action == QLatin1String("stop")) {
        l.preview.stop();
    } else if (action == QLatin1String("unchanged")) {
        l.choices.loudness.reset();
        l.preview.restart();
    } else {
        l.preview.play(measuredBefore);
    }
    QVERIFY(!l.preview.isMeasuring());
    QCOMPARE(measuring.size(), 2);
    QCOMPARE(measuring.last().first().toBool(), false);
    QCOMPARE(ffmpegProcesses(), 0);
    QCOMPARE(l.output.sounds.at(sounds - 1), QByteArray());
    QCOMPARE(l.preview.isPlaying(), action != QLatin1String("stop"));
    l.preview.stop();
    QTRY_COMPARE(soxProcesses(), 0);
    QTRY_VERIFY(
        !QFile::exists(l.file("tmp") + QStringLiteral("/brindlewave-%1/sox").arg(getuid())));
}

QTEST_GUILESS_MAIN(TestPreview)
#include "tst_preview.moc"
