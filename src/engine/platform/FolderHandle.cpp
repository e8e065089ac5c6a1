/*
 * Wraps a folder descriptor opened with O_PATH through openat, which the handle owns alone: a move
 * hands it over and leaves the source at -1, while destruction and move assignment close it.
 * identity and entry describe the folder itself or a name inside it by device and inode, both
 * through identityOf. handlePath offers the /proc path of the descriptor only after that path
 * reaches the same identity.
 */
#include "engine/platform/FolderHandle.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Takes a stat call's status rather than making the call, so fstat, fstatat and stat share one
// conversion; any non-zero status gives no identity and info is not read.
std::optional<EntryIdentity> identityOf(int status, const struct stat& info)
{
    if (status != 0)
        return std::nullopt;
    return EntryIdentity{info.st_dev, info.st_ino};
}

} // namespace

FolderHandle::~FolderHandle()
{
    close();
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    // Without this guard a self-move would close the descriptor and then take back -1 from itself.
    if (this != &other) {
        close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

FolderHandle FolderHandle::open(int at, const QByteArray& name, bool followLink)
{
    // O_PATH needs no right to list the folder, only to pass through it, as a path does.
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    // openat's result, -1 on failure, becomes the handle as it is, so a failed open yields a
    // closed handle with openat's errno.
    return FolderHandle(::openat(at, name.constData(), flags));
}

std::optional<EntryIdentity> FolderHandle::identity() const
{
    struct stat info {};
    // On a closed handle fstat fails on -1, giving no identity.
    return identityOf(::fstat(m_descriptor, &info), info);
}

std::optional<EntryIdentity> FolderHandle::entry(const QByteArray& name) const
{
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW: a link named name is described itself, not its target.
    return identityOf(::fstatat(m_descriptor, name.constData(), &info, AT_SYMLINK_NOFOLLOW), info);
}

QString FolderHandle::handlePath() const
{
    if (!isOpen())
        return {};
    const QString path = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(m_descriptor);
    // Where /proc belongs to another process namespace, or is missing, the path leads elsewhere.
    struct stat reached {};
    // stat follows the /proc link; identityOf(0, reached) treats it as succeeded, and the path is
    // kept only when it reaches the same device and inode as fstat does, so no identity() also
    // gives empty.
    if (::stat(QFile::encodeName(path).constData(), &reached) != 0 ||
        identityOf(0, reached) != identity())
        return {};
    return path;
}

void FolderHandle::close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    // Setting -1 lets the destructor run after close or a move without closing a number twice.
    m_descriptor = -1;
}
