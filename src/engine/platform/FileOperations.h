#pragma once

#include <QString>

// Deleting files, and the processor width.

// Deletes a file, read-only ones included; does nothing and says nothing when it cannot, and
// leaves the permissions of what it could not delete unchanged.
void KillFile(const QString& path);

// "64" on a 64-bit system, "32" otherwise.
QString GetProcessorAddressWidth();
