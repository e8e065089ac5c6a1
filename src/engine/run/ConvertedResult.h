#pragma once

#include "engine/choices/ConversionChoices.h"

#include <QString>
#include <optional>

// The program knows its own results by the record each carries (ConversionRecord), which holds the
// choices that made it and the length of its source's audio. A source's length is read as a
// conversion reads it: an MP3's from its audio frames, another kind's from its format's headers.

// True when result is source's own result of an earlier run, made with whatever choices: a
// regular file (not a link, not the source) whose record gives the length the source has now.
bool IsEarlierResult(const QString& source, const QString& result);

// True when result already holds what converting source with the choices makes, so that a run
// can leave the source alone: it is source's earlier result, newer than the source, its record
// names the same speed, pitch, bit rate, pause choice and loudness target, and it is as long as
// the recorded source, less the pauses' cuts, at that speed. A result without a record, one cut
// short, one older than its source, and the source itself never count.
bool IsConvertedResult(const QString& source, const QString& result,
                       const ConversionChoices& choices);

// The speed in percent that the program made path at, when path is one of its results (an MP3,
// M4B or Opus file, named so); none for a file that carries no record.
std::optional<int> MadeAtPercent(const QString& path);
