// Times a preview of a 10-hour book from the press to the first sound that reaches the output:
// the tools are deployed, the file's length read, the stretch found a third in (3 h 20 min) and
// made: SoX seeks in an MP3 itself; FFmpeg seeks in an M4B and decodes into SoX. Then SoX
// encodes at the chosen rate and a second SoX decodes. Each press starts afresh, as a user's does
// after the preview before it has stopped. Prints every run, the median of each file and, as the
// last line, the slowest of those medians in ms.
//
//   bench_preview_start [FILE...]   (without FILE a 10-hour MP3 and a 10-hour M4B are made first,
//                                    which takes a while)

#include "engine/preview/Preview.h"
#include "engine/preview/SoundOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

bool run(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.start(program, arguments);
    return tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

// Ten hours of speech-like mono at 64 kbit/s: one hour made by SoX, its frames repeated.
bool makeTenHourMp3(const QString& path)
{
    const QString hour = path + QStringLiteral(".hour.mp3");
    if (!run(QStringLiteral("sox"),
             {"-n", "-r", "44100", "-c", "1", "-C", "64", hour, "synth", "3600", "sine", "440"}))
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

// Ten hours of AAC at 32 kbit/s, mono, as audiobooks come: one hour encoded by FFmpeg, its
// packets copied ten times into one M4B, whose index then covers all ten hours.
bool makeTenHourBook(const QString& path)
{
    const QString hour = path + QStringLiteral(".hour.m4a");
    const bool made =
        run(QStringLiteral("ffmpeg"),
            {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=3600", "-ac", "1",
             "-c:a", "aac", "-b:a", "32k", hour}) &&
        run(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-stream_loop", "9", "-i",
                                       hour, "-c", "copy", "-f", "mp4", path});
    QFile::remove(hour);
    return made;
}

// The median time from the press to the first sound over Runs presses; negative when no sound
// came.
double medianFirstSound(const QString& file)
{
    TimingOutput output;
    ConversionChoices choices;
    choices.speedPercent = 150;
    choices.kbps = 64;
    Preview preview(output, [&] { return choices; });
    QList<double> times;
    for (int press = 0; press < Runs; ++press) {
        output.firstSoundNs = -1;
        output.clock.start();
        preview.play(file);
        while (output.firstSoundNs < 0 && preview.hasRunningTools())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (output.firstSoundNs < 0)
            return -1;
        times.append(double(output.firstSoundNs) / 1e6);
        std::printf("  run %2d: first sound after %.0f ms\n", press + 1, times.last());
        preview.stop();
        while (preview.hasRunningTools())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    std::sort(times.begin(), times.end());
    return times[Runs / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    qputenv("TEMP", QFile::encodeName(work.path()));
    QStringList files;
    for (int arg = 1; arg < argc; ++arg)
        files.append(QString::fromLocal8Bit(argv[arg]));
    if (files.isEmpty()) {
        files = {work.filePath(QStringLiteral("ten-hours.mp3")),
                 work.filePath(QStringLiteral("ten-hours.m4b"))};
        std::printf("making a 10-hour MP3 and a 10-hour M4B...\n");
        std::fflush(stdout);
        if (!makeTenHourMp3(files[0]) || !makeTenHourBook(files[1])) {
            std::fprintf(stderr, "cannot make the 10-hour files\n");
            return 1;
        }
    }
    double slowest = 0;
    for (const QString& file : files) {
        std::printf("%s: %.0f MB\n", qPrintable(file), double(QFile(file).size()) / 1e6);
        const double median = medianFirstSound(file);
        if (median < 0) {
            std::fprintf(stderr, "no sound came\n");
            return 1;
        }
        std::printf("%s: press to first sound, median of %d: %.0f ms\n",
                    qPrintable(QFileInfo(file).fileName()), Runs, median);
        slowest = std::max(slowest, median);
    }
    std::printf("press to first sound, slowest median (goal < 500 ms): %.0f ms\n", slowest);
    return 0;
}
