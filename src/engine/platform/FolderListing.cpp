#include "engine/platform/FolderListing.h"

#include "engine/platform/FileNames.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/Paths.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

bool NameSortsBefore(const QString& a, const QString& b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

void SortNamesLikeFileSystem(QStringList& names)
{
    std::sort(names.begin(), names.end(), NameSortsBefore);
}

namespace {

// Compiling a pattern costs more than matching one folder's names, and a walk asks for the
// same pattern in every folder, so the last one is kept.
const QRegularExpression& matcherFor(const QString& pattern)
{
    thread_local QString lastPattern;
    thread_local QRegularExpression matcher;
    if (pattern != lastPattern || !matcher.isValid()) {
        // On Windows "*.*" also matches names without a dot; keep that meaning.
        // Only "*" and "?" are wildcards here; a "[" is an ordinary character.
        QString wildcard = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
        wildcard.replace(QLatin1String("["), QLatin1String("[[]"));
        matcher = QRegularExpression(QRegularExpression::wildcardToRegularExpression(wildcard),
                                     QRegularExpression::CaseInsensitiveOption);
        lastPattern = pattern;
    }
    return matcher;
}

// The entry's name, unless it is "." or "..". A name that is not valid UTF-8 comes with
// stand-ins (DecodeFileName), so the caller can tell that it cannot be named again.
std::optional<QString> entryName(const dirent& entry)
{
    const QByteArray raw =
        QByteArray::fromRawData(entry.d_name, qsizetype(std::strlen(entry.d_name)));
    if (raw == "." || raw == "..")
        return std::nullopt;
    return DecodeFileName(raw);
}

// True when the name matches. Wildcards match valid text only, so a name with stand-ins is
// matched as the platform's own decoding spells it, with replacement characters.
bool nameMatches(const QRegularExpression& matcher, const QString& name, const char* raw)
{
    return matcher.match(name).hasMatch() ||
           (!NameRoundTrips(name) && matcher.match(QString::fromUtf8(raw)).hasMatch());
}

FolderListingError listingError(int error, const QString& folder)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return {FolderListingError::PermissionDenied,
                QStringLiteral("Permission denied: the folder \"%1\" cannot be read").arg(folder)};
    case ENOENT:
    case ENOTDIR:
        return {FolderListingError::PathNotFound,
                QStringLiteral("Path not found: \"%1\"").arg(folder)};
    default:
        return {FolderListingError::PathFileAccessError,
                QStringLiteral("Path/File access error (%1): the folder \"%2\" cannot be read")
                    .arg(QString::fromLocal8Bit(std::strerror(error)), folder)};
    }
}

// Calls visit(folderDescriptor, entry) for every entry of the folder, "." and ".." included.
// Throws FolderListingError when the folder cannot be opened or read to its end.
template <typename Visit> void forEachEntry(const QString& folder, Visit&& visit)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(EncodeFileName(folder).constData()),
                                                     &::closedir);
    if (!stream)
        throw listingError(errno, folder);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (!entry)
            break;
        visit(::dirfd(stream.get()), *entry);
    }
    if (errno != 0)
        throw listingError(errno, folder);
}

} // namespace

QStringList GetFilesInFolder(const QString& folder, const QString& pattern)
{
    const QRegularExpression& matcher = matcherFor(pattern);
    QStringList names;
    forEachEntry(folder.isEmpty() ? QString(NativeSeparator()) : folder,
                 [&](int descriptor, const dirent& entry) {
                     if (entry.d_type == DT_DIR)
                         return;
                     const std::optional<QString> name = entryName(entry);
                     if (name && nameMatches(matcher, *name, entry.d_name) &&
                         FileExistsOnDiskAt(descriptor, entry.d_name, entry.d_type == DT_REG))
                         names.append(*name);
                 });
    SortNamesLikeFileSystem(names);
    return names;
}

namespace {

FolderIdentity identityOf(const struct stat& info)
{
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

// The entry's folder identity, following a link; none when it is no folder or cannot be read.
std::optional<FolderIdentity> subFolderIdentity(int folder, const dirent& entry)
{
    if (entry.d_type != DT_DIR && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return std::nullopt;
    struct stat info {};
    if (::fstatat(folder, entry.d_name, &info, 0) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return identityOf(info);
}

} // namespace

std::optional<FolderIdentity> IdentifyFolder(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(EncodeFileName(path).constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return std::nullopt;
    return identityOf(info);
}

QList<SubFolder> GetSubFolders(const QString& folder)
{
    QList<SubFolder> folders;
    forEachEntry(folder, [&](int descriptor, const dirent& entry) {
        const std::optional<QString> name = entryName(entry);
        const std::optional<FolderIdentity> identity =
            name ? subFolderIdentity(descriptor, entry) : std::nullopt;
        if (identity)
            folders.append({*name, *identity});
    });
    std::sort(folders.begin(), folders.end(), [](const SubFolder& a, const SubFolder& b) {
        return NameSortsBefore(a.name, b.name);
    });
    return folders;
}
