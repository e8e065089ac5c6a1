#pragma once

#include <QDir>
#include <QString>

// Path texts. Every routine takes the folder separator as a parameter so that the same
// rules serve native paths and Windows-style paths alike.

inline QChar NativeSeparator()
{
    return QDir::separator();
}

// The text up to and including the last separator; empty when there is none.
QString GetFolderPart(const QString& path, QChar separator = NativeSeparator());

// The text after the last separator; the whole text when there is none.
QString GetFileNamePart(const QString& path, QChar separator = NativeSeparator());

// The name without the part from its last dot on, unless that dot is the first character.
QString RemoveExtension(const QString& name);

// Turns each pair of adjacent separators into one, in one pass without overlap. A leading run
// of backslashes marks a network path and becomes exactly two; a leading run of "/" becomes one.
QString CollapseBackslashes(const QString& path, QChar separator = NativeSeparator());

// Joins a folder and a name with exactly one separator between them.
QString JoinPath(const QString& folder, const QString& name, QChar separator = NativeSeparator());
