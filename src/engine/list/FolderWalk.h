#pragma once

#include "engine/platform/FolderListing.h"
#include "engine/platform/UnexpectedFailure.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <set>

class FileListModel;

// One session of adding files to the list from folder trees (and dropped paths). While it
// works it lets the window process pending events whenever a slice of time has passed, so the
// window keeps painting and other handlers run in the middle of it. The entries it finds reach
// the list in batches, always before events are processed, so their order is kept even when a
// handler adds entries of its own in between.
class FolderWalk {
public:
    // Each unexpected failure goes to onFailure as it happens, and the walk goes on.
    FolderWalk(FileListModel& list, FailureSink onFailure);
    ~FolderWalk();
    Q_DISABLE_COPY_MOVE(FolderWalk)

    // Extends folders (folder paths, each ending in the separator) breadth first with the
    // sub-folders at every depth (with recurse false, with the next level only) and removes the
    // folders whose sub-folders cannot be listed because access is denied or they vanished.
    // Links to folders are followed, but no folder is entered twice in one call. Every name is
    // taken as it is, whatever characters it holds; a sub-folder whose name is not valid in the
    // platform's encoding cannot be entered, and addFiles lists it as an entry of its own, after
    // the files of the folder that holds it, so its conversion reports it. A given folder
    // that denies listing, and every other error, are reported as the walk's unexpected failures
    // and the walk goes on.
    void walkSubfolders(QStringList& folders, bool recurse);

    // Adds the files of the given folders, one folder after the other, whose names match pattern,
    // leaving out names that begin with "~" and files that are exactly hidden and archive. A
    // file whose name is not valid in the platform's encoding is added all the same (as
    // GetFilesInFolder spells it), so its conversion reports it rather than the walk leaving
    // it out without a word.
    // A folder whose files cannot be listed contributes none; unless it denies listing or
    // vanished, the error is reported as an unexpected failure. With takes, only the names it
    // answers true for are added.
    using NameTest = bool (*)(const QString& name);
    void addFiles(const QStringList& folders, const QString& pattern, NameTest takes = nullptr);

    // Adds a path unchanged.
    void addPath(const QString& path);

    // Hands the entries found so far to the list; called once the adding is done.
    void flush();

    // True once endAll() was called after the walk began: the program is ending, so the work
    // stops.
    bool stopped() const { return s_endings != m_endingsAtStart; }

    // Stops every walk under way; the window calls it when the last window has closed.
    static void endAll();

    // The longest stretch of work between two rounds of event processing, for every session.
    static constexpr std::chrono::milliseconds DefaultYieldInterval{30};
    static void setYieldInterval(std::chrono::milliseconds interval);

private:
    using Identities = std::set<FolderIdentity>;

    // Folders given to the walk, or found by it.
    enum class Listing { Given, Found };

    QStringList listSubFolders(QStringList& folders, Identities& entered, Listing listing);
    bool listSubFoldersOf(const QString& folder, QStringList& newFolders, Identities& entered,
                          Listing listing);
    void addFilesOfFolder(const QString& folderEntry, const QString& pattern, NameTest takes);
    void addUnenterableFoldersOf(const QString& folderEntry);
    void yieldWhenDue();

    FileListModel& m_list;
    FailureSink m_onFailure;
    QStringList m_pending;
    QHash<QString, QStringList> m_unenterable; // sub-folders that cannot be entered, by folder
    QElapsedTimer m_sinceYield;
    int m_endingsAtStart = 0;
    static inline int s_endings = 0;
};
