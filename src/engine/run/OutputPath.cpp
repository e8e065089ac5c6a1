/*
 * Builds the output path a source's result gets from the choices, and plans where each result of a
 * run really goes. IdentifyFile gives a path an entry (its folder resolved, its own name kept)
 * and, for an existing file, its device and inode; OutputPlanner compares paths only by these.
 * Every listed source must reach addListed before place is asked; place only answers, and the
 * caller reserves the name it gave. Reservations are counted, so each reserve needs its own
 * release.
 */
#include "engine/run/OutputPath.h"

#include "engine/run/SubFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <sys/stat.h>

FileIdentity IdentifyFile(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // Only the folder is resolved, so a link as the last name keeps its own entry, the one a
    // rename would replace. A folder that does not exist has no canonical path, so its cleaned
    // text stands instead.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    FileIdentity identity;
    identity.entry = (canonical.isEmpty() ? QDir::cleanPath(folder) : canonical) +
                     QLatin1Char('/') + info.fileName();
    struct stat status {};
    // stat follows links, so a link and its target share an inode; a path with nothing behind it
    // gets no inode and is known by its entry alone.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        identity.inode = std::pair<quint64, quint64>(status.st_dev, status.st_ino);
    return identity;
}

QString OutputPathFor(const QString& source, const ConversionChoices& choices,
                      const QString& previous, QChar separator, const QString& sourceRoot)
{
    const QString base = RemoveExtension(GetFileNamePart(source, separator));
    const QString extension = ResultExtension(choices.format);
    QString output = previous;
    switch (choices.saveLocation) {
    case SaveLocation::ToFolder: {
        // kept still ends in a separator when RelativeFolder answers empty, as for a source
        // directly in sourceRoot. Example: source "/m/a/b.m4b", root "/m" and folder "/out" give
        // kept "a/" and "/out/a/b" plus the ending.
        const QString kept = choices.keepFolders && !sourceRoot.isEmpty()
                                 ? RelativeFolder(source, sourceRoot, separator) + separator
                                 : QString();
        output = choices.outputFolder + separator + kept + base + extension;
        break;
    }
    case SaveLocation::BesideSource:
        output = GetFolderPart(source, separator) + separator + base + extension;
        break;
    case SaveLocation::Nowhere:
        break;
    }
    return CollapseBackslashes(output, separator);
}

QString FreeNumberedPath(const QString& path, const std::function<bool(const QString&)>& taken,
                         QChar separator)
{
    const QString folder = GetFolderPart(path, separator);
    const QString name = GetFileNamePart(path, separator);
    const QString base = RemoveExtension(name);
    const QString extension = name.mid(base.size());
    for (int k = 1;; ++k) {
        const QString candidate = folder + base + QString::number(k) + extension;
        if (!taken(candidate))
            return candidate;
    }
}

OutputPlanner::OutputPlanner(Identify identify, Predicate exists, QChar separator)
    : m_identify(std::move(identify)), m_exists(std::move(exists)), m_separator(separator)
{
    // QFileInfo::exists follows links, so a link whose target is gone would seem absent; isSymLink
    // makes it count as standing.
    if (!m_exists)
        m_exists = [](const QString& path) {
            return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
        };
}

void OutputPlanner::addListed(const QString& source)
{
    const FileIdentity identity = m_identify(source);
    m_listedEntries.insert(identity.entry);
    if (identity.inode)
        m_listedInodes.insert(*identity.inode);
}

bool OutputPlanner::isListed(const FileIdentity& identity) const
{
    return m_listedEntries.contains(identity.entry) ||
           (identity.inode && m_listedInodes.contains(*identity.inode));
}

const OutputPlanner::Reservation* OutputPlanner::reservationAt(const FileIdentity& identity) const
{
    const auto found = m_reservations.constFind(identity.entry);
    return found == m_reservations.cend() ? nullptr : &*found;
}

bool OutputPlanner::isInPlace(const QString& source, const QString& output) const
{
    return m_identify(output).sameFileAs(m_identify(source));
}

QString OutputPlanner::place(const QString& source, const QString& wanted,
                             const Predicate& earlierResult) const
{
    const FileIdentity own = m_identify(source);
    const FileIdentity target = m_identify(wanted);
    // A result may replace its own source, though that source is listed.
    if (target.sameFileAs(own))
        return wanted;
    const auto ownedByAnother = [&](const FileIdentity& identity) {
        const Reservation* reservation = reservationAt(identity);
        return (reservation && !reservation->source.sameFileAs(own)) || isListed(identity);
    };
    // No other source holds it, so a file standing there from before the run is replaced.
    if (!ownedByAnother(target))
        return wanted;
    return FreeNumberedPath(
        wanted,
        [&](const QString& path) {
            // The source's own earlier result may be replaced; anything else there is kept.
            const FileIdentity identity = m_identify(path);
            const Reservation* reservation = reservationAt(identity);
            if (identity.sameFileAs(own) || ownedByAnother(identity))
                return true;
            if (!m_exists(path))
                return false;
            // An existing file is passed over unless this source reserved it in this run or
            // earlierResult owns it. Example: wanted a.mp3 is a listed source, a1.mp3 belongs to
            // neither, a2.mp3 is this source's earlier result: a2.mp3 is answered.
            return !(reservation && reservation->source.sameFileAs(own)) &&
                   !(earlierResult && earlierResult(path));
        },
        m_separator);
}

void OutputPlanner::reserve(const QString& source, const QString& output)
{
    // operator[] makes a reservation with count 0 for a new name; the holder becomes the latest
    // source.
    Reservation& reservation = m_reservations[m_identify(output).entry];
    reservation.source = m_identify(source);
    ++reservation.count;
}

void OutputPlanner::release(const QString& source, const QString& output)
{
    const auto found = m_reservations.find(m_identify(output).entry);
    // Releasing a name nobody reserved, or one held by another source, changes nothing.
    if (found == m_reservations.end() || !found->source.sameFileAs(m_identify(source)))
        return;
    if (--found->count <= 0)
        m_reservations.erase(found);
}
