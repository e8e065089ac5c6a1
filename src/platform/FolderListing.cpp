/*
 * Picks and lists folders on disk. BrowseForFolder trims a picked folder's trailing separators.
 * GetFilesInFolder reads the folder's entries directly and keeps the non-folder names that match a
 * case-insensitive wildcard and pass FileExistsOnDisk. It then orders them with
 * SortNamesLikeFileSystem.
 */
#include "platform/FolderListing.h"

#include "platform/Dialogs.h"
#include "platform/FileTests.h"
#include "platform/Paths.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <dirent.h>

QString BrowseForFolder(Dialogs& dialogs, const QString& prompt, const QString& start)
{
    QString folder = dialogs.pickFolder(prompt, start);
    const QChar separator = NativeSeparator();
    // The size check keeps a lone root separator, so "/" stays "/" while "/music//" becomes
    // "/music".
    while (folder.size() > 1 && folder.endsWith(separator))
        folder.chop(1);
    return folder;
}

void SortNamesLikeFileSystem(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names equal but for case, such as "a.wav" and "A.wav", fall back to the case-sensitive
        // order, so "A.wav" comes first and the ordering stays strict.
        return c != 0 ? c < 0 : a < b;
    });
}

QStringList GetFilesInFolder(const QString& folder, const QString& pattern)
{
    QString dir = folder;
    if (!dir.endsWith(NativeSeparator()))
        dir += NativeSeparator();

    // On Windows "*.*" also matches names without a dot; keep that meaning.
    // Only "*" and "?" are wildcards here; a "[" is an ordinary character.
    QString wildcard = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    // Written as "[[]", a "[" becomes a set holding only itself, so it matches a literal "[".
    wildcard.replace(QLatin1String("["), QLatin1String("[[]"));
    const QRegularExpression matcher(QRegularExpression::wildcardToRegularExpression(wildcard),
                                     QRegularExpression::CaseInsensitiveOption);

    QStringList names;
    DIR* stream = ::opendir(QFile::encodeName(dir).constData());
    if (!stream)
        return names;
    while (const dirent* entry = ::readdir(stream)) {
        if (entry->d_type == DT_DIR)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (matcher.match(name).hasMatch() && FileExistsOnDisk(dir + name))
            names.append(name);
    }
    ::closedir(stream);
    SortNamesLikeFileSystem(names);
    return names;
}
