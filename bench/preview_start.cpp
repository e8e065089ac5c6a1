// Times a preview of a 10-hour MP3 from the press to the first sound that reaches the output: the
// tools are deployed, the file's length read, SoX seeks a third in (3 h 20 min), encodes at the
// chosen rate and a second SoX decodes. Each press starts afresh, as a user's does after the
// preview before it has stopped. Prints every run and, as the last line, the median in ms.
//
//   bench_preview_start [FILE]   (without FILE a 10-hour file is made first, which takes a while)

#include "engine/preview/Preview.h"
#include "engine/preview/SoundOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int Runs = 11;

// Takes note of the moment the first sound arrives.
class TimingOutput : public SoundOutput {
public:
    QElapsedTimer clock;
    qint64 firstSoundNs = -1;

    bool begin(const PcmFormat&) override { return true; }
    void write(const QByteArray& pcm) override
    {
        if (firstSoundNs < 0 && !pcm.isEmpty())
            firstSoundNs = clock.nsecsElapsed();
    }
    void finish() override {}
    void end() override {}
    qint64 playedMicroseconds() const override { return 0; }
};

// Ten hours of speech-like mono at 64 kbit/s: one hour made by SoX, its frames repeated.
bool makeTenHours(const QString& path)
{
    const QString hour = path + QStringLiteral(".hour.mp3");
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {"-n", "-r", "44100", "-c", "1", "-C", "64", hour, "synth", "3600", "sine", "440"});
    if (!sox.waitForFinished(-1) || sox.exitCode() != 0)
        return false;
    QFile part(hour);
    QFile whole(path);
    if (!part.open(QIODevice::ReadOnly) || !whole.open(QIODevice::WriteOnly))
        return false;
    const QByteArray frames = part.readAll();
    for (int copy = 0; copy < 10; ++copy)
        whole.write(frames);
    part.remove();
    return whole.error() == QFile::NoError;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    qputenv("TEMP", QFile::encodeName(work.path()));
    QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (file.isEmpty()) {
        file = work.filePath(QStringLiteral("ten-hours.mp3"));
        std::printf("making a 10-hour MP3...\n");
        std::fflush(stdout);
        if (!makeTenHours(file)) {
            std::fprintf(stderr, "cannot make the 10-hour file\n");
            return 1;
        }
    }
    std::printf("%s: %.0f MB\n", qPrintable(file), double(QFile(file).size()) / 1e6);

    TimingOutput output;
    ConversionChoices choices;
    choices.speedPercent = 150;
    choices.kbps = 64;
    Preview preview(output, [&] { return choices; });
    QList<double> times;
    for (int run = 0; run < Runs; ++run) {
        output.firstSoundNs = -1;
        output.clock.start();
        preview.play(file);
        while (output.firstSoundNs < 0 && preview.hasRunningTools())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (output.firstSoundNs < 0) {
            std::fprintf(stderr, "no sound came\n");
            return 1;
        }
        times.append(double(output.firstSoundNs) / 1e6);
        std::printf("run %2d: first sound after %.0f ms\n", run + 1, times.last());
        preview.stop();
        while (preview.hasRunningTools())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    std::sort(times.begin(), times.end());
    std::printf("press to first sound, median of %d (goal < 500 ms): %.0f ms\n", Runs,
                times[Runs / 2]);
    return 0;
}
