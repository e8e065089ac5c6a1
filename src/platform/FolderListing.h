#pragma once

#include <QString>
#include <QStringList>

class Dialogs;

// Shows the folder picker at start and returns the chosen folder: the root with its
// separator, any other folder without a trailing one. Empty when the user cancels.
QString BrowseForFolder(Dialogs& dialogs, const QString& prompt, const QString& start);

// The names (not paths) of the files in folder that match the wildcard pattern without regard
// to letter case, hidden files included, each one a regular file that opens for reading.
// Sorted without regard to case. "*.*" matches every name, with or without a dot.
// The folder may be given with or without a trailing separator.
QStringList GetFilesInFolder(const QString& folder, const QString& pattern);

// Sorts names as a case-insensitive file system lists them; ties keep a fixed order.
void SortNamesLikeFileSystem(QStringList& names);
