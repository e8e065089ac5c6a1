#pragma once

#include <QString>

// True when result already holds what converting source at speedPercent makes, so that a run can
// leave the source alone: result is a regular file (not a link) that is newer than the source and
// whose length, read from its audio frames, is the source's length at that speed. A result cut
// short, one older than its source, and the source itself never count.
bool IsConvertedResult(const QString& source, const QString& result, int speedPercent);
