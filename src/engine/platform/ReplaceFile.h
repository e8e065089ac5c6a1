#pragma once

#include <QString>

// Puts from in the place of to in one step, replacing whatever file stood there: readers see the
// old file or the new one, never a part. Both must lie on the same file system. The empty text on
// success, else why it failed; from is left where it was then.
QString ReplaceFile(const QString& from, const QString& to);
