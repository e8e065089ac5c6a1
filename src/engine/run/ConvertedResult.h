#pragma once

#include "engine/choices/ConversionChoices.h"

#include <QString>
#include <optional>

// True when result already holds what converting source with the choices makes, so that a run
// can leave the source alone: result is a regular file (not a link), newer than the source, whose
// record (ConversionRecord) names the same speed, pitch and bit rate; it is as long as the
// recorded source at that speed, and the source is as long as recorded (an MP3 read from its
// audio frames, another kind from its format's headers). A result without a record, one cut
// short, one older than its source, and the source itself never count.
bool IsConvertedResult(const QString& source, const QString& result,
                       const ConversionChoices& choices);

// The speed in percent that the program made path at, when path is one of its results; none for
// a file that carries no record.
std::optional<int> MadeAtPercent(const QString& path);

// What a run says of a file it left alone because it is a result itself ("already converted at
// 150 %").
QString ConvertedAtText(int speedPercent);
