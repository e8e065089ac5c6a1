#pragma once

#include <QString>
#include <optional>

// SoX keeps only a few text tags of a source and garbles text outside ASCII; the result of a
// conversion gets the source's tags back unchanged.

struct TagCopyResult {
    // The result carries the source's tags, or none when the source had none.
    bool copied = false;
    // Why not, as one sentence; empty when copied.
    QString problem;
};

// Gives result, an MP3 that SoX has just written from source, the source's ID3v2 and ID3v1 tags
// in place of the tags SoX wrote. The ID3v2 tag keeps its version and every frame byte for byte
// (text in any encoding, pictures, comments, lyrics, frames of any kind) except a length frame
// (TLEN), which is set to resultLengthMs, or left out when that is not known, and frames their
// writer marked to be dropped when the audio changes. A source without tags gives a result
// without tags. The source is only read. The result is replaced in one step, so it is either
// left as SoX wrote it or complete; when the source's tags cannot be read, the result is left
// with no tags.
TagCopyResult CopyTags(const QString& source, const QString& result,
                       std::optional<qint64> resultLengthMs);
