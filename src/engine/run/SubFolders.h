#pragma once

#include "engine/platform/FolderHandle.h"
#include "engine/platform/Paths.h"
#include "engine/tools/FileFailure.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// "Keep sub-folders": each result goes below the output folder into its source's folder relative
// to the deepest folder that holds every source of the run. Paths are read as written, without
// following links; "." and ".." are resolved as text first, so that a relative folder never
// climbs out of the output folder.

// The deepest folder that holds every one of the sources: "/Books" for "/Books/A/01.mp3" and
// "/Books/B/cd2/01.mp3", the sources' own folder when they all lie in one. Names are compared
// exactly, letter case included. Empty when there are no sources.
QString DeepestCommonFolder(const QStringList& sources, QChar separator = NativeSeparator());

// The folder of source relative to root, folders joined by the separator ("B/cd2" for the
// example above); empty when the source lies directly in root, or not below it at all.
QString RelativeFolder(const QString& source, const QString& root,
                       QChar separator = NativeSeparator());

// Opens base, as it is named (through links), and then the folders of relative below it, one
// level at a time, each relative to the one above and never through a link; with make, a folder
// that is missing is made first. The deepest folder, held open; otherwise why not, naming the
// folder (the failure's source is left for the caller to fill in).
std::variant<FolderHandle, FileFailure> OpenSubFolders(const QString& base, const QString& relative,
                                                       bool make);

// Makes the folders of relative below base as OpenSubFolders does. A folder that is there already
// is used; a link or a file standing where a folder should be is refused, so that no result is
// ever written through a link. None when every folder is there now; otherwise why not.
std::optional<FileFailure> MakeSubFolders(const QString& base, const QString& relative);

// Whether the folder held open is still the one that base and relative name (as OpenSubFolders
// reaches it): none when it is; otherwise why not, as the folders stand now.
std::optional<FileFailure> HeldFolderMoved(const FolderHandle& held, const QString& base,
                                           const QString& relative);
