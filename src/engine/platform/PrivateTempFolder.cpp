/*
 * Sets up a working folder for the effective user inside the temporary folder. PrivateTempFolder
 * creates it with mode 0700, lets PrivateFolderProblem refuse an existing entry that is a link, no
 * folder or another user's, then narrows the mode and, when group or others could write to it,
 * removes all it holds. Every failure becomes a RunTimeError worded by refusal.
 * RequireProgramsCanRun separately checks whether a folder's file system allows programs to run.
 */
#include "engine/platform/PrivateTempFolder.h"

#include "engine/platform/RunTimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr mode_t PrivateMode = 0700;

// Every message names the path and the problem, then tells the user to remove the folder or set
// TEMP.
QString refusal(const QString& path, const QString& problem)
{
    return QStringLiteral("The temporary folder \"%1\" cannot be used: %2. Remove it, or set TEMP "
                          "to another folder.")
        .arg(path, problem);
}

// Removes every entry of folder; links are removed, never followed.
void emptyFolder(const QString& folder)
{
    QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // isDir follows links, so the isSymLink test sends a link to a folder to QDir::remove,
        // which removes the name without entering the folder.
        const bool removed = entry.isDir() && !entry.isSymLink()
                                 ? QDir(entry.filePath()).removeRecursively()
                                 : dir.remove(entry.fileName());
        // The first entry that cannot be removed ends the emptying; those already removed stay
        // gone.
        if (!removed)
            throw RunTimeError(
                refusal(folder, QStringLiteral("others could write to it, and \"%1\" "
                                               "in it cannot be removed")
                                    .arg(entry.fileName())));
    }
}

} // namespace

QString TemporaryFolder()
{
    const QString temp = qEnvironmentVariable("TEMP");
    // An empty TEMP counts as unset.
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

QString PrivateFolderProblem(const QString& path, unsigned owner)
{
    struct stat info {};
    // lstat, not stat, so a link at the path is seen as a link; when it fails, even for a missing
    // path, the system's error text is the problem.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return qt_error_string(errno);
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("it is not a folder");
    if (info.st_uid != owner)
        return QStringLiteral("it belongs to another user");
    return {};
}

QString PrivateTempFolder()
{
    const QString path =
        QDir(TemporaryFolder()).filePath(QStringLiteral("brindlewave-%1").arg(::geteuid()));
    const QByteArray encoded = QFile::encodeName(path);
    // EEXIST goes on to the checks below, which decide whether the existing entry may be used.
    if (::mkdir(encoded.constData(), PrivateMode) != 0 && errno != EEXIST)
        throw RunTimeError(refusal(path, qt_error_string(errno)));

    const QString problem = PrivateFolderProblem(path, ::geteuid());
    if (!problem.isEmpty())
        throw RunTimeError(refusal(path, problem));
    struct stat info {};
    // Read before chmod, which clears the group and other write bits; a failed lstat counts as
    // nobody else could write.
    const bool othersCouldWrite =
        ::lstat(encoded.constData(), &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH));
    // The folder is ours: make sure nobody else may enter it.
    if (::chmod(encoded.constData(), PrivateMode) != 0)
        throw RunTimeError(refusal(path, qt_error_string(errno)));
    // Whatever others could put in it before (a link in place of a tool or a capture file) is
    // not trusted.
    if (othersCouldWrite)
        emptyFolder(path);
    return path;
}

void RequireProgramsCanRun(const QString& folder)
{
    struct statvfs info {};
    // A failed statvfs throws nothing; only a file system reporting ST_NOEXEC is refused.
    if (::statvfs(QFile::encodeName(folder).constData(), &info) == 0 && (info.f_flag & ST_NOEXEC))
        throw RunTimeError(
            QStringLiteral("Programs may not run from the temporary folder \"%1\" (its file system "
                           "is mounted noexec), so SoX and FFmpeg cannot be started. Set TEMP to "
                           "a folder that allows programs to run.")
                .arg(folder));
}
