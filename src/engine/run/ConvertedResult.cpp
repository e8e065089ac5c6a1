#include "engine/run/ConvertedResult.h"

#include "engine/audio/AudioLength.h"
#include "engine/platform/AudioFileNames.h"
#include "engine/tags/BookTags.h"
#include "engine/tags/ConversionRecord.h"

#include <QFile>
#include <sys/stat.h>
#include <utility>

namespace {

std::pair<qint64, qint64> ModifiedAt(const struct stat& status)
{
    return {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// Whether result can be source's result at all: a regular file, not the source. newer: and newer
// than the source.
bool IsOtherFile(const QString& source, const QString& result, bool newer)
{
    struct stat sourceStatus {};
    struct stat resultStatus {};
    if (::stat(QFile::encodeName(source).constData(), &sourceStatus) != 0 ||
        ::lstat(QFile::encodeName(result).constData(), &resultStatus) != 0)
        return false;
    const bool itself =
        sourceStatus.st_dev == resultStatus.st_dev && sourceStatus.st_ino == resultStatus.st_ino;
    return !itself && S_ISREG(resultStatus.st_mode) &&
           (!newer || ModifiedAt(resultStatus) > ModifiedAt(sourceStatus));
}

// The source's audio now: an MP3's frames, as a conversion counts them; another kind's length
// from its format's headers, with no codec delay known.
std::optional<AudioFrames> SourceAudio(const QString& source)
{
    if (SoxReadsDirectly(source))
        return ReadAudioFrames(source);
    const std::optional<qint64> ms = ListedLengthMs(source);
    return ms ? std::optional(AudioFrames{*ms, 0, 0}) : std::nullopt;
}

// The record of a result of any format.
std::optional<ConversionRecord> RecordOf(const QString& result)
{
    return BookFormatOf(result) ? ReadBookRecord(result) : ConversionRecord::readFrom(result);
}

// The audio of a result of any format, as the check before it is put in place reads it.
std::optional<AudioFrames> ResultFrames(const QString& result)
{
    const std::optional<OutputFormat> format = BookFormatOf(result);
    return format ? ReadBookFrames(result, *format) : ReadAudioFrames(result);
}

// A result's record, and the source's audio as the record counts it, when the source is still
// as long as recorded.
struct RecordedSource {
    ConversionRecord record;
    AudioFrames audio; // the recorded length, with the codec delay the source has now
};

std::optional<RecordedSource> RecordedSourceOf(const QString& source, const QString& result)
{
    const std::optional<ConversionRecord> record = RecordOf(result);
    const std::optional<AudioFrames> now = record ? SourceAudio(source) : std::nullopt;
    if (!now)
        return std::nullopt;
    const AudioFrames recorded{record->sourceMs, now->sampleRate, now->samplesPerFrame};
    if (LengthMismatch(*now, recorded, 1.0))
        return std::nullopt;
    return RecordedSource{*record, recorded};
}

} // namespace

bool IsEarlierResult(const QString& source, const QString& result)
{
    return IsOtherFile(source, result, false) && RecordedSourceOf(source, result);
}

bool IsConvertedResult(const QString& source, const QString& result,
                       const ConversionChoices& choices)
{
    if (choices.speedPercent <= 0 || !IsOtherFile(source, result, true))
        return false;
    const ConversionRecord wanted{choices.speedPercent,
                                  choices.keepPitch,
                                  choices.kbps,
                                  0,
                                  choices.shortenPauses ? std::optional<qint64>(0) : std::nullopt,
                                  choices.loudness};
    const std::optional<RecordedSource> recorded = RecordedSourceOf(source, result);
    if (!recorded || !recorded->record.sameChoices(wanted))
        return false;
    // The same check that guards every result before it is put in place.
    const std::optional<AudioFrames> made = ResultFrames(result);
    AudioFrames kept = recorded->audio;
    kept.ms -= recorded->record.pausesCutMs.value_or(0);
    return made && !LengthMismatch(*made, kept, choices.speedPercent / 100.0);
}

std::optional<int> MadeAtPercent(const QString& path)
{
    // Results are MP3, M4B or Opus files named so; a file of another kind is not searched for
    // MPEG frames.
    if (!SoxReadsDirectly(path) && !BookFormatOf(path))
        return std::nullopt;
    const std::optional<ConversionRecord> record = RecordOf(path);
    return record ? std::optional(record->speedPercent) : std::nullopt;
}
