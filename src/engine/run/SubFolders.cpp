#include "engine/run/SubFolders.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The folders of a source's path, "." and ".." resolved, without its file name.
QStringList FolderNames(const QString& source, QChar separator)
{
    const QStringList parts = source.split(separator);
    QStringList names;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!names.isEmpty())
                names.removeLast();
        } else {
            names.append(part);
        }
    }
    return names;
}

QString JoinedFolder(const QString& source, const QStringList& names, QChar separator)
{
    const QString lead = source.startsWith(separator) ? QString(separator) : QString();
    return lead + names.join(separator);
}

} // namespace

QString DeepestCommonFolder(const QStringList& sources, QChar separator)
{
    if (sources.isEmpty())
        return {};
    QStringList common = FolderNames(sources.first(), separator);
    for (qsizetype i = 1; i < sources.size() && !common.isEmpty(); ++i) {
        const QStringList names = FolderNames(sources[i], separator);
        const auto [differ, unused] =
            std::mismatch(common.cbegin(), common.cend(), names.cbegin(), names.cend());
        common.erase(differ, common.cend());
    }
    return JoinedFolder(sources.first(), common, separator);
}

QString RelativeFolder(const QString& source, const QString& root, QChar separator)
{
    const QStringList rootNames = FolderNames(root + separator, separator);
    const QStringList names = FolderNames(source, separator);
    if (names.size() <= rootNames.size() ||
        !std::equal(rootNames.cbegin(), rootNames.cend(), names.cbegin()))
        return {};
    return names.mid(rootNames.size()).join(separator);
}

std::optional<FileFailure> MakeSubFolders(const QString& base, const QString& relative)
{
    using Kind = FileFailure::Kind;
    QString folder = base;
    for (const QString& name : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        folder = JoinPath(folder, name, QLatin1Char('/'));
        const QByteArray encoded = QFile::encodeName(folder);
        struct stat status {};
        if (::mkdir(encoded.constData(), 0777) == 0)
            continue;
        const int error = errno;
        if (::lstat(encoded.constData(), &status) != 0) {
            FileFailure failure{Kind::SubFolderNotMade};
            failure.path = folder;
            failure.toolMessage = QString::fromLocal8Bit(std::strerror(error));
            return failure;
        }
        if (S_ISLNK(status.st_mode) || !S_ISDIR(status.st_mode)) {
            FileFailure failure{S_ISLNK(status.st_mode) ? Kind::SubFolderIsLink
                                                        : Kind::SubFolderBlocked};
            failure.path = folder;
            return failure;
        }
    }
    return std::nullopt;
}
