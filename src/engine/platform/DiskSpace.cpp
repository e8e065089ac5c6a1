/*
 * Tells whether the file system holding a folder is nearly full, using statvfs, and forces a
 * file's data to disk with fsync.
 */
#include "engine/platform/DiskSpace.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Less room than this is too little for any encoder's next write.
constexpr unsigned long long NearlyFullBytes = 256 * 1024;

} // namespace

bool HasNoSpaceLeft(const QString& folder)
{
    return LacksRoomFor(folder, 0);
}

bool LacksRoomFor(const QString& folder, qint64 bytes)
{
    struct statvfs info {};
    // A file system that cannot be examined is reported as having room.
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    // f_bavail counts only the blocks open to unprivileged users, and a negative request counts as
    // zero.
    return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize <
           NearlyFullBytes + static_cast<unsigned long long>(std::max<qint64>(bytes, 0));
}

QString SyncToDisk(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return qt_error_string(errno);
    const int result = ::fsync(descriptor);
    // errno is saved first because close may overwrite it.
    const int error = errno;
    ::close(descriptor);
    return result == 0 ? QString() : qt_error_string(error);
}
