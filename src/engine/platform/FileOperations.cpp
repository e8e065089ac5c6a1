#include "engine/platform/FileOperations.h"

#include <QFile>
#include <QSysInfo>

// A file's own mode never keeps it from being deleted here, so a failed delete is left as it is
// rather than retried with changed permissions.
void KillFile(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

QString GetProcessorAddressWidth()
{
    return QSysInfo::WordSize == 64 ||
                   QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"))
               ? QStringLiteral("64")
               : QStringLiteral("32");
}
