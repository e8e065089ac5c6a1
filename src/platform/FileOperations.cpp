#include "platform/FileOperations.h"

#include <QFile>
#include <QSysInfo>

void KillFile(const QString& path)
{
    if (path.isEmpty() || QFile::remove(path))
        return;
    // A read-only file: grant the owner write access and try once more.
    QFile file(path);
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    file.remove();
}

QString GetProcessorAddressWidth()
{
    return QSysInfo::WordSize == 64 ||
                   QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"))
               ? QStringLiteral("64")
               : QStringLiteral("32");
}
