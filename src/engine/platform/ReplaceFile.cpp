#include "engine/platform/ReplaceFile.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The answers of a file system that cannot rename without replacing.
bool cannotRenameSo(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// The answers of a file system that has no hard links.
bool cannotLink(int error)
{
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

int renamed(int result)
{
    return result == 0 ? 0 : errno;
}

// Renames from to the free name to without ever replacing what takes the name meanwhile: 0, or why
// not as an errno value (EEXIST: the name is taken).
int renameToFreeName(int folder, const char* from, const char* to)
{
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!cannotRenameSo(errno))
        return errno;
    // A file system that cannot rename so may still link, and a link never replaces.
    if (::linkat(folder, from, folder, to, 0) == 0) {
        ::unlinkat(folder, from, 0);
        return 0;
    }
    if (!cannotLink(errno))
        return errno;
    // One that can do neither is left with the look just taken: the name was free then.
    return renamed(::renameat(folder, from, folder, to));
}

} // namespace

QString ReplaceFile(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return qt_error_string(errno);
    return {};
}

Placing PlaceFile(const FolderHandle& folder, const QByteArray& from, const QByteArray& to,
                  const std::optional<EntryIdentity>& before)
{
    const std::optional<EntryIdentity> now = folder.entry(to);
    if (now && now != before)
        return {Placing::Result::NameTaken, {}};
    // The entry that stood there is replaced; no rename can replace only a given entry, so one
    // that took its place in the moment since the look above would be replaced as well.
    const int at = folder.descriptor();
    const int error = now ? renamed(::renameat(at, from.constData(), at, to.constData()))
                          : renameToFreeName(at, from.constData(), to.constData());
    if (error == EEXIST)
        return {Placing::Result::NameTaken, {}};
    if (error != 0)
        return {Placing::Result::Failed, qt_error_string(error)};
    return {};
}
