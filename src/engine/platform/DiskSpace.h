#pragma once

#include <QString>

// True when the file system holding folder has (almost) no room left for this user: a write that
// failed there is then put down to a full disk.
bool HasNoSpaceLeft(const QString& folder);

// True when the file system holding folder has no room for this user to write bytes more (with
// the same small margin); false when it cannot be examined.
bool LacksRoomFor(const QString& folder, qint64 bytes);

// Writes a file's (or a folder's) data through to the disk; empty on success, else why not.
QString SyncToDisk(const QString& path);
