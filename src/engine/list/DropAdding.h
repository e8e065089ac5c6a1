#pragma once

#include "engine/platform/UnexpectedFailure.h"

#include <QStringList>

class FileListModel;

// Adds files and folders to the list as a drop onto it does: a file becomes one entry as it is,
// a folder contributes every file of its whole tree (as FolderWalk lists them), and a name that
// does not exist adds nothing. An empty name, a relative one and one holding a NUL name nothing:
// they are skipped, and the adding answers why, so that its caller can say so once. The window's
// drops, the names it is started with or handed by a later start, and the command line's names
// all come through here.
class DropAdding {
public:
    // Which files of a folder's tree are added: every one (a drop), or only those named as audio
    // files (IsAudioFileName), as the command line takes folders that hold covers and playlists.
    enum class FolderFiles { Every, Audio };

    // The walks' unexpected failures go to onFailure as they happen.
    DropAdding(FileListModel& list, FailureSink onFailure,
               FolderFiles folderFiles = FolderFiles::Every);

    // Adds the paths in order and answers why paths were skipped, each reason once, when the
    // adding is done. The walk lets events run, so paths handed in while earlier ones are being
    // added wait and follow them: the earlier call adds them and answers for them too, the later
    // one answers nothing.
    [[nodiscard]] QStringList add(const QStringList& paths);

private:
    FileListModel& m_list;
    FailureSink m_onFailure;
    FolderFiles m_folderFiles = FolderFiles::Every;
    QStringList m_waiting;
    bool m_adding = false;
};
