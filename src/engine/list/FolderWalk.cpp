#include "engine/list/FolderWalk.h"

#include "engine/list/FileListModel.h"
#include "engine/platform/FileNames.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <climits>

namespace {

std::chrono::nanoseconds yieldInterval = FolderWalk::DefaultYieldInterval;

// A folder path this long cannot be handed to the platform's file functions.
constexpr qsizetype PathLimit = PATH_MAX;

constexpr int HiddenArchive = FileAttribute::Archive | FileAttribute::Hidden;
constexpr int ProtectedSystemFolder =
    FileAttribute::Directory | FileAttribute::System | FileAttribute::Hidden;

// The line labels of the listings in the walk's unexpected failures.
constexpr int ListingLine = 108;
constexpr int FileListingLine = 110;

bool isDeniedOrVanished(const FolderListingError& error)
{
    return error.number() == FolderListingError::PermissionDenied ||
           error.number() == FolderListingError::PathNotFound;
}

bool isRootFolder(const QString& folderEntry)
{
    return CollapseBackslashes(folderEntry) == QString(NativeSeparator());
}

// The attribute word of a walked folder entry that exists as a folder (through a link, too); none
// for anything else. One look-up answers both of the walk's questions about a folder.
std::optional<int> folderAttributes(const QString& folderEntry)
{
    const std::optional<int> word =
        FileAttributeWord(isRootFolder(folderEntry) ? folderEntry : folderEntry.chopped(1));
    return word && (*word & FileAttribute::Directory) ? word : std::nullopt;
}

// Protected system folders (and links of that kind) are not entered; root folders always are.
bool isListable(const QString& folderEntry, int word)
{
    return isRootFolder(folderEntry) ||
           (word != ProtectedSystemFolder && word != (ProtectedSystemFolder | FileAttribute::Link));
}

bool isTooLong(const QString& folderEntry)
{
    return QFile::encodeName(folderEntry).size() >= PathLimit;
}

// Only a name that begins with "." carries the hidden bit, so other files need no look-up.
bool isHiddenArchiveOnly(const QString& name, const QString& path)
{
    return name.startsWith(QLatin1Char('.')) && FileAttributeWord(path) == HiddenArchive;
}

} // namespace

FolderWalk::FolderWalk(FileListModel& list, FailureSink onFailure)
    : m_list(list), m_onFailure(std::move(onFailure))
{
    m_endingsAtStart = s_endings;
}

FolderWalk::~FolderWalk() = default;

void FolderWalk::endAll()
{
    ++s_endings;
}

void FolderWalk::setYieldInterval(std::chrono::milliseconds interval)
{
    yieldInterval = interval;
}

// The first call always lets events through: what ran before the walk may have taken a while.
void FolderWalk::yieldWhenDue()
{
    if (m_sinceYield.isValid() &&
        std::chrono::nanoseconds(m_sinceYield.nsecsElapsed()) < yieldInterval)
        return;
    flush();
    QCoreApplication::processEvents();
    m_sinceYield.start();
}

void FolderWalk::flush()
{
    m_list.append(m_pending);
    m_pending.clear();
}

void FolderWalk::addPath(const QString& path)
{
    m_pending.append(path);
    yieldWhenDue();
}

// The tree is walked level by level rather than by a call per level, so that a deep tree
// neither deepens the stack nor has every folder re-examined once for each level above it.
void FolderWalk::walkSubfolders(QStringList& folders, bool recurse)
{
    Identities entered;
    for (const QString& f : folders) {
        if (const std::optional<FolderIdentity> identity = IdentifyFolder(f))
            entered.insert(*identity);
    }

    std::vector<QStringList> levels;
    levels.push_back(listSubFolders(folders, entered, Listing::Given));
    while (recurse && !levels.back().isEmpty() && !stopped()) {
        QStringList next = listSubFolders(levels.back(), entered, Listing::Found);
        levels.push_back(std::move(next));
    }

    for (const QStringList& newFolders : levels) {
        for (const QString& g : newFolders) {
            if (stopped())
                return;
            const std::optional<int> word = folderAttributes(g);
            if (!word)
                continue;
            yieldWhenDue();
            if (isListable(g, *word))
                folders.append(g);
        }
    }
}

// The next level below folders; the folders that deny listing or vanished are removed.
QStringList FolderWalk::listSubFolders(QStringList& folders, Identities& entered, Listing listing)
{
    QStringList newFolders;
    for (qsizetype i = 0; i < folders.size() && !stopped();) {
        if (listSubFoldersOf(folders[i], newFolders, entered, listing))
            ++i;
        else
            folders.removeAt(i);
    }
    return newFolders;
}

// False when the folder is to leave the list.
bool FolderWalk::listSubFoldersOf(const QString& folder, QStringList& newFolders,
                                  Identities& entered, Listing listing)
{
    const std::optional<int> word = folderAttributes(folder);
    if (!word || isTooLong(folder))
        return true;
    yieldWhenDue();
    try {
        if (!isListable(folder, *word))
            return true;
        for (const SubFolder& sub : GetSubFolders(folder)) {
            yieldWhenDue();
            if (!entered.insert(sub.identity).second)
                continue;
            if (NameRoundTrips(sub.name))
                newFolders.append(folder + sub.name + NativeSeparator());
            else
                m_unenterable[folder].append(folder + sub.name);
        }
    } catch (const FolderListingError& error) {
        // A folder the walk came upon may deny listing; one it was given to walk is expected
        // to be readable, so the user hears why it gives nothing.
        const bool denied = error.number() == FolderListingError::PermissionDenied;
        if (!isDeniedOrVanished(error) || (denied && listing == Listing::Given))
            m_onFailure({ReportingPlace::FolderWalk, ListingLine, error.description()});
        return !isDeniedOrVanished(error);
    }
    return true;
}

void FolderWalk::addFiles(const QStringList& folders, const QString& pattern, NameTest takes)
{
    for (const QString& f : folders) {
        if (stopped())
            return;
        addFilesOfFolder(f, pattern, takes);
        addUnenterableFoldersOf(f);
    }
}

// GetFilesInFolder lists only files that open as regular files, so they are not opened again.
void FolderWalk::addFilesOfFolder(const QString& folderEntry, const QString& pattern,
                                  NameTest takes)
{
    const QString dir = folderEntry.chopped(1);
    QStringList names;
    try {
        names = GetFilesInFolder(dir, pattern);
    } catch (const FolderListingError& error) {
        // As in the walk, a folder that denies listing or vanished gives nothing without a word.
        if (!isDeniedOrVanished(error))
            m_onFailure({ReportingPlace::FolderWalk, FileListingLine, error.description()});
        return;
    }
    for (const QString& name : names) {
        if (stopped())
            return;
        if (name.startsWith(QLatin1Char('~')) || (takes && !takes(name)))
            continue;
        const QString path = dir + NativeSeparator() + name;
        if (!isHiddenArchiveOnly(name, path))
            m_pending.append(CollapseBackslashes(path));
        yieldWhenDue();
    }
}

void FolderWalk::addUnenterableFoldersOf(const QString& folderEntry)
{
    for (const QString& path : m_unenterable.take(folderEntry))
        addPath(path);
}
