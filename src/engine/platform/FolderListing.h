#pragma once

#include "engine/platform/RunTimeError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <compare>
#include <cstdint>
#include <optional>

// The names (not paths) of the files in folder that match the wildcard pattern without regard
// to letter case, hidden files included, each one a regular file that opens for reading.
// A name that is not valid in the platform's encoding comes with stand-ins (DecodeFileName): it
// is listed so that it can be reported, but it names no file (NameRoundTrips is false).
// Sorted without regard to case. "*.*" matches every name, with or without a dot.
// The folder may be given with or without a trailing separator; an empty one is the root.
// Throws FolderListingError when the folder cannot be read.
QStringList GetFilesInFolder(const QString& folder, const QString& pattern);

// Sorts names as a case-insensitive file system lists them; ties keep a fixed order.
void SortNamesLikeFileSystem(QStringList& names);

// The order SortNamesLikeFileSystem sorts in.
bool NameSortsBefore(const QString& a, const QString& b);

// What makes a folder the same folder under any of its names: its device and inode.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FolderIdentity&) const = default;
};

// The identity of the folder at path (a link is followed); no answer when it is no folder.
std::optional<FolderIdentity> IdentifyFolder(const QString& path);

struct SubFolder {
    QString name;
    FolderIdentity identity;
};

// Why a folder could not be listed, numbered as the runtime numbers its errors.
class FolderListingError : public RunTimeError {
public:
    static constexpr int PermissionDenied = 70;
    static constexpr int PathFileAccessError = 75;
    static constexpr int PathNotFound = 76;

    FolderListingError(int number, const QString& description)
        : RunTimeError(description), m_number(number)
    {}

    int number() const { return m_number; }

private:
    int m_number = 0;
};

// The sub-folders of folder, links to folders included, sorted like GetFilesInFolder's names.
// Entries that cannot be examined are left out; a name that is not valid in the platform's
// encoding comes with stand-ins, as in GetFilesInFolder. Throws FolderListingError when the
// folder cannot be read.
QList<SubFolder> GetSubFolders(const QString& folder);
