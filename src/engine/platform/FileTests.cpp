/*
 * Answers questions about paths through stat, lstat and openat. Text paths go through
 * EncodeFileName, whose empty result for a name that does not round-trip makes the call fail, so
 * such a path reads as absent.
 */
#include "engine/platform/FileTests.h"

#include "engine/platform/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool hasHiddenName(const QString& path)
{
    QString trimmed = path;
    // Trailing slashes are dropped but a lone "/" is kept, so "/music/.cache/" gives ".cache",
    // which counts as hidden; "." and ".." do not.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString name = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

} // namespace

bool FileExists(const QString& path)
{
    struct stat info {};
    // stat follows links, so a link to an existing entry counts and a broken link does not.
    return !path.isEmpty() && ::stat(EncodeFileName(path).constData(), &info) == 0;
}

bool FileExistsOnDisk(const QString& path)
{
    return !path.isEmpty() && FileExistsOnDiskAt(AT_FDCWD, EncodeFileName(path).constData());
}

bool FileExistsOnDiskAt(int folderDescriptor, const char* name, bool listedAsRegular)
{
    // O_NONBLOCK keeps a named pipe from blocking the open; it is refused below anyway.
    const int fd = ::openat(folderDescriptor, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The file must open for reading, so a regular file that cannot be read counts as missing.
    if (fd < 0)
        return false;
    // A folder listing that names the entry a regular file has told its kind already.
    struct stat info {};
    const bool regular = listedAsRegular || (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode));
    ::close(fd);
    return regular;
}

QString NonRegularKind(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(EncodeFileName(path).constData(), &info) != 0 ||
        S_ISREG(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("a device");
    // Once regular files, folders, pipes and devices are ruled out, whatever is left is reported
    // as a socket.
    return QStringLiteral("a socket");
}

std::optional<bool> FolderExists(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(EncodeFileName(path).constData(), &info) != 0)
        return std::nullopt;
    // nullopt when the path cannot be examined; false for something that exists but is not a
    // folder.
    return S_ISDIR(info.st_mode);
}

std::optional<int> FileAttributeWord(const QString& path)
{
    struct stat own {};
    if (path.isEmpty() || ::lstat(EncodeFileName(path).constData(), &own) != 0)
        return std::nullopt;

    int word = 0;
    struct stat target = own;
    if (S_ISLNK(own.st_mode)) {
        word |= FileAttribute::Link;
        // A link to a folder counts as a folder, as a junction does.
        if (::stat(EncodeFileName(path).constData(), &target) != 0)
            target = own;
    }
    // A broken link keeps its own mode, so it gets Link only, and neither Directory nor Archive.
    if (S_ISDIR(target.st_mode))
        word |= FileAttribute::Directory;
    else if (S_ISREG(target.st_mode))
        word |= FileAttribute::Archive;
    if (hasHiddenName(path))
        word |= FileAttribute::Hidden;
    // Only the owner's write bit counts.
    if (!(target.st_mode & S_IWUSR))
        word |= FileAttribute::ReadOnly;
    return word;
}
