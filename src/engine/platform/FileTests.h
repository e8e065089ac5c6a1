#pragma once

#include <QString>
#include <optional>

// File and folder tests. None of them raises or reports: a path that cannot be examined
// simply answers false (or no answer, for FolderExists), and so does a name that does not
// round-trip to the platform's bytes (FileNames.h).

// The bits of the attribute word, computed from POSIX facts.
namespace FileAttribute {
inline constexpr int ReadOnly = 1; // the owner cannot write
inline constexpr int Hidden = 2;   // the name begins with "."
inline constexpr int System = 4;   // never set on this platform
inline constexpr int Directory = 16;
inline constexpr int Archive = 32; // a regular file
inline constexpr int Link = 1024;  // a symbolic link
} // namespace FileAttribute

// True when the entry's modification time can be read: any kind of entry.
bool FileExists(const QString& path);

// True when the path opens read-only as a regular file; folders and missing paths give false.
bool FileExistsOnDisk(const QString& path);

// The same test for a name inside the folder open as folderDescriptor, which spares the
// platform from looking the folder up again for every name of a listing. listedAsRegular: the
// listing has named the entry a regular file, so it only has to open.
bool FileExistsOnDiskAt(int folderDescriptor, const char* name, bool listedAsRegular = false);

// What kind of entry path names (a link is followed) when it is no regular file: "a folder",
// "a named pipe", "a device" or "a socket". Empty for a regular file and for a path that cannot
// be examined.
QString NonRegularKind(const QString& path);

// True for a folder, false for another kind of entry, no answer when the path cannot be read.
std::optional<bool> FolderExists(const QString& path);

// The attribute word of the entry (links are described themselves, not their targets);
// no answer when the path cannot be read.
std::optional<int> FileAttributeWord(const QString& path);
