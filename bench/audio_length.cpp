// Times AudioLengthMs, which walks every MPEG frame of a file, on MP3s of 30 s (CBR without a
// Xing header, VBR with one) and of 10 min, with the file in the page cache; for comparison
// TagLib's own length estimate (Xing header or stream size). Prints the
// median of each; the last line is the slower of the two 30 s medians in ms.

#include "engine/audio/AudioLength.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <taglib/mpegfile.h>

namespace {

constexpr int Runs = 21;

bool makeMp3(const QString& path, int seconds, const QString& compression)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-C", compression, path,
                                      "synth", QString::number(seconds), "sine", "440"});
    return sox.waitForFinished(-1) && sox.exitStatus() == QProcess::NormalExit &&
           sox.exitCode() == 0;
}

// The median time of Runs calls of work, in ms.
double medianMs(const std::function<void()>& work)
{
    QList<double> times;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.append(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[Runs / 2];
}

struct Sample {
    const char* name;
    const char* file;
    int seconds;
    const char* compression;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const Sample samples[] = {{"30 s CBR 128 kbit/s", "cbr30.mp3", 30, "128"},
                              {"30 s VBR (Xing)", "vbr30.mp3", 30, "-4.2"},
                              {"10 min CBR 320 kbit/s", "cbr600.mp3", 600, "320"}};
    double slowest30s = 0;
    for (const Sample& sample : samples) {
        const QString path = dir.filePath(QString::fromLatin1(sample.file));
        if (!makeMp3(path, sample.seconds, QString::fromLatin1(sample.compression))) {
            std::fprintf(stderr, "cannot make %s with sox\n", sample.name);
            return 1;
        }
        qint64 length = 0;
        const double walk = medianMs([&] { length = AudioLengthMs(path).value_or(-1); });
        int estimate = 0;
        const double taglib = medianMs([&] {
            TagLib::MPEG::File file(QFile::encodeName(path).constData());
            estimate = file.audioProperties()->lengthInMilliseconds();
        });
        std::printf("%s (%lld bytes): AudioLengthMs %.2f ms (%lld ms of audio); TagLib's "
                    "estimate %.2f ms (%d ms)\n",
                    sample.name, static_cast<long long>(QFile(path).size()), walk,
                    static_cast<long long>(length), taglib, estimate);
        if (sample.seconds == 30)
            slowest30s = std::max(slowest30s, walk);
    }
    std::printf("%.2f\n", slowest30s);
    return 0;
}
