#pragma once

#include <QDateTime>
#include <QString>

// A conversion writes its result under a hidden name beside the output, ".brindlewave-XXXXXX.mp3"
// (six letters as QTemporaryFile makes them), and renames it when it is complete. A program that
// was ended without its close handling leaves such partial results behind.

// Removes, in folder itself (not below it), the partial results a run of the program left: regular
// files (never links) named exactly as above, owned by the effective user and last modified before
// processStart. Nothing else is touched; a folder that cannot be read, or an invalid processStart,
// removes nothing. Answers how many files it removed.
int RemoveStalePartials(const QString& folder, const QDateTime& processStart);

// The moment the running process started (never later than that), or an invalid QDateTime when
// the system does not tell.
QDateTime ProcessStartTime();
