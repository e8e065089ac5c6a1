#include "engine/mp3/AudioLength.h"

#include "engine/mp3/ReadOnlyMp3.h"

#include <cmath>
#include <taglib/mpegheader.h>
#include <taglib/xingheader.h>

std::optional<qint64> AudioLengthMs(const QString& path)
{
    ReadOnlyMp3 mp3(path);
    const std::optional<ByteSpan> audio = mp3.audio();
    if (!audio)
        return std::nullopt;
    TagLib::MPEG::File& file = mp3.file();
    long at = audio->start;
    // A Xing or VBRI header fills the first frame of some files, which holds no audio then.
    const TagLib::MPEG::Header first(&file, at, false);
    file.seek(at);
    if (first.isValid() && TagLib::MPEG::XingHeader(file.readBlock(first.frameLength())).isValid())
        at += first.frameLength();
    double ms = 0;
    while (at >= 0 && at < audio->end) {
        const TagLib::MPEG::Header frame(&file, at, false);
        if (!frame.isValid() || frame.frameLength() <= 0 || at + frame.frameLength() > audio->end) {
            at = file.nextFrameOffset(at + 1);
            continue;
        }
        ms += frame.samplesPerFrame() * 1000.0 / frame.sampleRate();
        at += frame.frameLength();
    }
    return std::llround(ms);
}

QString LengthMismatch(qint64 resultMs, qint64 sourceMs, double speedFactor)
{
    const double expectedMs = sourceMs / speedFactor;
    if (std::abs(resultMs - expectedMs) <= expectedMs * 0.02 + 100)
        return {};
    const auto seconds = [](double ms) { return QString::number(ms / 1000, 'f', 1); };
    return QStringLiteral("The result is %1 s long but should be %2 s")
        .arg(seconds(resultMs), seconds(expectedMs));
}
