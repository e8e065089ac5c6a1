#pragma once

// Frames of an ID3v2 tag that hold times or places in the audio, fitted to a result that plays
// at another speed. Each function takes and gives a frame's fields, as Id3Frame reads them.

#include "engine/audio/PauseCuts.h"

#include <QtGlobal>
#include <optional>
#include <set>
#include <taglib/tbytevector.h>

// What a frame holds that a speed change moves.
enum class FrameTiming {
    None,            // nothing: the frame stays as it is
    Times,           // times in the audio: lyrics, events, tempo changes, a position
    Chapter,         // a chapter's start and end
    TableOfContents, // chapters by their element ids
    SourcePositions, // byte or frame positions of the source's audio, which the result lacks
};

// By the frame's id, in any ID3v2 version.
FrameTiming TimingOf(const TagLib::ByteVector& id);

// The result plays factor times as fast as its source without the cuts and, when known, lasts
// lengthMs. Times counted in MPEG frames follow the cuts when the source's frame length is known,
// else the speed alone.
struct FrameRetiming {
    double factor = 1.0;
    std::optional<qint64> lengthMs;
    PauseCuts cuts;
    std::optional<double> mpegFrameMs; // how long one of the source's MPEG frames lasts
};

// The fields of a frame of FrameTiming::Times with every time moved by the change; nullopt
// when they cannot be read.
std::optional<TagLib::ByteVector> RetimedFields(const TagLib::ByteVector& id,
                                                const TagLib::ByteVector& fields,
                                                const FrameRetiming& change);

struct RetimedChapter {
    TagLib::ByteVector elementId;
    // Its start and end moved by the change, the end cut to the result's end, and its byte
    // offsets marked unused; the frames it holds (titles, links, pictures) stay as they are.
    TagLib::ByteVector fields;
    // It would start at or after the result's end: the result goes without it.
    bool pastEnd = false;
};

// A chapter's fields fitted to change; nullopt when they cannot be read.
std::optional<RetimedChapter> RetimeChapter(const TagLib::ByteVector& fields,
                                            const FrameRetiming& change);

// A table of contents' fields without the entries that name one of chapters; nullopt when they
// cannot be read.
std::optional<TagLib::ByteVector> WithoutEntries(const TagLib::ByteVector& fields,
                                                 const std::set<TagLib::ByteVector>& chapters);
