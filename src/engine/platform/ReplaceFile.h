#pragma once

#include "engine/platform/FolderHandle.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Puts from in the place of to in one step, replacing whatever file stood there: readers see the
// old file or the new one, never a part. Both must lie on the same file system. The empty text on
// success, else why it failed; from is left where it was then.
QString ReplaceFile(const QString& from, const QString& to);

// How putting a new file in place went.
struct Placing {
    enum class Result { Placed, NameTaken, Failed };
    Result result = Result::Placed;
    QString error; // why it failed
};

// Renames from to to in the folder held open, in one step. An entry at to is replaced only when it
// is before, the entry that stood there when the caller began; with none then, to must be free
// still at the moment of renaming. An entry that took the name meanwhile is never replaced
// (NameTaken), and from is left where it was then, as when the rename fails.
Placing PlaceFile(const FolderHandle& folder, const QByteArray& from, const QByteArray& to,
                  const std::optional<EntryIdentity>& before);
