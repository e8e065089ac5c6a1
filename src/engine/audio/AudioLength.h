#pragma once

#include <QString>
#include <optional>

// How long an MP3's audio really is. Some files carry a length frame (TLEN) or a Xing header
// that disagrees with their audio (written in seconds, "0", stale); SoX believes it and decodes
// only part of the file, ending without an error. Lengths here come from the MPEG frames alone.

// The audio an MP3's frames hold, and the frame format its codec delay and padding are counted
// in.
struct AudioFrames {
    qint64 ms = 0;           // the duration of all frames
    int sampleRate = 0;      // of the first frame; 0 when no frame holds audio
    int samplesPerFrame = 0; // of the first frame: 1152 for MPEG-1, 576 for MPEG-2 and 2.5
};

// The audio in path: the duration of each MPEG frame in it, leaving out a Xing or VBRI header
// frame, damaged data between frames and a frame cut off at the end. nullopt when the file cannot
// be read or holds no MPEG frame.
std::optional<AudioFrames> ReadAudioFrames(const QString& path);

// The length of the audio in path, as ReadAudioFrames() counts it.
std::optional<qint64> AudioLengthMs(const QString& path);

// The length to show for a listed file, read quickly: an MP3's Xing, Info or VBRI header gives
// its frame count at once (it may be wrong, which only a conversion must not believe); without
// one the frames are counted. Other formats give what TagLib reads of their headers. nullopt
// when the file cannot be read or holds no audio.
std::optional<qint64> ListedLengthMs(const QString& path);

// A result's length against the length it should have.
struct LengthGap {
    double resultMs = 0;
    double expectedMs = 0;
};

// How far result is from what SoX should make of source played at speedFactor; none when it is
// near enough. Allowed: 2 % either way; longer by the delay and padding the encoder may add to
// the result; shorter by the delay and padding the decoder may leave out of the source, stretched
// by the speed. Each is counted in samples at its file's own rate.
std::optional<LengthGap> LengthMismatch(const AudioFrames& result, const AudioFrames& source,
                                        double speedFactor);
