#pragma once

#include <QString>
#include <optional>

// What a source FFmpeg decodes shows of its own end, read without decoding it. FFmpeg decodes a
// file cut short as far as it goes, often without a word; the file's header still tells how long
// it was, and an Ogg stream's pages tell whether the stream ended.
struct SourceEnding {
    // Why the file's own structure shows it cut short ("the file ends in the middle of an Ogg
    // page"); empty when it does not.
    QString cutShort;
    // The length of the audio its header states: a FLAC file's sample count, the length of an
    // MP4's audio track, a WAV's data, an AIFF's sample frames, an Ogg stream's granule positions
    // from its first audio page to its last (never more than the stream holds). None when it
    // states none, or only the size a tool writing into a pipe leaves behind.
    std::optional<qint64> statedMs;
};

// The ending of the file at path, by its content whatever its name: nothing to tell for another
// kind of file, or one that cannot be read.
SourceEnding ReadSourceEnding(const QString& path);
