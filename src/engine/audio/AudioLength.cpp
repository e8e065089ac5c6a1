#include "engine/audio/AudioLength.h"

#include "engine/audio/ReadOnlyMp3.h"
#include "engine/platform/AudioFileNames.h"

#include <QFile>
#include <cmath>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/mpegheader.h>
#include <taglib/xingheader.h>

namespace {

// What an MP3 encoder adds to the audio, in samples at the file's own rate: 576 samples of delay
// in front, as many again at the end (room for the decoder's own delay of 529 samples), then the
// rest of the last frame. A decoder may keep all of it or leave out as much (SoX leaves out one
// frame).
constexpr int EncoderDelayAndPadding = 576 + 576;

// The most a file's length can differ from its audio by the codec's delay and padding.
double codecAllowanceMs(const AudioFrames& frames)
{
    if (frames.sampleRate <= 0)
        return 0;
    return (EncoderDelayAndPadding + frames.samplesPerFrame) * 1000.0 / frames.sampleRate;
}

// The Xing, Info or VBRI header that fills the first frame of some files (which holds no audio
// then); an invalid header where there is none.
TagLib::MPEG::XingHeader FirstFrameHeader(TagLib::MPEG::File& file,
                                          const TagLib::MPEG::Header& first, long at)
{
    if (!first.isValid())
        return TagLib::MPEG::XingHeader(TagLib::ByteVector());
    file.seek(at);
    return TagLib::MPEG::XingHeader(file.readBlock(first.frameLength()));
}

AudioFrames CountFrames(TagLib::MPEG::File& file, const ByteSpan& audio)
{
    long at = long(audio.start);
    const TagLib::MPEG::Header first(&file, at, false);
    if (FirstFrameHeader(file, first, at).isValid())
        at += first.frameLength();
    AudioFrames frames;
    double ms = 0;
    while (at >= 0 && at < audio.end) {
        const TagLib::MPEG::Header frame(&file, at, false);
        if (!frame.isValid() || frame.frameLength() <= 0 || at + frame.frameLength() > audio.end) {
            at = file.nextFrameOffset(at + 1);
            continue;
        }
        if (frames.sampleRate == 0) {
            frames.sampleRate = frame.sampleRate();
            frames.samplesPerFrame = frame.samplesPerFrame();
        }
        ms += frame.samplesPerFrame() * 1000.0 / frame.sampleRate();
        at += frame.frameLength();
    }
    frames.ms = std::llround(ms);
    return frames;
}

// An MP3's length as its Xing, Info or VBRI header tells it: no pass over the frames.
std::optional<qint64> HeaderLengthMs(TagLib::MPEG::File& file, const ByteSpan& audio)
{
    const TagLib::MPEG::Header first(&file, long(audio.start), false);
    const TagLib::MPEG::XingHeader header = FirstFrameHeader(file, first, long(audio.start));
    if (!header.isValid() || header.totalFrames() == 0 || first.sampleRate() <= 0)
        return std::nullopt;
    return std::llround(header.totalFrames() * first.samplesPerFrame() * 1000.0 /
                        first.sampleRate());
}

std::optional<qint64> Mp3ListedLengthMs(const QString& path)
{
    ReadOnlyMp3 mp3(path);
    const std::optional<ByteSpan> audio = mp3.audio();
    if (!audio)
        return std::nullopt;
    if (const std::optional<qint64> ms = HeaderLengthMs(mp3.file(), *audio))
        return ms;
    const qint64 ms = CountFrames(mp3.file(), *audio).ms;
    return ms > 0 ? std::optional(ms) : std::nullopt;
}

// What TagLib reads of a file's length from the headers of its format (WAV, Ogg, FLAC, MP4...).
std::optional<qint64> TagLibLengthMs(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const TagLib::FileRef file(name.constData(), true, TagLib::AudioProperties::Fast);
    if (file.isNull() || !file.audioProperties() ||
        file.audioProperties()->lengthInMilliseconds() <= 0)
        return std::nullopt;
    return file.audioProperties()->lengthInMilliseconds();
}

} // namespace

std::optional<AudioFrames> ReadAudioFrames(const QString& path)
{
    ReadOnlyMp3 mp3(path);
    const std::optional<ByteSpan> audio = mp3.audio();
    if (!audio)
        return std::nullopt;
    return CountFrames(mp3.file(), *audio);
}

std::optional<qint64> AudioLengthMs(const QString& path)
{
    const std::optional<AudioFrames> frames = ReadAudioFrames(path);
    return frames ? std::optional(frames->ms) : std::nullopt;
}

std::optional<qint64> ListedLengthMs(const QString& path)
{
    // A file named for another format is read as that format first; an MP3 by any name is read
    // as one.
    if (!SoxReadsDirectly(path))
        if (const std::optional<qint64> ms = TagLibLengthMs(path))
            return ms;
    return Mp3ListedLengthMs(path);
}

std::optional<LengthGap> LengthMismatch(const AudioFrames& result, const AudioFrames& source,
                                        double speedFactor)
{
    const double expectedMs = source.ms / speedFactor;
    // Longer only by what the encoder added to the result; shorter only by what the decoder left
    // out of the source, stretched by the speed.
    const double allowedMs =
        expectedMs * 0.02 + (result.ms > expectedMs ? codecAllowanceMs(result)
                                                    : codecAllowanceMs(source) / speedFactor);
    if (std::abs(result.ms - expectedMs) <= allowedMs)
        return std::nullopt;
    return LengthGap{double(result.ms), expectedMs};
}
