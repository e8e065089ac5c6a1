#pragma once

#include <QString>

// Deleting files, and the processor width.

// Deletes a file, read-only ones included; does nothing when it cannot, and leaves the
// permissions of what it could not delete unchanged. True when nothing is left at path.
bool KillFile(const QString& path);

// "64" on a 64-bit system, "32" otherwise.
QString GetProcessorAddressWidth();
