/*
 * Works out folder relations from path text, and opens or makes sub-folders below a base folder
 * one name at a time. Each step opens the next name relative to the descriptor of the folder just
 * opened, so the walk never goes back through path text. OpenSubFolders does this walk;
 * MakeSubFolders uses it to create folders, and HeldFolderMoved to compare a held folder with what
 * the path reaches now.
 */
#include "engine/run/SubFolders.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The folders of a source's path, "." and ".." resolved, without its file name.
QStringList FolderNames(const QString& source, QChar separator)
{
    const QStringList parts = source.split(separator);
    QStringList names;
    // The last part is the file name and is left out; empty parts from a leading or doubled
    // separator and "." are skipped, and ".." at the top is dropped. Example: "/m/a/../b/c.m4b"
    // gives m, b.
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
    // names has lost the leading separator, so an absolute source stays absolute.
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
        // Example: "/m/a/x.m4b" and "/m/b/y.m4b" cut common to m, giving "/m".
        const auto [differ, unused] =
            std::mismatch(common.cbegin(), common.cend(), names.cbegin(), names.cend());
        common.erase(differ, common.cend());
    }
    return JoinedFolder(sources.first(), common, separator);
}

QString RelativeFolder(const QString& source, const QString& root, QChar separator)
{
    // The added separator keeps root's last folder from being taken for a file name.
    const QStringList rootNames = FolderNames(root + separator, separator);
    const QStringList names = FolderNames(source, separator);
    // A source directly in root, or outside it, has no relative folder.
    if (names.size() <= rootNames.size() ||
        !std::equal(rootNames.cbegin(), rootNames.cend(), names.cbegin()))
        return {};
    return names.mid(rootNames.size()).join(separator);
}

std::variant<FolderHandle, FileFailure> OpenSubFolders(const QString& base, const QString& relative,
                                                       bool make)
{
    using Kind = FileFailure::Kind;
    const auto failed = [](Kind kind, const QString& path, int error) {
        FileFailure failure{kind};
        failure.path = path;
        if (error != 0)
            failure.toolMessage = QString::fromLocal8Bit(std::strerror(error));
        return failure;
    };
    FolderHandle folder = FolderHandle::open(AT_FDCWD, QFile::encodeName(base), true);
    if (!folder.isOpen())
        return failed(Kind::FolderNotWritable, base, errno);
    QString path = base;
    for (const QString& name : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = JoinPath(path, name, QLatin1Char('/'));
        const QByteArray encoded = QFile::encodeName(name);
        // A failed mkdirat, such as for a folder that already stands, is not fatal: the open below
        // decides, and this error is kept for the report.
        const int madeError =
            !make || ::mkdirat(folder.descriptor(), encoded.constData(), 0777) == 0 ? 0 : errno;
        FolderHandle below = FolderHandle::open(folder.descriptor(), encoded, false);
        if (below.isOpen()) {
            folder = std::move(below);
            continue;
        }
        // errno is saved before fstatat may overwrite it.
        const int openError = errno;
        struct stat status {};
        // AT_SYMLINK_NOFOLLOW lets a link in the way be reported rather than followed. When
        // making, an entry that is gone reports the mkdir error, else the open error; when only
        // opening, it reports no message.
        if (::fstatat(folder.descriptor(), encoded.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(make ? Kind::SubFolderNotMade : Kind::FolderVanished, path,
                          make ? (madeError != 0 ? madeError : openError) : 0);
        if (S_ISLNK(status.st_mode))
            return failed(Kind::SubFolderIsLink, path, 0);
        if (!S_ISDIR(status.st_mode))
            return failed(Kind::SubFolderBlocked, path, 0);
        return failed(Kind::FolderNotWritable, path, openError);
    }
    return folder;
}

std::optional<FileFailure> MakeSubFolders(const QString& base, const QString& relative)
{
    std::variant<FolderHandle, FileFailure> opened = OpenSubFolders(base, relative, true);
    if (const FileFailure* failure = std::get_if<FileFailure>(&opened))
        return *failure;
    return std::nullopt;
}

std::optional<FileFailure> HeldFolderMoved(const FolderHandle& held, const QString& base,
                                           const QString& relative)
{
    std::variant<FolderHandle, FileFailure> opened = OpenSubFolders(base, relative, false);
    if (const FileFailure* failure = std::get_if<FileFailure>(&opened))
        return *failure;
    const std::optional<EntryIdentity> now = std::get<FolderHandle>(opened).identity();
    // A folder whose identity cannot be read counts as moved.
    if (now && now == held.identity())
        return std::nullopt;
    FileFailure failure{FileFailure::Kind::FolderVanished};
    failure.path = QDir::cleanPath(base + QLatin1Char('/') + relative);
    return failure;
}
