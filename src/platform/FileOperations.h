#pragma once

#include <QByteArray>
#include <QString>

// Deleting, copying and writing files, and the processor width.

// Deletes a file, read-only ones included; does nothing and says nothing when it cannot.
void KillFile(const QString& path);

// Copies source over destination when the source is an existing file and the destination's
// folder exists; otherwise does nothing. The destination is replaced whole or not at all.
void CopyFileChecked(const QString& source, const QString& destination);

// Writes the bytes to a new file unless something already stands at the path.
// Throws RunTimeError when the file cannot be written.
void WriteBytesIfMissing(const QByteArray& bytes, const QString& path);

// "64" on a 64-bit system, "32" otherwise.
QString GetProcessorAddressWidth();
