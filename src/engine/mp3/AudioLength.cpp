#include "engine/mp3/AudioLength.h"

#include "engine/mp3/ReadOnlyMp3.h"

#include <cmath>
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

} // namespace

std::optional<AudioFrames> ReadAudioFrames(const QString& path)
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
    AudioFrames frames;
    double ms = 0;
    while (at >= 0 && at < audio->end) {
        const TagLib::MPEG::Header frame(&file, at, false);
        if (!frame.isValid() || frame.frameLength() <= 0 || at + frame.frameLength() > audio->end) {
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

std::optional<qint64> AudioLengthMs(const QString& path)
{
    const std::optional<AudioFrames> frames = ReadAudioFrames(path);
    return frames ? std::optional(frames->ms) : std::nullopt;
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
