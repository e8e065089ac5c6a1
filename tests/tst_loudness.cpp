// Loudness targets: the measuring pass, one gain per book, the limiter's ceiling, and what a run
// tells of each file, checked by measuring the encoded results with FFmpeg's own meter.

#include "engine/loudness/BookGroups.h"
#include "engine/loudness/LimiterModel.h"
#include "engine/loudness/Loudness.h"
#include "engine/loudness/LoudnessMeter.h"
#include "engine/loudness/TruePeakScan.h"
#include "engine/tools/BitrateProbe.h"
#include "support/AudioFixtures.h"
#include "support/EngineFixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Noise shaped like speech (syllables rising and falling, little above 6 kHz), at volume (a
// factor), into path; made by SoX, so the kind follows the extension.
bool makeSpeechLike(const QString& path, double volume, int channels = 2, double seconds = 3)
{
    return runTool(QStringLiteral("sox"),
                   {"-n", "-r", "44100", "-c", QString::number(channels), path, "synth",
                    QString::number(seconds), "pinknoise", "lowpass", "6000", "tremolo", "4", "80",
                    "vol", QString::number(volume)})
        .has_value();
}

// Speech-like noise with 1 ms clicks once a second reaching volume 0.95: peaks far above its
// loudness, which lies in the noise.
bool makePeaky(const QString& path)
{
    const QString noise = path + QStringLiteral(".noise.wav");
    const QString clicks = path + QStringLiteral(".clicks.wav");
    return makeSpeechLike(noise, 0.3, 1) &&
           runTool("ffmpeg",
                   {"-v", "error", "-f", "lavfi", "-i",
                    "aevalsrc=0.95*sin(2*PI*2000*t)*lt(mod(t\\,1)\\,0.001):s=44100:d=3", clicks}) &&
           runTool("sox", {"-m", "-v", "1", noise, "-v", "1", clicks, path});
}

struct Measured {
    double lufs = 0;
    double truePeak = 0;
};

// What FFmpeg's EBU R128 meter says of the files played one after the other.
std::optional<Measured> measure(const QStringList& files)
{
    QStringList arguments{"-nostats", "-hide_banner"};
    QString inputs;
    for (int i = 0; i < files.size(); ++i) {
        arguments << "-i" << files.at(i);
        inputs += QStringLiteral("[%1:a]").arg(i);
    }
    arguments << "-filter_complex"
              << inputs + QStringLiteral("concat=n=%1:v=0:a=1,ebur128=peak=true").arg(files.size())
              << "-f"
              << "null"
              << "-";
    const std::optional<QString> report =
        runTool(QStringLiteral("ffmpeg"), arguments, QProcess::StandardError);
    if (!report)
        return std::nullopt;
    static const QRegularExpression lufs(QStringLiteral("I:\\s+(-?[0-9.]+) LUFS"));
    static const QRegularExpression peak(QStringLiteral("Peak:\\s+(-?[0-9.]+|-inf) dBFS"));
    const QString summary = report->mid(report->lastIndexOf(QStringLiteral("Summary:")));
    const QRegularExpressionMatch l = lufs.match(summary);
    const QRegularExpressionMatch p = peak.match(summary);
    if (!l.hasMatch() || !p.hasMatch())
        return std::nullopt;
    return Measured{l.captured(1).toDouble(), p.captured(1).toDouble()};
}

constexpr int Rate = 44100;

// Mono audio: a tone of the level at frequency, with single loud samples (or, with burstMs, loud
// bursts of the tone) at the given times.
struct Sketch {
    double seconds = 2;
    double level = 0.1;
    double frequency = 440;
    double phase = 0;
    QList<double> loudAt = {}; // seconds
    double loudLevel = 0.9;
    double burstMs = 0;
    QMap<qsizetype, float> samplesAt = {}; // set last
};

std::vector<float> draw(const Sketch& sketch)
{
    std::vector<float> samples(std::size_t(sketch.seconds * Rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(sketch.level *
                           std::sin(2 * M_PI * sketch.frequency * double(i) / Rate + sketch.phase));
    for (const double at : sketch.loudAt) {
        const auto first = std::size_t(at * Rate);
        const auto count = std::max<std::size_t>(1, std::size_t(sketch.burstMs * Rate / 1000));
        for (std::size_t i = first; i < std::min(first + count, samples.size()); ++i)
            samples[i] = count == 1 ? float(sketch.loudLevel)
                                    : float(samples[i] * sketch.loudLevel / sketch.level);
    }
    for (auto [at, sample] : sketch.samplesAt.asKeyValueRange())
        samples[std::size_t(at)] = sample;
    return samples;
}

// libebur128's true peak of all the samples, oversampled whole.
double wholeTruePeak(const std::vector<float>& samples)
{
    ebur128_state* state = ebur128_init(1, Rate, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(state, samples.data(), samples.size());
    double peak = 0;
    ebur128_true_peak(state, 0, &peak);
    ebur128_destroy(&state);
    return peak;
}

// What SoX makes of source with effects, as 32-bit float frames; scratch holds them on the way.
std::optional<std::vector<float>> soxFrames(const QString& source, const QStringList& effects,
                                            const QString& scratch)
{
    if (!runTool(QStringLiteral("sox"), QStringList{source, "-t", "f32", scratch} + effects))
        return std::nullopt;
    QFile file(scratch);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// libebur128's integrated loudness of stereo frames.
double integratedLoudness(const std::vector<float>& samples)
{
    ebur128_state* state = ebur128_init(2, Rate, EBUR128_MODE_I);
    ebur128_add_frames_float(state, samples.data(), samples.size() / 2);
    double lufs = 0;
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    return lufs;
}

QString resultOf(Engine& engine, const QString& source)
{
    return engine.work.filePath(QStringLiteral("out/")) + QFileInfo(source).completeBaseName() +
           QStringLiteral(".mp3");
}

} // namespace

Q_DECLARE_METATYPE(Sketch)
Q_DECLARE_METATYPE(SpeedChange)

class LoudnessTest : public QObject {
    Q_OBJECT
private slots:
    void textsGiveTargets_data();
    void textsGiveTargets();
    void booksAreFound_data();
    void booksAreFound();
    void bookTagsAreRead_data();
    void bookTagsAreRead();
    void truePeakScanFindsTheWholePeak_data();
    void truePeakScanFindsTheWholePeak();
    void limiterModelForetellsSox_data();
    void limiterModelForetellsSox();
    void resultsReachTheTarget_data();
    void resultsReachTheTarget();
    void peaksStayBelowTheCeiling();
    void silenceKeepsItsLevel();
    void keptRateComesFromTheMeasuringPass_data();
    void keptRateComesFromTheMeasuringPass();
    void stopDuringTheMeasuringPass();
    void measuringLeavesTheCallerFree();
    void theNamedFileIsMeasured();
};

void LoudnessTest::textsGiveTargets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("lufs"); // NaN: unchanged
    const double unchanged = qQNaN();
    QTest::newRow("unchanged") << "unchanged" << true << unchanged;
    QTest::newRow("Unchanged, as stored") << "Unchanged" << true << unchanged;
    QTest::newRow("-16") << "-16" << true << -16.0;
    QTest::newRow("decimals") << "-18.5" << true << -18.5;
    QTest::newRow("a true minus sign") << QString(QChar(0x2212)) + "23" << true << -23.0;
    QTest::newRow("quietest") << "-30" << true << -30.0;
    QTest::newRow("loudest") << "-10" << true << -10.0;
    QTest::newRow("too quiet") << "-30.1" << false << 0.0;
    QTest::newRow("too loud") << "-9" << false << 0.0;
    QTest::newRow("positive") << "16" << false << 0.0;
    QTest::newRow("words") << "loud" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

void LoudnessTest::textsGiveTargets()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(double, lufs);
    const std::optional<LoudnessTarget> target = LoudnessOfText(text);
    QCOMPARE(target.has_value(), taken);
    if (!taken)
        return;
    QCOMPARE(target->has_value(), !qIsNaN(lufs));
    if (*target) {
        QCOMPARE(**target, lufs);
        // The window's entry names the same target again.
        QCOMPARE(LoudnessOfEntry(LoudnessEntry(*target)), *target);
    }
}

void LoudnessTest::booksAreFound_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<BookTags>>("tags");
    QTest::addColumn<QList<int>>("books");
    const BookTags part1{"Book", 1, false};
    const BookTags part2{"Book", 2, false};
    const BookTags part3{"Book", 3, false};
    QTest::newRow("same folder and album")
        << QStringList{"/a/1.mp3", "/a/2.mp3", "/a/3.mp3"} << QList<BookTags>{part1, part2, part3}
        << QList<int>{0, 0, 0};
    QTest::newRow("same folder, another album")
        << QStringList{"/a/1.mp3", "/a/2.mp3", "/a/3.mp3"}
        << QList<BookTags>{part1, BookTags{"Other", 2, false}, part3} << QList<int>{0, 1, 0};
    QTest::newRow("same album, another folder")
        << QStringList{"/a/1.mp3", "/b/2.mp3"} << QList<BookTags>{part1, part2} << QList<int>{0, 1};
    QTest::newRow("no album") << QStringList{"/a/1.mp3", "/a/2.mp3"}
                              << QList<BookTags>{BookTags{"", 1, false}, BookTags{"", 2, false}}
                              << QList<int>{0, 1};
    QTest::newRow("no track number")
        << QStringList{"/a/1.mp3", "/a/2.mp3", "/a/3.mp3"}
        << QList<BookTags>{part1, BookTags{"Book", 0, false}, part3} << QList<int>{0, 1, 0};
    QTest::newRow("podcast episodes of one show")
        << QStringList{"/a/1.mp3", "/a/2.mp3"}
        << QList<BookTags>{BookTags{"Show", 1, true}, BookTags{"Show", 2, true}}
        << QList<int>{0, 1};
}

void LoudnessTest::booksAreFound()
{
    QFETCH(QStringList, files);
    QFETCH(QList<BookTags>, tags);
    QFETCH(QList<int>, books);
    QCOMPARE(BookOfEach(files, tags), books);
}

void LoudnessTest::bookTagsAreRead_data()
{
    QTest::addColumn<QString>("album");
    QTest::addColumn<int>("track");
    QTest::addColumn<QString>("genre");
    QTest::addColumn<bool>("pcst");
    QTest::addColumn<bool>("podcast");
    QTest::newRow("a book's part") << "Book" << 3 << "Audiobook" << false << false;
    QTest::newRow("genre Podcast") << "Show" << 1 << "Podcast" << false << true;
    QTest::newRow("a PCST frame") << "Show" << 1 << "Talk" << true << true;
    QTest::newRow("no tags") << "" << 0 << "" << false << false;
}

void LoudnessTest::bookTagsAreRead()
{
    QFETCH(QString, album);
    QFETCH(int, track);
    QFETCH(QString, genre);
    QFETCH(bool, pcst);
    QFETCH(bool, podcast);
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("a.mp3"));
    QVERIFY(makeMp3(file, 0.5, 64));
    QVERIFY(tagPart(file, PartTags{album, track, genre, pcst}));
    const BookTags read = ReadBookTags(file);
    QCOMPARE(read.album, album);
    QCOMPARE(read.track, track);
    QCOMPARE(read.podcast, podcast);
}

// Only the stretches near the highest sample are oversampled, yet the peak is the one found by
// oversampling everything: wherever it lies, however the audio comes in pieces.
void LoudnessTest::truePeakScanFindsTheWholePeak_data()
{
    QTest::addColumn<Sketch>("sketch");
    QTest::addColumn<int>("pieceFrames");

    // A quarter of the sample rate, 45 degrees off its samples: 3 dB between them.
    const Sketch between{.seconds = 1, .level = 0.5, .frequency = Rate / 4.0, .phase = M_PI / 4};
    QTest::newRow("tone peaking between its samples") << between << 1000;
    QTest::newRow("click in the middle")
        << Sketch{.seconds = 3, .level = 0.05, .loudAt = {1.5}} << 4096;
    // Two equal samples ending a stretch of 4096 frames peak between them, which the filter
    // gives only with the next stretch's first frames.
    QTest::newRow("peak between a stretch's last frames")
        << Sketch{.seconds = 1, .level = 0.05, .samplesAt = {{4094, 0.9f}, {4095, 0.9f}}} << 4096;
    QTest::newRow("click in the last frames")
        << Sketch{.seconds = 1, .level = 0.05, .loudAt = {1 - 3.0 / Rate}} << 777;
    QTest::newRow("louder click after a loud one")
        << Sketch{.seconds = 3, .level = 0.05, .loudAt = {0.2, 2.5}} << 65536;
    QTest::newRow("bursts of a high tone") << Sketch{.seconds = 3,
                                                     .level = 0.02,
                                                     .frequency = 11025,
                                                     .phase = M_PI / 4,
                                                     .loudAt = {0.5, 1.7, 2.9},
                                                     .loudLevel = 0.7,
                                                     .burstMs = 30}
                                           << 10000;
}

void LoudnessTest::truePeakScanFindsTheWholePeak()
{
    QFETCH(Sketch, sketch);
    QFETCH(int, pieceFrames);
    const std::vector<float> samples = draw(sketch);
    TruePeakScan scan(1, Rate);
    for (std::size_t at = 0; at < samples.size(); at += std::size_t(pieceFrames))
        scan.add(samples.data() + at,
                 qsizetype(std::min(std::size_t(pieceFrames), samples.size() - at)));
    const double whole = wholeTruePeak(samples);
    QVERIFY2(std::abs(20 * std::log10(scan.truePeak() / whole)) < 0.01,
             qPrintable(QStringLiteral("%1 against %2").arg(scan.truePeak()).arg(whole)));
}

// What the model says the limiter takes from the loudness is what SoX's limiter takes, measured,
// for sources whose loudness lies in their peaks or does not, at speeds that shift the pitch or
// keep it (both shorten the release in the source's time).
void LoudnessTest::limiterModelForetellsSox_data()
{
    QTest::addColumn<QString>("source"); // "speech", "peaky" or "tones"
    QTest::addColumn<SpeedChange>("speed");
    QTest::addColumn<double>("thresholdDb");
    QTest::addColumn<double>("allowanceDb"); // and 6 % of what is taken

    QTest::newRow("speech, held a little") << "speech" << SpeedChange{} << -6.0 << 0.1;
    QTest::newRow("speech, held hard") << "speech" << SpeedChange{} << -16.0 << 0.1;
    QTest::newRow("speech at 200 %") << "speech" << SpeedChange{200, false} << -12.0 << 0.1;
    QTest::newRow("speech at 60 %") << "speech" << SpeedChange{60, false} << -12.0 << 0.1;
    // SoX's tempo joins overlapping pieces of the audio, which lowers the peaks of noise a
    // little: the model tells somewhat more than is taken.
    QTest::newRow("speech at 150 %, pitch kept")
        << "speech" << SpeedChange{150, true} << -12.0 << 0.4;
    // The clicks, loud in the weighting, are lowered most, and the noise after them. Blocks
    // lowered below BS.1770's relative gate then leave the measure, which the model does not
    // follow: it tells somewhat more than is taken.
    QTest::newRow("clicks in quiet noise") << "peaky" << SpeedChange{} << -12.0 << 0.4;
    QTest::newRow("low tones, swelling") << "tones" << SpeedChange{} << -12.0 << 0.1;
    QTest::newRow("never reaching the threshold") << "tones" << SpeedChange{} << 0.0 << 0.0;
}

void LoudnessTest::limiterModelForetellsSox()
{
    QFETCH(QString, source);
    QFETCH(SpeedChange, speed);
    QFETCH(double, thresholdDb);
    QFETCH(double, allowanceDb);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("source.wav"));
    if (source == QLatin1String("speech"))
        QVERIFY(makeSpeechLike(file, 0.5, 2, 20));
    else if (source == QLatin1String("peaky"))
        QVERIFY(makePeaky(file) && runTool("sox", {file, "-c", "2", file + ".2.wav"}) &&
                QFile::remove(file) && QFile::rename(file + ".2.wav", file));
    else
        QVERIFY(runTool("sox", {"-n", "-r", "44100", "-c", "2", file, "synth", "20", "sine", "55",
                                "sine", "82", "tremolo", "2", "90", "vol", "0.4"}));

    const std::optional<std::vector<float>> frames = soxFrames(file, {}, dir.filePath("raw"));
    QVERIFY(frames);
    LimiterModel model;
    model.beginFile(2, Rate, speed);
    model.add(frames->data(), qsizetype(frames->size() / 2));
    const double told = model.limiterLossDb(thresholdDb);

    QStringList played;
    if (speed.percent != 100)
        played = SoxEffectArguments({speed});
    const QString threshold = QString::number(thresholdDb);
    const std::optional<std::vector<float>> free = soxFrames(file, played, dir.filePath("free"));
    const std::optional<std::vector<float>> held = soxFrames(
        file,
        played + QStringList{"compand", "0,0.1",
                             QStringLiteral("-90,-90,%1,%1,0,%1").arg(threshold), "0", "-90"},
        dir.filePath("held"));
    QVERIFY(free && held);
    const double taken = integratedLoudness(*free) - integratedLoudness(*held);
    QVERIFY2(std::abs(told - taken) <= allowanceDb + 0.06 * taken,
             qPrintable(QStringLiteral("told %1 dB, taken %2 dB").arg(told).arg(taken)));
}

void LoudnessTest::resultsReachTheTarget_data()
{
    QTest::addColumn<QList<double>>("volumes"); // of each source, as a factor
    QTest::addColumn<QString>("album");         // empty: no tags
    QTest::addColumn<bool>("podcast");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("target");
    QTest::addColumn<bool>("keepPitch"); // at the fixture's speed of 150 %
    QTest::newRow("quiet") << QList<double>{0.01} << "" << false << 2 << -16.0 << false;
    QTest::newRow("loud") << QList<double>{0.6} << "" << false << 2 << -23.0 << false;
    QTest::newRow("at the target already")
        << QList<double>{0.12} << "" << false << 2 << -18.0 << false;
    QTest::newRow("mono") << QList<double>{0.03} << "" << false << 1 << -20.0 << false;
    // SoX's tempo lowers the loudness a little as it joins the pieces it keeps.
    QTest::newRow("pitch kept") << QList<double>{0.03} << "" << false << 2 << -16.0 << true;
    QTest::newRow("a book of three parts")
        << QList<double>{0.01, 0.04, 0.1} << "Book" << false << 2 << -16.0 << false;
    QTest::newRow("podcast episodes of one show")
        << QList<double>{0.01, 0.04, 0.1} << "Show" << true << 2 << -16.0 << false;
}

// Each result is within 1 LU of the target, or, for a book, the book as a whole is, and its parts
// keep their differences.
void LoudnessTest::resultsReachTheTarget()
{
    QFETCH(QList<double>, volumes);
    QFETCH(QString, album);
    QFETCH(bool, podcast);
    QFETCH(int, channels);
    QFETCH(double, target);
    QFETCH(bool, keepPitch);
    Engine engine;
    engine.choices.loudness = target;
    engine.choices.keepPitch = keepPitch;
    engine.choices.kbps = 128;
    engine.choices.jobs = 2;
    const QString in = engine.folder(QStringLiteral("in"));
    QStringList sources;
    for (int i = 0; i < volumes.size(); ++i) {
        const QString source = in + QStringLiteral("/%1.mp3").arg(i + 1);
        QVERIFY(makeSpeechLike(source, volumes.at(i), channels));
        if (!album.isEmpty())
            QVERIFY(tagPart(source, PartTags{album, i + 1, podcast ? "Podcast" : "Speech", false}));
        sources << source;
    }
    engine.list.append(sources);
    QVERIFY(engine.convert());
    QCOMPARE(engine.outcome->converted, sources.size());

    const bool book = !album.isEmpty() && !podcast;
    QStringList results;
    for (int i = 0; i < sources.size(); ++i) {
        results << resultOf(engine, sources.at(i));
        const QString note = engine.list.note(i);
        QVERIFY2(note.contains(
                     QStringLiteral(" → %1%2.0 LUFS").arg(QChar(0x2212)).arg(std::abs(target))),
                 qPrintable(note));
        if (book)
            continue;
        const std::optional<Measured> result = measure({results.last()});
        QVERIFY(result);
        QVERIFY2(std::abs(result->lufs - target) <= 1, qPrintable(QString::number(result->lufs)));
        QVERIFY2(result->truePeak <= PeakCeiling, qPrintable(QString::number(result->truePeak)));
    }
    if (!book)
        return;
    const std::optional<Measured> whole = measure(results);
    QVERIFY(whole);
    QVERIFY2(std::abs(whole->lufs - target) <= 1, qPrintable(QString::number(whole->lufs)));
    // One gain for the whole book: each part is as much louder as its source was.
    const std::optional<Measured> firstSource = measure({sources.first()});
    const std::optional<Measured> firstResult = measure({results.first()});
    for (int i = 1; i < sources.size(); ++i) {
        const std::optional<Measured> source = measure({sources.at(i)});
        const std::optional<Measured> result = measure({results.at(i)});
        QVERIFY(source && result && firstSource && firstResult);
        const double kept = (result->lufs - firstResult->lufs) - (source->lufs - firstSource->lufs);
        QVERIFY2(std::abs(kept) <= 0.5, qPrintable(QString::number(kept)));
    }
}

// A source whose clicks peak far above its loudness is lifted by a limiter, not clipped: the
// encoded result's true peak stays at or below the ceiling, and the gain makes up for the
// loudness the limiter takes.
void LoudnessTest::peaksStayBelowTheCeiling()
{
    Engine engine;
    engine.choices.loudness = -16;
    engine.choices.kbps = 128;
    const QString source = engine.folder(QStringLiteral("in")) + QStringLiteral("/peaky.wav");
    QVERIFY(makePeaky(source));
    engine.list.append({source});
    QVERIFY(engine.convert());
    QCOMPARE(engine.outcome->converted, 1);
    const std::optional<Measured> result = measure({resultOf(engine, source)});
    QVERIFY(result);
    QVERIFY2(result->truePeak <= PeakCeiling, qPrintable(QString::number(result->truePeak)));
    QVERIFY2(std::abs(result->lufs - -16) <= 1, qPrintable(QString::number(result->lufs)));
}

// With a loudness target the source's own rate is read from what FFmpeg said of the file as it
// decoded it for the measuring pass (its input's description, not its output's).
void LoudnessTest::keptRateComesFromTheMeasuringPass_data()
{
    QTest::addColumn<int>("lyricsLines");
    QTest::newRow("short tags") << 0;
    // FFmpeg prints every line of the lyrics before the audio stream's rate: past what the meter
    // keeps, the probe runs on its own.
    QTest::newRow("lyrics longer than the kept description") << 2000;
}

void LoudnessTest::keptRateComesFromTheMeasuringPass()
{
    QFETCH(int, lyricsLines);
    Engine engine;
    engine.choices.loudness = -16;
    engine.choices.kbps.reset();
    const QString source = engine.folder(QStringLiteral("in")) + QStringLiteral("/talk.mp3");
    QVERIFY(makeMp3(source, 3, 64));
    if (lyricsLines > 0) {
        QStringList lyrics;
        for (int line = 1; line <= lyricsLines; ++line)
            lyrics << QStringLiteral("line %1 of the lyrics, which go on and on").arg(line);
        const QString tagged = source + QStringLiteral(".tagged.mp3");
        QVERIFY(runTool("ffmpeg", {"-v", "error", "-i", source, "-c", "copy", "-metadata",
                                   "lyrics=" + lyrics.join(QLatin1Char('\n')), tagged}));
        QVERIFY(QFile::remove(source) && QFile::rename(tagged, source));
    }
    engine.list.append({source});
    QVERIFY(engine.convert());
    QCOMPARE(engine.outcome->converted, 1);
    QCOMPARE(TaggedAudioKbps(resultOf(engine, source)), std::optional<int>(64));
}

// Pure silence has no loudness to measure: it converts without a gain, and says so.
void LoudnessTest::silenceKeepsItsLevel()
{
    Engine engine;
    engine.choices.loudness = -16;
    const QString silence = engine.folder(QStringLiteral("in")) + QStringLiteral("/silence.wav");
    const QString quiet = engine.folder(QStringLiteral("in")) + QStringLiteral("/quiet.mp3");
    QVERIFY(runTool("sox", {"-n", "-r", "44100", "-c", "1", silence, "trim", "0", "2"}));
    QVERIFY(makeSpeechLike(quiet, 0.01));
    engine.list.append({silence, quiet});
    std::optional<FileOutcome> silent;
    QObject::connect(&engine.run, &ConversionRun::fileFinished,
                     [&](int row, const FileOutcome& outcome) {
                         if (row == 0)
                             silent = outcome;
                     });
    QVERIFY(engine.convert());
    QCOMPARE(engine.outcome->converted, 2);
    QVERIFY(silent && silent->loudness);
    QVERIFY(!silent->loudness->before);
    QVERIFY2(engine.list.note(0).contains(QStringLiteral("not measurable")),
             qPrintable(engine.list.note(0)));
    const std::optional<Measured> result = measure({resultOf(engine, silence)});
    QVERIFY(result);
    QVERIFY(result->lufs <= -70);
}

// Stop while a long book is being measured: nothing is converted, nothing is left running, and the
// run ends as stopped.
void LoudnessTest::stopDuringTheMeasuringPass()
{
    Engine engine;
    engine.choices.loudness = -16;
    const QString in = engine.folder(QStringLiteral("in"));
    QStringList parts;
    for (int i = 1; i <= 3; ++i) {
        const QString part = in + QStringLiteral("/%1.wav").arg(i);
        QVERIFY(makeSpeechLike(part, 0.05, 2, 120));
        parts << part;
    }
    engine.list.append(parts);
    // Once the first file has begun, its book is being measured.
    QObject::connect(&engine.run, &ConversionRun::fileStarted, &engine.run,
                     [&] { QTimer::singleShot(50, &engine.run, &ConversionRun::stop); });
    QVERIFY(engine.convert());
    QVERIFY(engine.outcome->stopped);
    QCOMPARE(engine.outcome->converted, 0);
    QCOMPARE(entriesOf(engine.folder(QStringLiteral("out"))), QStringList());
    QTRY_COMPARE(childProcesses(QStringLiteral("ffmpeg")), 0);
}

// While the caller's event loop is held up (as by a busy window), the file is still decoded and
// measured, and the result is there once the loop runs again.
void LoudnessTest::measuringLeavesTheCallerFree()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("speech.wav"));
    QVERIFY(makeSpeechLike(file, 0.1, 2, 30));
    LoudnessMeter meter({DecodedInput(QStringLiteral("ffmpeg"), file)});
    std::optional<std::optional<MeasuredLoudness>> result;
    QObject::connect(&meter, &LoudnessMeter::finished,
                     [&result](std::optional<MeasuredLoudness> measured) { result = measured; });
    meter.start();
    // Holds this thread, events unhandled, until done or a minute has passed.
    const auto holdUntil = [](const std::function<bool()>& done) {
        const QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired())
            QThread::msleep(5);
        return done();
    };
    const QString decoder = QStringLiteral("ffmpeg");
    QVERIFY(holdUntil([&] { return childProcesses(decoder) > 0; }));
    QVERIFY(holdUntil([&] { return childProcesses(decoder) == 0; }));
    QTRY_VERIFY(result);
    QVERIFY(*result);
    QVERIFY(std::isfinite((*result)->truePeak));
}

// A name that reads as a pattern is measured as it stands, not "a.mp3" beside it, a far quieter
// file; FFmpeg's description of the file is kept for the bit rate probe, and nothing after it.
void LoudnessTest::theNamedFileIsMeasured()
{
    QTemporaryDir dir;
    const QString named = dir.filePath(QStringLiteral("[a].mp3"));
    QVERIFY(makeSpeechLike(named, 0.5));
    QVERIFY(makeSpeechLike(dir.filePath(QStringLiteral("a.mp3")), 0.01));
    LoudnessMeter meter({DecodedInput(QStringLiteral("ffmpeg"), named)});
    std::optional<std::optional<MeasuredLoudness>> result;
    QObject::connect(&meter, &LoudnessMeter::finished,
                     [&result](std::optional<MeasuredLoudness> measured) { result = measured; });
    meter.start();
    QTRY_VERIFY_WITH_TIMEOUT(result, 30000);
    const std::optional<Measured> expected = measure({named});
    QVERIFY(*result && expected);
    QVERIFY2(std::abs((*result)->lufs - expected->lufs) < 0.5,
             qPrintable(QStringLiteral("%1 against %2").arg((*result)->lufs).arg(expected->lufs)));
    const QString description = meter.files().value(0).description;
    QVERIFY2(description.contains(QStringLiteral("Stream #0:0: Audio: mp3")) &&
                 !description.contains(QStringLiteral("Output #0")),
             qPrintable(description));
    QCOMPARE(ReadProbeOutput(description), QStringLiteral("128"));
}

QTEST_GUILESS_MAIN(LoudnessTest)
#include "tst_loudness.moc"
