#include "engine/list/DropAdding.h"

#include "engine/list/FolderWalk.h"
#include "engine/platform/AudioFileNames.h"
#include "engine/platform/FileNames.h"
#include "engine/platform/FileTests.h"
#include "engine/platform/Paths.h"

#include <QDir>
#include <QScopedValueRollback>

namespace {

// Why a path handed to the list names nothing: dropped and handed-over paths are always full
// paths, and a relative one would be taken from whatever folder the program runs in.
QString SkippedPathReason(const QString& path)
{
    if (const QString reason = SkippedNameReason(path); !reason.isEmpty())
        return reason;
    if (QDir::isRelativePath(path))
        return QStringLiteral("\"%1\" was skipped: it is not a full path").arg(path);
    return {};
}

// A folder whose files cannot be listed contributes none; the other paths still follow. A path
// whose name cannot be handed to the platform is listed as it is: its conversion reports it.
void AddDropped(FolderWalk& walk, const QString& path, DropAdding::FolderFiles folderFiles)
{
    if (!NameRoundTrips(path)) {
        walk.addPath(path);
    } else if (FolderExists(path) == true) {
        QStringList folders{path + NativeSeparator()};
        walk.walkSubfolders(folders, true);
        if (folderFiles == DropAdding::FolderFiles::Audio)
            walk.addFiles(folders, QStringLiteral("*.*"), IsAudioFileName);
        else
            walk.addFiles(folders, QStringLiteral("*.*"));
    } else if (FileExists(path)) {
        walk.addPath(path);
    }
}

} // namespace

DropAdding::DropAdding(FileListModel& list, FailureSink onFailure, FolderFiles folderFiles)
    : m_list(list), m_onFailure(std::move(onFailure)), m_folderFiles(folderFiles)
{}

QStringList DropAdding::add(const QStringList& paths)
{
    m_waiting.append(paths);
    if (m_adding)
        return {};
    QStringList skipped;
    {
        const QScopedValueRollback adding(m_adding, true);
        FolderWalk walk(m_list, m_onFailure);
        while (!m_waiting.isEmpty() && !walk.stopped()) {
            const QString path = m_waiting.takeFirst();
            if (const QString reason = SkippedPathReason(path); !reason.isEmpty())
                skipped.append(reason);
            else
                AddDropped(walk, path, m_folderFiles);
        }
        walk.flush();
    }
    skipped.removeDuplicates();
    return skipped;
}
