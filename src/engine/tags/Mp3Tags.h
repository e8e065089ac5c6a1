#pragma once

#include "engine/audio/PauseCuts.h"
#include "engine/tags/ConversionRecord.h"

#include <QString>
#include <optional>
#include <taglib/tbytevector.h>

// SoX keeps only a few text tags of a source and garbles text outside ASCII; the result of a
// conversion gets the source's tags back unchanged.

struct TagCopyResult {
    // The result carries the source's tags, or none when the source had none; frames that
    // could not be read may be missing.
    bool copied = false;
    // Why not, or which frames the result goes without and why, as one sentence; empty when the
    // result has every tag of its source.
    QString problem;
};

// Gives result, an MP3 that SoX has just written from source, as times maps it (the cuts taken
// out, then played at times.factor times the source's speed), the source's ID3v2 and ID3v1 tags in
// place of the tags SoX wrote. The ID3v2 tag keeps its version and every frame byte for byte (text
// in any encoding, pictures, comments, lyrics, frames of any kind) except:
// - a length frame (TLEN), which is set to resultLengthMs, or left out when that is not known;
// - frames that hold times in the audio (chapters, synchronised lyrics, event and tempo codes,
//   position), whose times are mapped by times; chapters end by the result's end, and
//   one that would start after it is left out along with its table of contents entries;
// - frames that hold places in the source's audio (MPEG lookup table, seek points), and frames
//   their writer marked to be dropped when the audio changes, which are left out;
// - a frame that holds nothing, or times that cannot be read, which is left out and named in
//   the problem;
// - an earlier conversion's record, which is left out.
// The tag ends with record, when given, which describes this conversion (in an ID3v2.4 tag of its
// own when the source's tags give none).
// A source without tags gives a result without tags but for the record. The source is only read.
// The result is replaced in one step, so it is either left as SoX wrote it or complete; when the
// source's tags cannot be read, the result is left with no tags but for the record.
TagCopyResult CopyTags(const QString& source, const QString& result,
                       std::optional<qint64> resultLengthMs, const TimeMap& times,
                       const std::optional<ConversionRecord>& record = std::nullopt);

// Gives result, as CopyTags does, the ID3v2 tag id3v2 (a whole tag, as it would open a file),
// whose times are the source's: they are fitted to times and resultLengthMs as a source's
// own tag is, and the record.
TagCopyResult PutFittedTag(const TagLib::ByteVector& id3v2, const QString& result,
                           std::optional<qint64> resultLengthMs, const TimeMap& times,
                           const std::optional<ConversionRecord>& record = std::nullopt);
