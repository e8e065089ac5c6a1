#pragma once

#include "engine/tags/Mp3Tags.h"

#include <QList>
#include <QString>
#include <optional>
#include <taglib/tbytevector.h>
#include <taglib/tpropertymap.h>

// The tags of sources that are not MP3 (MP4 atoms, Vorbis comments, FLAC blocks, the ID3 tags of
// WAV and AIFF, the ID3 and APE tags around a raw AAC stream), given to their MP3 results as
// ID3v2.4 frames.

// A chapter as FFmpeg lists it in its metadata text, in the source's times.
struct SourceChapter {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString title;
    bool operator==(const SourceChapter&) const = default;
};

// The chapters of FFmpeg's metadata text (";FFMETADATA1", then a "[CHAPTER]" section each with
// TIMEBASE, START, END and title), in its order; a chapter whose times cannot be read is left out.
QList<SourceChapter> ReadFfmetadataChapters(const QString& text);

// Gives result, an MP3 that SoX has just written from source's decoded audio as times maps it,
// an ID3v2.4 tag made from source's tags: its title, artist, album, album
// artist, track and disc numbers, date, genre, comment (a Vorbis COMMENTS as well, as some
// writers name it), lyrics and any other text as TagLib reads them, but for the software the source
// was encoded with; its front cover (or its first picture); chapters (CHAP frames under one CTOC,
// each with its title) with their times mapped by times and ended by the result's end; a
// length frame (TLEN) of resultLengthMs when known; record, when given, last. A source without
// tags loses nothing. The source is only read; the result is replaced in one step, as CopyTags
// does. When the source's tags cannot be read, the result is left without tags but for the record,
// and the problem says why.
TagCopyResult CopyOtherFormatTags(const QString& source, const QString& result,
                                  const QList<SourceChapter>& chapters,
                                  std::optional<qint64> resultLengthMs, const TimeMap& times,
                                  const std::optional<ConversionRecord>& record = std::nullopt);

// A picture as a tag holds it.
struct TagPicture {
    TagLib::String mimeType;
    TagLib::ByteVector data;
};

// What a result of another kind than MP3 takes of its source's tags: the text properties as TagLib
// names them, but for those no result keeps (the source's encoder, its chapters as Vorbis
// comments, its length), and its front cover (or its first picture).
struct SourceTextAndCover {
    TagLib::PropertyMap properties;
    std::optional<TagPicture> cover;
};

// The source's text tags and cover, of any kind of source TagLib reads (an MP3's ID3v2 tag too);
// none when its tags cannot be read.
std::optional<SourceTextAndCover> ReadTextAndCover(const QString& source);
