#include "platform/FileOperations.h"

#include "platform/FileTests.h"
#include "platform/Paths.h"
#include "platform/RunTimeError.h"

#include <QFile>
#include <QSaveFile>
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

void CopyFileChecked(const QString& source, const QString& destination)
{
    if (source.trimmed().isEmpty() || destination.trimmed().isEmpty())
        return;
    const QString from = CollapseBackslashes(source);
    const QString to = CollapseBackslashes(destination);
    if (!FileExistsOnDisk(from) || !FolderExists(GetFolderPart(to)).value_or(false))
        return;

    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return;
    char buffer[1 << 16];
    qint64 n = 0;
    while ((n = in.read(buffer, sizeof buffer)) > 0) {
        if (out.write(buffer, n) != n) {
            out.cancelWriting();
            break;
        }
    }
    if (n < 0)
        out.cancelWriting();
    out.commit();
}

void WriteBytesIfMissing(const QByteArray& bytes, const QString& path)
{
    if (FileExists(path))
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw RunTimeError(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()));
}

QString GetProcessorAddressWidth()
{
    return QSysInfo::WordSize == 64 ||
                   QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"))
               ? QStringLiteral("64")
               : QStringLiteral("32");
}
