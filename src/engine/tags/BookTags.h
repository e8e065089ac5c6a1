#pragma once

#include "engine/audio/AudioLength.h"
#include "engine/audio/PauseCuts.h"
#include "engine/formats/OutputFormat.h"
#include "engine/tags/Mp3Tags.h"
#include "engine/tags/OtherFormatTags.h"

#include <QList>
#include <QString>
#include <optional>

// The tags of M4B and Opus results. FFmpeg writes an M4B's chapters while it encodes, from a
// metadata text made here; the text tags, the front cover and the record are written afterwards
// with TagLib: an M4B's as MP4 atoms (the cover as covr, the record as the freeform atom
// "----:com.brindlewave:conversion"), an Opus file's as Vorbis comments (the chapters as
// CHAPTERnnn and CHAPTERnnnNAME, the cover as METADATA_BLOCK_PICTURE, the record as
// BRINDLEWAVE_CONVERSION). FFmpeg's Ogg writer rounds a chapter's seconds, so that 1.6 s reads
// 2.6 s: the Opus chapters are written here.

// The chapters in the result's times: each start and end through the map (the pauses' cuts, then
// the speed factor), the end no later than resultMs, when known; a chapter that would start there
// or later is left out.
QList<SourceChapter> ResultChapters(const QList<SourceChapter>& chapters, const TimeMap& times,
                                    std::optional<qint64> resultMs);

// FFmpeg's metadata text holding the chapters, in milliseconds.
QString ChaptersText(const QList<SourceChapter>& chapters);

// Gives result, an M4B or Opus file (format) that FFmpeg has just written, the source's text
// tags and front cover, an Opus file its chapters (in the result's times), and record when given;
// anything else FFmpeg wrote stays.
// The problem names the tags the result cannot hold, and why the source's tags could not be
// read or the result's written.
TagCopyResult CopyBookTags(const QString& source, const QString& result, OutputFormat format,
                           const QList<SourceChapter>& chapters,
                           const std::optional<ConversionRecord>& record);

// The record an M4B or Opus file carries; none for a file of another kind, or without a record.
std::optional<ConversionRecord> ReadBookRecord(const QString& path);

// The length of an M4B or Opus file's audio as its container tells it, with the delay and frame
// of its codec (AAC: 1024 samples at its own rate; Opus: 960 at 48 kHz); none when it cannot be
// read as format.
std::optional<AudioFrames> ReadBookFrames(const QString& path, OutputFormat format);

// The format a result's name ends in: M4B for ".m4b", Opus for ".opus"; none for any other.
std::optional<OutputFormat> BookFormatOf(const QString& path);
